/*
 * Checks device creation, from the adapter's entry points down to the blocks that a new device
 * places in GPU memory. Tests describe an adapter and a configuration in a DeviceSetup, build a
 * TestDevice from it and look at the result code, the recorded calls or the memory behind a GPU
 * address. Error cases make a chosen call fail and expect creation to undo what it had done. The
 * address space tests record or replace what passes to the layout library, so their script or
 * table has to be in place before the device is built.
 */
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstring>

#include "device/option_context.h"
#include "sim/compiler/compiler.h"
#include "sim/layout/layout_script.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;

// A device that is created without error is destroyed again at once, so calls counted afterwards
// cover its whole life.
HRESULT CreationResult(const DeviceSetup& setup) {
  return Guard([&] { const TestDevice device(setup); });
}

AdapterInfo SystemRoutineInfo() {
  return InfoWith([](AdapterInfo& info) { info.Features.MidThreadPreemption = true; });
}

// This feature makes creation open a context as a trial and destroy it again; a default device
// makes none.
DeviceSetup ProbingSetup() {
  return {
      .Config = {.SelectFeatures = [](AilFeatureSet& set) { set.AilDummyPageBacking.Enable(); }}};
}

DeviceSetup LegacyRecyclerSetup(uint32_t deviceId) {
  DeviceSetup setup;
  setup.Info.DeviceId = deviceId;
  setup.Config.SelectFeatures = [](AilFeatureSet& set) { set.AilRlmLegacyRecycler.Enable(); };
  return setup;
}

const SweepRules CreationRules{
    .Errors = {E_OUTOFMEMORY, E_FAIL},
    .Tolerated = {"RlmCreateRange", "RlmRegisterCommandCallbacks", "DestroyContext"}};

TEST(DeviceCreation, FailsCleanlyAtEveryStep) {
  for (const AdapterInfo& info : {sim::DefaultAdapterInfo(), HostBackedInfo()}) {
    for (const DdiVersion version : {DdiVersion{Interface12_10}, NewestDdiVersion}) {
      SweepFailures([&] { const TestDevice device({version, info}); }, CreationRules);
    }
  }
}

TEST(DeviceCreation, WithdrawsItsOptionalRegistrationsWhenItFails) {
  DeviceSetup setup = LegacyRecyclerSetup(0x56B0);
  setup.Info.Features.MidThreadPreemption = true;
  // Assigning SelectFeatures replaces the callback that LegacyRecyclerSetup stored, so the
  // recycler has to be enabled again here.
  setup.Config.SelectFeatures = [](AilFeatureSet& set) {
    set.AilRlmLegacyRecycler.Enable();
    set.AilDummyPageBacking.Enable();
  };
  SweepFailures([&] { const TestDevice device(setup); }, CreationRules);
}

TEST(DeviceCreation, NeedsAMemoryModeAndAHandle) {
  EXPECT_EQ(CreationResult({.Info = InfoWith([](AdapterInfo& info) { info.Features = {}; })}),
            E_INVALIDARG);
  // The refusal comes after the paging queue was made, so the queue must be destroyed on the way
  // out.
  EXPECT_EQ(sim::Calls::Count("DestroyPagingQueue"), 1u);

  const TestAdapter adapter;
  const CreateDeviceArgs args{.Interface = Interface12_80};
  EXPECT_EQ(adapter.Call(AdapterDdi::CreateDevice, &args), E_INVALIDARG);
}

TEST(DeviceCreation, WorksThroughTheSharedObject) {
  const sim::Adapter adapter;
  for (const DdiVersion version : adapter.SupportedVersions()) {
    const sim::Device device(adapter, version);
    EXPECT_EQ(device.Handle().Area->OptionContext != nullptr, version.Interface >= Interface12_30);
  }
}

TEST(DeviceCreation, AnOlderDeviceDoesNotMakeANewerOneLeakItsOptionContext) {
  SweepFailures(
      [] {
        const TestAdapter adapter;
        const sim::Device newer(adapter);
        // Created last, so destroyed first. Its interface is below 12_30 and has no option
        // context, which must not keep the newer device from releasing its own.
        const sim::Device older(adapter, {Interface12_20});
      },
      CreationRules);
}

TEST(DeviceCreation, CountsTheOptionContextInThePrivateSize) {
  const auto sizeWith = [](bool optionContext) {
    // The adapter's Ddi12_30 switch decides on the extra space, as the size query is given no
    // arguments. The context is rounded up to a multiple of 16 bytes and added to the fixed 24.
    const TestAdapter adapter(
        InfoWith([&](AdapterInfo& info) { info.Ddi.Ddi12_30 = optionContext; }));
    return adapter.Call(AdapterDdi::CalcPrivateDeviceSize, nullptr);
  };
  EXPECT_EQ(sizeWith(false), 24u);
  EXPECT_EQ(sizeWith(true), 24 + AlignUp(sizeof(DeviceOptionContext), 16));
}

TEST(DeviceCreation, ProfilesOnlyFromInterface12_60AndWithoutLayering) {
  // The temporary device lives until the end of the statement, so the reference from Driver()
  // stays valid while the flag is read.
  EXPECT_TRUE(TestDevice({.Version = {Interface12_50}}).Driver().Profiling.Disabled);
  EXPECT_FALSE(TestDevice({.Version = {Interface12_60}}).Driver().Profiling.Disabled);
  const AdapterConfig layered{
      .SelectFeatures = [](AilFeatureSet& set) { set.AilD3D9on12.Enable(); }};
  EXPECT_TRUE(TestDevice({.Config = layered}).Driver().Profiling.Disabled);
}

TEST(ContextProbe, CreatesAndDestroysOneContextOnlyWhenAsked) {
  EXPECT_TRUE(TestDevice().Kernel.Contexts().empty());

  for (const bool hardwareQueues : {false, true}) {
    DeviceSetup setup = ProbingSetup();
    setup.Info.Features.HardwareQueues = hardwareQueues;
    const TestDevice device(setup);
    const std::vector<sim::ContextCreation> contexts = device.Kernel.Contexts();
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_FALSE(contexts[0].ThroughCoreLayer);
    EXPECT_EQ(ToUnderlying(contexts[0].Request.Flags), hardwareQueues ? 17u : 1u);

    // The whole record is compared, zeros included. It is built at run time because dword 3
    // carries the process id.
    std::array<uint32_t, 24> expected{};
    expected[3] = getpid();
    expected[9] = 1;
    expected[17] = 0x100;
    expected[21] = 7;
    EXPECT_EQ(LoadUnaligned<decltype(expected)>(&contexts[0].PrivateData), expected);
  }
}

TEST(ContextProbe, AnyAnswerButSuccessFailsTheDevice) {
  // S_FALSE counts as success for SUCCEEDED, but it fails creation here. No context is destroyed,
  // since none is taken to exist.
  sim::Calls::Fail("CreateContextVirtual", S_FALSE);
  EXPECT_EQ(CreationResult(ProbingSetup()), E_FAIL);
  EXPECT_EQ(sim::Calls::Count("DestroyContext"), 0u);

  // An error while destroying the context is passed on with its own code instead of E_FAIL.
  sim::Calls::Fail("DestroyContext", E_ACCESSDENIED);
  EXPECT_EQ(CreationResult(ProbingSetup()), E_ACCESSDENIED);
}

TEST(AddressSpace, SetsThreeRangesAside) {
  DeviceSetup setup;
  setup.Info.AddressRanges.Ordinary = {0, 0x1'0000'0000};
  sim::LayoutScript script;
  const TestDevice device(setup);

  const auto range = [](GpuAddress start, GpuAddress end, uint64_t size) {
    return FieldsAre(RlmRangeRecord::Kind{6}, start, end, size, testing::_);
  };
  // The general window from 0x1'0000'0000 keeps a page free at both ends, so its range starts at
  // 0x1'0000'1000 and stops a page before 0x2'0000'0000. The third range begins a page behind the
  // first 16 MiB of its window, which border colours use.
  EXPECT_THAT(script.Ranges,
              ElementsAre(range(0x1'0000'1000, 0x1'FFFF'F000, 0x100000),
                          range(0x1000, 0x1'0000'0000, 8), range(0x3'0100'1000, 0x3'FFFF'F000, 8)));
}

TEST(AddressSpace, HandsOnTheCoreLayerAllocatorFromInterface12_20) {
  for (const uint32_t interface : {Interface12_20 - 1, Interface12_20}) {
    sim::LayoutScript script;
    const TestDevice device({.Version = {interface}});
    const RlmAddressSpaceSetUp& setUp = script.AddressSpaces.at(0);
    const auto& kernel = device.KernelCallbacks.Entries;
    // Thirteen consecutive function pointers are read as one span; the third is null in both
    // versions. Just the two core-layer pointers depend on the interface.
    EXPECT_THAT(
        std::span(&setUp.Allocate, 13),
        ElementsAre(kernel[0], kernel[1], nullptr, kernel[41], kernel[42], kernel[29], kernel[30],
                    kernel[40], kernel[43], kernel[31], kernel[37], kernel[38], kernel[9]));
    const bool core = interface == Interface12_20;
    EXPECT_EQ(setUp.CoreAllocate, core ? device.CoreCallbacks.Entries[12] : nullptr);
    EXPECT_EQ(setUp.CoreDeallocate, core ? device.CoreCallbacks.Entries[13] : nullptr);
  }
}

TEST(AddressSpace, AdoptsThePartitionThatTheLibraryAnswers) {
  const TestAdapter adapter;
  // Static because the replacement below is a plain function pointer and cannot capture.
  static const LayoutContextSlots::Table* real;
  static GpuAddressPartition moved;
  real = adapter.Driver().Layout().Operations;
  moved = adapter.Info().AddressRanges;
  moved.GeneralState = {0x9'0000'0000, 0x9'8000'0000};

  LayoutContextSlots::Table redirecting = *real;
  redirecting.Set(LayoutContextSlots::SetUpAddressSpace,
                  [](LayoutContext* context, RlmAddressSpaceArgs* args) {
                    // The answer comes through the argument struct: Partitions now points at the
                    // moved ranges, and the device must read them back after the call instead of
                    // using the adapter's own.
                    args->Partitions = &moved;
                    (*real)[LayoutContextSlots::SetUpAddressSpace](context, args);
                  });
  adapter.Driver().Layout().Operations = &redirecting;
  const sim::Device device(adapter);
  // The original table is restored before the device is destroyed, so teardown calls do not go
  // through the local copy.
  adapter.Driver().Layout().Operations = real;

  EXPECT_EQ(device.Handle().Object()->GeneralPool.Base(), 0x9'0000'0000u);
  EXPECT_EQ(device.Handle().Object()->GeneralPool.WindowSize(), 0x8000'0000u);
}

TEST(AddressSpace, PublishesCallbackAddressesOnListedProductsOnly) {
  // Neighbouring ids mark the edges of the accepted ones: 0x563F registers nothing and 0x5640
  // does, 0x5671 does and 0x5672 does not.
  const std::pair<uint32_t, size_t> cases[] = {{0x563F, 0}, {0x5640, 1}, {0x5643, 0}, {0x5671, 1},
                                               {0x5672, 0}, {0x56B8, 1}, {0x56B9, 0}};
  for (const auto& [deviceId, calls] : cases) {
    sim::Calls::Reset();
    EXPECT_EQ(CreationResult(LegacyRecyclerSetup(deviceId)), S_OK);
    EXPECT_EQ(sim::Calls::Count("RlmRegisterCallbackAddresses"), calls) << deviceId;
  }

  // A listed id without the recycler feature registers nothing; only Info is taken over from the
  // setup.
  sim::Calls::Reset();
  EXPECT_EQ(CreationResult({.Info = LegacyRecyclerSetup(0x5640).Info}), S_OK);
  EXPECT_EQ(sim::Calls::Count("RlmRegisterCallbackAddresses"), 0u);
}

TEST(StartUpBlocks, TheGpuFindsTheConstantsAndTheDefaultSurfaces) {
  for (const AdapterInfo& info : {sim::DefaultAdapterInfo(), HostBackedInfo()}) {
    const TestDevice device({.Info = info});
    const ConstantPage& page = device.Driver().ConstantPage;
    const auto colorAt = [&](GpuAddress address) {
      return LoadUnaligned<std::array<uint32_t, 4>>(device.MemoryAt(address, 16).data());
    };
    EXPECT_EQ(page.ZerosAddress(), page.ScratchAddress() + 4096);
    // The ones follow the zeros by 64 bytes, and 0x3F800000 is the bit pattern of 1.0f.
    EXPECT_EQ(page.OnesAddress(), page.ScratchAddress() + 4160);
    EXPECT_THAT(colorAt(page.ZerosAddress()), testing::Each(0u));
    EXPECT_THAT(colorAt(page.OnesAddress()), testing::Each(0x3F800000u));
    EXPECT_THAT(
        device.Driver().SurfaceDefaults.back().Dwords,
        ElementsAre(0xE31D4000, 0x80000000, 0, 0, 0, 0, 0, 0x09770000, 0, 0, 0, 0, 0, 0, 0, 0));
  }
}

TEST(StartUpBlocks, TheSystemRoutineIsPlacedOnlyWhereItIsNeeded) {
  const TestDevice without;
  EXPECT_THAT(hw::DwordsOf(without.Driver().SystemRoutine.Announce),
              ElementsAre(0x7A000004, 0, 0, 0, 0, 0, 0x61020001, 0, 0));
  EXPECT_THAT(without.Driver().SystemRoutine.ContextScratch.Dwords, ElementsAre(0x61040001, 0, 0));

  const TestDevice device({.Info = SystemRoutineInfo()});
  const auto dwords = hw::DwordsOf(device.Driver().SystemRoutine.Announce);
  EXPECT_THAT(dwords, ElementsAre(0x7A000004, 0x00101000, 0, 0, 0, 0, 0x61020001, testing::_, 0));
  // Dword 7 is an offset from the general pool's base, not a full address, so the base is added
  // before the code is read.
  const auto code = device.MemoryAt(device.Driver().GeneralPool.Base() + dwords[7],
                                    sim::Compiler::SystemRoutineSize);
  for (size_t i = 0; i < code.size(); ++i) ASSERT_EQ(code[i], sim::Compiler::SystemRoutineByte(i));

  sim::Calls::Fail("GetSystemRoutine", E_OUTOFMEMORY);
  EXPECT_EQ(CreationResult({.Info = SystemRoutineInfo()}), E_FAIL);
}

TEST(StartUpBlocks, BorderColoursFollowTheSeedsAndMatchByTheirBits) {
  const TestDevice device;
  BorderColorTable& table = device.Driver().BorderColors;
  const auto colorAt = [&](uint64_t offset) {
    const GpuAddress base = device.Adapter.Info().AddressRanges.DynamicState.Base;
    return LoadUnaligned<BorderColorTable::Color>(device.MemoryAt(base + offset, 16).data());
  };

  // Offsets count from the dynamic state base in steps of 64 bytes. The slot 16 steps back already
  // reads as four zeros, yet the lookup answers this later one.
  const uint64_t black = table.FindOrAdd({0, 0, 0, 0});
  EXPECT_THAT(colorAt(black - 16 * 64), ElementsAre(0, 0, 0, 0));
  EXPECT_THAT(colorAt(black - 3 * 64), ElementsAre(1, 0, 1, 1));
  // -0.0f equals 0 as a number but differs in its sign bit, so it gets the next slot.
  EXPECT_EQ(table.FindOrAdd({-0.0f, 0, 0, 0}), black + 64);

  for (float red = 1; red <= 200; ++red) {
    const uint64_t offset = table.FindOrAdd({red, 2, 3, 4});
    ASSERT_TRUE(offset % 64 == 0 && offset < 16 * MiB);
    ASSERT_THAT(colorAt(offset), ElementsAre(red, 2, 3, 4));
  }
  // An offset once handed out stays valid after 200 more colours.
  EXPECT_EQ(table.FindOrAdd({0, 0, 0, 0}), black);
}

TEST(PipelineSelectCommands, FollowTheKindAndTheProductFamily) {
  // Kinds 0 and 2 share the select dword on family 33, but kind 2 sets the first two registers to
  // 0. The third register is 0 in all three rows.
  const struct {
    uint32_t Kind;
    int32_t Family;
    uint32_t Select, First, Second;
  } cases[] = {{1, 1210, 0x69041312, 0x200, 4},
               {0, 33, 0x69041310, 0xD0000020, 4},
               {2, 33, 0x69041310, 0, 0}};
  for (const auto& expected : cases) {
    const PipelineSelectCommands commands(PipelineSelectKind{expected.Kind},
                                          {.ProductFamily = expected.Family});
    EXPECT_EQ(commands.Select.Dwords[0], expected.Select);
    EXPECT_THAT(hw::DwordsOf(commands.Registers),
                ElementsAre(0x11000001, 0xB134, expected.First, 0x11000001, 0xB138, expected.Second,
                            0x11000001, 0x2084, 0));
  }
}

}  // namespace
}  // namespace TORVA::test
