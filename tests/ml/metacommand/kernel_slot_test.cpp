/*
 * Follows a kernel slot from its source through the cache lookup, the compilation and the upload
 * to GPU memory. SlotBench pairs a device with a shader cache and repeats the order of a real
 * creation: set the source and its hash, look the kernel up, and compile only on a miss. The tests
 * tell a hit from a build by the front end's build count and by WasFound, and they edit the cached
 * bytes directly to force a miss. The remaining tests call the compile and upload functions
 * themselves, to check errors, the options sent and the commands filled in.
 */
#include "ml/metacommand/kernel_slot.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "base/stage_hash.h"
#include "sim/common/calls.h"
#include "sim/front_end/front_end.h"
#include "sim/runtime/shader_cache.h"
#include "tests/support/device.h"

namespace TORVA::test {
namespace {

// SCALE has no default, so a build of this source needs it among the options. The two parameters,
// a buffer and a scalar, are what the layout checks below count.
constexpr std::string_view Scale = R"(
__kernel void scale(__global float* data, float factor) {
  data[get_global_id(0)] *= factor * SCALE;
})";

Bytes TextBytes(std::string_view text) { return BytesAt(text.data(), text.size()); }

struct SlotBench {
  explicit SlotBench(const DeviceSetup& setup = {}) : Device(setup) { Cache.Install(Device); }

  // A slot of the source, built as a metacommand is created.
  std::unique_ptr<MetaCommandKernel> Create(Bytes description, std::string_view source = Scale) {
    auto slot = std::make_unique<MetaCommandKernel>(Device.Driver());
    slot->Source = TextBytes(source);
    // The hash has to be set before the lookup, which must tell sources apart even under an equal
    // description.
    slot->SourceHash = HashWords(slot->Source);
    if (!FindCachedKernel(Device.Driver(), *slot, description)) {
      CompileKernel(Device.Driver(), *slot, KernelLanguage::OpenCl, "-DSCALE=2", description);
    }
    return slot;
  }

  // Returns a copy, so the code can still be compared after its slot is gone.
  std::string CodeOf(const MetaCommandKernel& slot) const {
    const Bytes code = slot.Program.Record.Kernel.View();
    return {reinterpret_cast<const char*>(code.data()), code.size()};
  }

  // Declared before the device it is installed in, and so destroyed after it.
  sim::ShaderCache Cache;
  TestDevice Device;
};

TEST(MetaCommandKernel, ASecondCreationFindsTheFirstsProgramUnderANewNumber) {
  SlotBench bench;
  const uint32_t description[] = {7, 8, 9};
  const auto first = bench.Create(BytesOf(description));
  const uint64_t builds = sim::FrontEnd::BuildCount();
  EXPECT_FALSE(first->Build.Cache.WasFound());
  EXPECT_TRUE(sim::FrontEnd::LastCall().DirectAccess);
  // Eight bytes for each of the kernel's two arguments.
  EXPECT_EQ(first->DispatchLayout.OffsetsSize, 2 * 8u);
  EXPECT_EQ(bench.Cache.Values.size(), 1u);

  const auto second = bench.Create(BytesOf(description));
  EXPECT_EQ(sim::FrontEnd::BuildCount(), builds);
  EXPECT_TRUE(second->Build.Cache.WasFound());
  // The number belongs to the slot and not to the stored program, so a hit still gets a new one
  // while the code stays equal.
  EXPECT_GT(second->KernelId, first->KernelId);
  EXPECT_EQ(bench.CodeOf(*second), bench.CodeOf(*first));

  // Another description is another kernel, as is another source.
  const uint32_t other[] = {7, 8, 10};
  bench.Create(BytesOf(other));
  // One more space leaves the kernel's meaning alone but changes the source's hash, which is
  // enough for a miss.
  bench.Create(BytesOf(description), std::string(Scale) + " ");
  EXPECT_EQ(sim::FrontEnd::BuildCount(), builds + 2);
}

// A stored kernel whose commands, code or argument offsets are not what a build gives is a miss,
// built again and stored over.
TEST(MetaCommandKernel, ADamagedStoredKernelIsBuiltAgainAndStoredOver) {
  // A stored value is a ComputeRecord, a 32-bit byte count, that many bytes and then the
  // RootLayout. With a count of 100 the layout starts 104 bytes after the record. The count has to
  // be read from the value, as it varies with the kernel.
  const auto layoutAt = [](const std::vector<std::byte>& value) {
    return sizeof(ComputeRecord) + sizeof(uint32_t) +
           LoadUnaligned<uint32_t>(&value[sizeof(ComputeRecord)]);
  };
  const struct {
    const char* What;
    size_t Offset;
    bool InLayout;
    uint32_t Value;
  } damages[] = {
      {"the walker's header", offsetof(ComputeRecord, Walker), false, 0x7105000E},
      {"the VFE state's header", offsetof(ComputeRecord, VfeState), false, 0x12345678},
      {"more arguments than offsets", offsetof(RootLayout, ParameterCount), true, 1000},
  };
  SlotBench bench;
  const uint32_t description[] = {7, 8, 9};
  const std::string cold = bench.CodeOf(*bench.Create(BytesOf(description)));
  ASSERT_EQ(bench.Cache.Values.size(), 1u);
  // This refers to the entry inside the cache: damage done through it is what the next lookup
  // reads, and what a rebuild stores shows up in it.
  std::vector<std::byte>& value = bench.Cache.Values.begin()->second;
  const std::vector<std::byte> stored = value;
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.What);
    // Starts again from the intact bytes, so that each damage is tested alone and layoutAt reads a
    // valid count.
    value = stored;
    const size_t offset = damage.Offset + (damage.InLayout ? layoutAt(value) : 0);
    std::memcpy(&value[offset], &damage.Value, sizeof damage.Value);
    const std::vector<std::byte> damaged = value;
    const uint64_t builds = sim::FrontEnd::BuildCount();
    const auto rebuilt = bench.Create(BytesOf(description));
    EXPECT_FALSE(rebuilt->Build.Cache.WasFound());
    EXPECT_EQ(sim::FrontEnd::BuildCount(), builds + 1);
    EXPECT_EQ(bench.CodeOf(*rebuilt), cold);
    // The rebuild must have replaced the damaged bytes, and the next creation must then accept
    // them as a hit.
    EXPECT_NE(value, damaged);
    const auto found = bench.Create(BytesOf(description));
    EXPECT_TRUE(found->Build.Cache.WasFound());
    EXPECT_EQ(found->DispatchLayout.ParameterCount, rebuilt->DispatchLayout.ParameterCount);
  }
}

TEST(MetaCommandKernel, WithoutTheCacheEveryCreationCompiles) {
  SlotBench older({.Version = {Interface12_10}});
  sim::Calls::Reset();
  older.Create({});
  older.Create({});
  // With this interface version the driver must not even try the cache, so both creations compile.
  EXPECT_EQ(sim::Calls::Count("GetCacheValue") + sim::Calls::Count("StoreCacheValue"), 0u);
  EXPECT_EQ(sim::Calls::Count("CompileKernelSource"), 2u);

  // With the tool enabled a creation still succeeds but leaves nothing in the cache.
  SlotBench tool({.Config = {.Tool = {.Enabled = true}}});
  tool.Create({});
  EXPECT_TRUE(tool.Cache.Values.empty());
}

TEST(MetaCommandKernel, RefusesWhatYieldsNoProgram) {
  SlotBench bench;
  MetaCommandKernel slot(bench.Device.Driver());
  slot.Source = TextBytes(Scale);
  // A language other than OpenCL is refused. Guard gives the failure as an HRESULT to compare.
  EXPECT_EQ(Guard([&] { CompileKernel(bench.Device.Driver(), slot, KernelLanguage(1), "", {}); }),
            DXGI_ERROR_UNSUPPORTED);

  SlotBench missing({.Config = {.Libraries = {.OpenClFrontEnd = "libnothing.so"}}});
  MetaCommandKernel lonely(missing.Device.Driver());
  lonely.Source = TextBytes(Scale);
  EXPECT_EQ(Guard([&] {
              CompileKernel(missing.Device.Driver(), lonely, KernelLanguage::OpenCl, "", {});
            }),
            DXGI_ERROR_UNSUPPORTED);
  EXPECT_TRUE(missing.Cache.Values.empty());

  // A front end that refuses to start is E_FAIL, and is asked again next time.
  SlotBench refusing;
  sim::Calls::Fail("InitializeFrontEnd", E_FAIL);
  MetaCommandKernel refused(refusing.Device.Driver());
  refused.Source = TextBytes(Scale);
  EXPECT_EQ(Guard([&] {
              CompileKernel(refusing.Device.Driver(), refused, KernelLanguage::OpenCl, "", {});
            }),
            E_FAIL);
  // The injected failure was used up by the first attempt, so the same slot and driver now
  // succeed. A driver that remembered the failure would throw here.
  CompileKernel(refusing.Device.Driver(), refused, KernelLanguage::OpenCl, "-DSCALE=1", {});
  EXPECT_NE(refused.Program.Record.ConstantDataSize, 0u);
}

TEST(MetaCommandKernel, TakesTheBinaryPathOnlyWhenTheOptionsSaySo) {
  // Each pair has the options given and the exact string that the front end must receive,
  // including its trailing space.
  const std::pair<std::string, std::string> cases[] = {
      {"-DCL_BIN=0", "-DCL_BIN=0 -qkc -I . -I .\\include\\qk  -mcpu=PX9 "},
      {"-DCL_BIN=1", "-DCL_BIN=1 -clbin "},
  };
  for (const auto& [options, sent] : cases) {
    SlotBench bench({.Info = InfoWith([](AdapterInfo& info) { info.ProductFamily = 1272; })});
    MetaCommandKernel slot(bench.Device.Driver());
    slot.Source = TextBytes("quick kernel text");
    BuildKernelFromSource(bench.Device.Driver(), slot, options);
    EXPECT_EQ(sim::FrontEnd::LastCall().Options, sent);
    // Unlike the OpenCL path, which the first test checks, neither of these asks for direct
    // access.
    EXPECT_FALSE(sim::FrontEnd::LastCall().DirectAccess);
    const bool quick = options.ends_with('0');
    EXPECT_EQ(slot.Build.Kind, quick ? KernelBuildKind::Quick : KernelBuildKind::Binary);
    EXPECT_EQ(HasAny(slot.Build.Flags, KernelBuildFlags::QuickSwitches), quick);
    EXPECT_TRUE(HasAny(slot.Build.Flags, KernelBuildFlags::Built));
    // The arguments start at the kernel's base.
    EXPECT_EQ(slot.DispatchLayout.BlockSize, sim::FrontEnd::ArgumentBase);
  }
}

TEST(MetaCommandKernel, UploadsTheBinaryAndFillsInItsCommands) {
  SlotBench bench(
      {.Info = InfoWith([](AdapterInfo& info) { info.Workarounds.DisableFusedDispatch = true; })});
  auto slot = bench.Create({});
  // Set by hand between the build and the upload, so that the upload has to provide scratch
  // memory.
  slot->Program.Record.Info.ScratchSize = 1024;
  UploadKernels(bench.Device.Driver(), {slot.get()});

  const KernelUpload& upload = slot->Upload;
  const Bytes code = slot->Program.Record.Kernel.View();
  const GpuMemoryPool& pool = bench.Device.Driver().GeneralPool;
  // The record's address is relative to the pool, so the base is added to read the memory back.
  // The descriptor's kernel start below takes the relative address as it is.
  const auto uploaded =
      bench.Device.MemoryAt(pool.Base() + upload.Binary.Record.GpuVa, code.size());
  EXPECT_TRUE(std::ranges::equal(uploaded, code));
  EXPECT_GE(upload.Binary.Capacity(), code.size() + 512);
  // Scratch is reserved for every thread that can run at once, 1024 bytes each, with 4096 bytes
  // beyond that.
  EXPECT_GE(upload.Scratch.Capacity(),
            1024 * bench.Device.Driver().Info().Topology.ScratchThreadCapacity() + 4096);

  EXPECT_EQ(upload.Descriptor.Get(hw::InterfaceDescriptor::KernelStart),
            upload.Binary.Record.GpuVa);
  EXPECT_EQ(upload.Walker.Get(hw::GpgpuWalker::IndirectDataBytes), upload.ConstantDataSize);
  EXPECT_EQ(upload.ConstantDataSize, slot->Program.Record.ConstantDataSize);
  EXPECT_EQ(upload.VfeState.Get(hw::MediaVfeState::ScratchBase), upload.Scratch.Record.GpuVa);
  EXPECT_TRUE(upload.VfeState.Get(hw::MediaVfeState::DispatchWorkaround));
  EXPECT_TRUE(upload.ComputeEngineVfeState.Get(hw::MediaVfeState::DispatchWorkaround));
  // The entry size is in units of 32 bytes, rounded up: 40 bytes of constant data would need 2.
  EXPECT_EQ(upload.VfeState.Get(hw::MediaVfeState::UrbEntrySize),
            DivideRoundingUp(upload.ConstantDataSize, 32u));
  EXPECT_EQ(upload.CrossThreadReadLength,
            upload.Descriptor.Get(hw::InterfaceDescriptor::CrossThreadReadLength));
}

}  // namespace
}  // namespace TORVA::test
