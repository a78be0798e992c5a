// MapHeap and the registry of mapped heaps.

#include <gmock/gmock.h>

#include <latch>
#include <thread>

#include "resource/heap.h"
#include "sim/layout/layout_script.h"
#include "sim/runtime/resource.h"
#include "tests/support/device.h"

namespace TORVA::test {
namespace {

using sim::Calls;

// The interface version decides registration alone: under both versions the pointer from the first
// Map is reused.
TEST(Mapping, LocksOnceAndRegistersFromInterface12_60) {
  for (const uint32_t interface : {Interface12_50, Interface12_60}) {
    TestDevice device({.Version = {interface}});
    auto buffer = sim::UploadBuffer(device, 8192);
    const GpuAddress address = buffer.Address();
    const HeapMappingRegistry& registry = device.Driver().MappedHeaps;
    EXPECT_FALSE(registry.Find(address));

    Calls::Reset();
    std::byte* const first = buffer.Map().data();
    buffer.Unmap();
    EXPECT_EQ(buffer.Map().data(), first);
    // The count spans both maps and the unmap between them, so neither Unmap nor the second Map
    // may make a call of its own.
    EXPECT_EQ(Calls::Total(), 1u);
    // Asking for the last of the 8192 bytes proves that the registered range covers the whole
    // buffer. Under Interface12_50 nothing is found, and the default record supplies the null
    // pointer.
    EXPECT_EQ(registry.Find(address + 8191).value_or(AllocationInfo{}).CpuVa,
              interface == Interface12_60 ? first : nullptr);

    buffer.Reset();
    EXPECT_FALSE(registry.Find(address));
  }
}

TEST(Mapping, UnreachableAllocationIsMoved) {
  // When Lock fails, Map asks for the allocation to be moved. E_PENDING is the good answer to
  // that: row one then waits on the CPU once and succeeds. Both upload rows that fail still switch
  // the local-memory feature off, while the default heap leaves it on.
  const struct {
    HeapArgs Heap;
    bool HasSegments;
    HRESULT Update;
    HRESULT Expected;
    bool StaysLocal;
  } cases[] = {{sim::UploadHeap, true, E_PENDING, S_OK, false},
               {sim::UploadHeap, true, E_OUTOFMEMORY, E_OUTOFMEMORY, false},
               {sim::UploadHeap, false, E_PENDING, E_FAIL, false},
               {sim::DefaultHeap, true, E_PENDING, E_FAIL, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    TestDevice device({.Config = {.SelectFeatures = [](AilFeatureSet& set) {
                         set.AilEnableUploadHeapLocalMemory.Enable();
                       }}});
    const auto buffer = sim::Resource::Committed(device, sim::BufferArgs(64), c.Heap);
    const sim::LayoutScript library({.HasCpuAccessSegments = c.HasSegments});
    Calls::Reset();
    Calls::Fail("Lock", E_FAIL);
    Calls::Fail("UpdateAllocationProperty", c.Update);
    EXPECT_EQ(Guard([&] { buffer.Map(); }), c.Expected);
    EXPECT_EQ(Calls::Count("WaitFromCpu"), c.Expected == S_OK ? 1u : 0u);
    EXPECT_EQ(device.Adapter.Driver().AilFeatures.AilEnableUploadHeapLocalMemory.IsEnabled(),
              c.StaysLocal);
    // Resets the call script while buffer and device still exist, ahead of whatever their
    // destructors call.
    Calls::Reset();
  }
}

TEST(Mapping, BadLockIsNotRemembered) {
  TestDevice device;
  const auto buffer = sim::UploadBuffer(device, 64);
  const auto lock = device.KernelCallbacks[KernelCallback::Lock];
  device.KernelCallbacks.Set(KernelCallback::Lock, [](RuntimeHandle name, D3DDDICB_LOCK2* args) {
    // Leaves a non-null pointer behind along with the error, so a Map that stored pData before
    // checking the result would be caught by the last expectation.
    args->pData = name;
    return E_OUTOFMEMORY;
  });
  EXPECT_EQ(Guard([&] { buffer.Map(); }), E_OUTOFMEMORY);
  // Reports success without writing pData, which Map must turn into an error instead of returning
  // a null address.
  device.KernelCallbacks.Set(KernelCallback::Lock, [](auto...) { return S_OK; });
  EXPECT_EQ(Guard([&] { buffer.Map(); }), HRESULT(0xC02625E4));
  device.KernelCallbacks.Set(KernelCallback::Lock, lock);
  EXPECT_EQ(buffer.Map().data(), buffer.Contents().data());
}

TEST(Mapping, ThreadsShareHeapsAndTheRegistry) {
  TestDevice device;
  const auto shared = sim::UploadBuffer(device, 64);
  // Declared after device and shared, so the threads are joined before the objects they capture by
  // reference go away.
  std::array<std::jthread, 4> threads;
  for (std::jthread& thread : threads) {
    thread = std::jthread([&] {
      EXPECT_EQ(shared.Map().data(), shared.Contents().data());
      sim::Resource::Heap(device, 4 * GiB, sim::UploadHeap).Map();
    });
  }
}

TEST(Mapping, ThreadsThatMapAHeapFirstTogetherLockItOnce) {
  TestDevice device;
  const auto heap = sim::Resource::Heap(device, 64 * KiB, sim::UploadHeap);
  Calls::Reset();
  constexpr int ThreadCount = 4;
  std::array<std::byte*, ThreadCount> addresses{};
  // Holds every thread until the last has arrived, which makes the first maps collide. The inner
  // block then joins them before the addresses are read.
  std::latch start(ThreadCount);
  {
    std::array<std::jthread, ThreadCount> threads;
    for (int i = 0; i < ThreadCount; ++i) {
      threads[i] = std::jthread([&, i] {
        start.arrive_and_wait();
        addresses[i] = heap.Map().data();
      });
    }
  }
  EXPECT_EQ(Calls::Count("Lock"), 1u);
  // The one lock is what the heap's deallocation takes back.
  EXPECT_EQ(device.Memory.Find(heap.DriverHeap().Memory.Handle).Locks, 1u);
  EXPECT_NE(addresses[0], nullptr);
  EXPECT_THAT(addresses, testing::Each(addresses[0]));
}

}  // namespace
}  // namespace TORVA::test
