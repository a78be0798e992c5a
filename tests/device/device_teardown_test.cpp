// What others leave in a device's members is released with it. The ledger's audit after each test
// sees to the GPU memory.

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <string>

#include "adapter/shader_compiler.h"
#include "device/internal_memory.h"
#include "tests/support/device.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

// Tests fill a device's members by hand, destroy the device inside the test and compare what was
// released. The device is optional so that it can go before the checks run. s_released is static
// because the recording callbacks are plain function pointers without captures, and the
// constructor clears it since it outlives a single test.
class DeviceTeardown : public testing::Test {
 protected:
  DeviceTeardown() { s_released.clear(); }

  Device& Driver() { return *m_device->Handle().Object(); }
  CompilerTable& Compiler() { return *m_adapter.Driver().Compiler; }

  static inline std::vector<std::string> s_released;
  TestAdapter m_adapter;
  std::optional<sim::Device> m_device{std::in_place, m_adapter};
};

TEST_F(DeviceTeardown, InternalTablesDestroyOnlyWhatTheyHold) {
  static constexpr auto Note = [](const char* kind, DdiHandleArea* area) {
    s_released.push_back(kind + std::to_string(area->Reserved));
  };
  DeviceFuncs& funcs = m_adapter.Driver().InternalDeviceFuncs;
  funcs.Set(DeviceDdi::DestroyRootSignature, [](auto, auto handle) { Note("root", handle.Area); });
  funcs.Set(DeviceDdi::DestroyShader, [](auto, auto handle) { Note("shader", handle.Area); });
  funcs.Set(DeviceDdi::DestroyPipelineState, [](auto, auto handle) { Note("state", handle.Area); });

  const auto handle = [](InternalObjects& table, uint64_t id) {
    DdiHandleArea* const area = table.AllocateHandle(3000);
    // The number in Reserved tells the destroyed handles apart; it reappears behind the kind in
    // the recorded names.
    area->Reserved = id;
    return area;
  };
  auto& clears = Driver().InternalMemory->InternalClearKernels;
  auto& copies = Driver().InternalMemory->InternalCopyKernelTable;
  auto& tiles = Driver().InternalMemory->TileCopier;
  EXPECT_EQ(clears.Entries[48].Id, 48u);
  clears.Entries[48].Shader = {handle(clears, 1)};
  clears.Entries[48].PipelineState = {handle(clears, 2)};
  clears.RootSignatures[0] = {handle(clears, 3)};
  copies.Entries[76].PipelineState = {handle(copies, 4)};
  copies.RootSignatures[1] = {handle(copies, 5)};
  tiles.Entries[0].Shader = {handle(tiles, 6)};

  m_device.reset();
  // The tables go in the order tiles, copies, clears. Within a table the root signatures precede
  // the entries, and an entry's shader precedes its pipeline state. Six handles were set, so empty
  // slots cause no call.
  EXPECT_THAT(s_released, ElementsAre("shader6", "root5", "state4", "root3", "shader1", "state2"));
}

TEST_F(DeviceTeardown, APreambleHandsItsKernelsBackEvenIfTheCompilerThrows) {
  Compiler().ReleaseRootLayout = [](RootLayout*) { s_released.push_back("layout"); };
  Compiler().DestroyComputeShader = [](CompilerContext*, CompilerHandle* handle) {
    s_released.push_back("program");
    // An unset handle throws here, so only kernel 1, whose handle is 7, gets past this point.
    Require(*handle);
  };
  Compiler().ReleaseComputePipeline = [](CompilerContext*, ComputeOutput*) {
    s_released.push_back("code");
  };

  ComputePreamble& preamble = Driver().QueryResolveModule;
  preamble.Layout = std::make_unique<RootLayout>();
  for (ComputePreamble::Kernel& kernel : preamble.Kernels) {
    kernel = {.Present = true, .Buffer = Driver().GeneralPool.Allocate(100)};
  }
  preamble.Kernels[1].Program.Info.Handle = {7};

  EXPECT_EQ(Guard([&] { preamble.ReleaseKernel(preamble.Kernels[0]); }), E_FAIL);
  // ReleaseKernel throws before it gives the buffer back, so the teardown tries this kernel again.
  // That second failure must not stop kernel 1: the list ends with one more program from kernel 0,
  // then the program and code of kernel 1.
  EXPECT_FALSE(preamble.Kernels[0].Buffer.IsEmpty());
  m_device.reset();
  EXPECT_THAT(s_released, ElementsAre("program", "layout", "program", "program", "code"));
}

TEST_F(DeviceTeardown, KernelMapsReleaseOnlyTheOutputsThatTheCompilerOwns) {
  for (CompiledKernelMaps::Map& map : Driver().CompiledKernelMaps.Maps) {
    // Kernel 1 has an output but does not own its arrays, so a map must cause a single release
    // call, the one for kernel 2.
    map.Kernels[1].Output.resize(16);
    map.Kernels[1].Buffer.Init(Driver().GeneralPool, 100);
    map.Kernels[2].OwnsArrays = true;
    map.Kernels[2].Arrays.push_back(AllocateHostBlock(16));
  }

  sim::Calls::StartLog();
  m_device.reset();
  std::vector<std::string> log = sim::Calls::TakeLog();
  std::erase_if(log, [](const std::string& call) { return !call.ends_with("Output"); });
  EXPECT_THAT(log, ElementsAre("ReleaseMeshOutput", "ReleaseAmplificationOutput",
                               "ReleaseVertexOutput", "ReleaseHullOutput", "ReleaseDomainOutput",
                               "ReleaseGeometryOutput", "ReleasePixelOutput"));
}

TEST_F(DeviceTeardown, SharedBuffersAreMadeOnceAndLastAsLongAsTheDevice) {
  EXPECT_TRUE(Driver().AcquireKeyedBuffer(1, 0).IsEmpty());
  sim::Calls::Fail("Allocate");
  EXPECT_EQ(Guard([&] { Driver().AcquireKeyedBuffer(1, 100); }), E_OUTOFMEMORY);
  // The failed attempt leaves key 1 free, so this call creates the buffer: 5000 bytes become two
  // pages. From then on the key answers the same buffer, even for a request of 64 KiB.
  const AllocationInfo keyed = Driver().AcquireKeyedBuffer(1, 5000);
  EXPECT_EQ(keyed.Size, 8192u);
  EXPECT_TRUE(Driver().AcquireKeyedBuffer(1, 64 * KiB).IsSameAllocation(keyed));

  StageOwners& sets = Driver().StageOwners;
  const GpuAddress scratch = sets[ShaderStage::Vertex].Acquire(11, 4096);
  // The first size is decisive here too; stage and slot together select the scratch address.
  // Stages 7 and 8 share a set, and slot 11 is accepted while 12 is refused.
  EXPECT_EQ(sets[ShaderStage::Vertex].Acquire(11, 8192), scratch);
  EXPECT_NE(sets[ShaderStage::Vertex].Acquire(0, 4096), scratch);
  EXPECT_NE(sets[ShaderStage::Pixel].Acquire(11, 4096), scratch);
  EXPECT_EQ(&sets[ShaderStage{7}], &sets[ShaderStage{8}]);
  EXPECT_EQ(Guard([&] { sets[ShaderStage::Vertex].Acquire(12, 4096); }), E_FAIL);
}

TEST_F(DeviceTeardown, DetachesFirstDropsItsTasksAndDestroysThePagingQueueLast) {
  // Accepts the request without running anything, so the pushed task is still queued at teardown,
  // where neither of its callbacks may run.
  m_device->CoreCallbacks.Set(CoreCallback::QueueBackgroundWork,
                              [](auto, auto, auto, auto) { return S_OK; });
  Driver().TaskQueue.Mode = BackgroundProcessingMode::Allowed;
  const auto serve = [](void*) { s_released.push_back("task"); };
  ASSERT_NE(Driver().TaskQueue.Push(TaskPriority::Normal, serve, serve, nullptr), 0u);

  sim::Calls::StartLog();
  m_device.reset();
  std::vector<std::string> log = sim::Calls::TakeLog();
  std::erase(log, "Unlock");
  std::erase(log, "RlmDestroyLayout");
  // Repeated calls become neighbours only after the calls between them are erased, so duplicates
  // are collapsed last. What stays is the order of the steps.
  log.erase(std::unique(log.begin(), log.end()), log.end());
  EXPECT_THAT(log, ElementsAre("RlmUnregisterCommandCallbacks", "Deallocate", "RlmReleaseRange",
                               "DestroyPagingQueue"));
  EXPECT_THAT(s_released, ElementsAre());
}

TEST_F(DeviceTeardown, ToolFencesAndTheExtensionAreReleased) {
  auto& fences = m_adapter.Driver().ExecutionHook.Fences;
  fences[1].SyncObject = m_device->Kernel.CreateSyncObject();
  // There is no object to destroy, but the entry must go as well: the container belongs to the
  // adapter and outlives the device.
  fences[2].SyncObject = 0;
  Driver().ExtensionContext.ContextValue = 42;
  Driver().ExtensionContext.Release = [](uint64_t value) {
    s_released.push_back(std::to_string(value));
  };

  m_device.reset();
  EXPECT_TRUE(fences.empty());
  EXPECT_THAT(s_released, ElementsAre("42"));
}

}  // namespace
}  // namespace TORVA::test
