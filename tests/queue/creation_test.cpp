// The contexts that a queue gets, and the commands that set them up.

#include <unistd.h>

#include "device/pending_extension.h"
#include "sim/layout/layout_script.h"
#include "sim/runtime/extension.h"
#include "tests/queue/queue_fixture.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

// Checks what creating a command queue leaves behind: kernel contexts, set-up submissions, device
// memory and the state of a pending extension record. A test describes an adapter, builds a
// TestDevice from it and then constructs a sim::CommandQueue, so features and workarounds must be
// chosen before the device exists. The contexts are then read from the simulated kernel, and the
// set-up commands from the queue's operations or its trace. ContextsOf shortens each context to
// its node ordinal, with a "p" for a protected one, so that a whole set fits in one table row.
Texts ContextsOf(const sim::Device& device) {
  Texts texts;
  for (const sim::ContextCreation& context : device.Kernel.Contexts()) {
    texts.push_back(std::to_string(context.Request.NodeOrdinal) +
                    (context.PrivateData.Protected ? "p" : ""));
  }
  return texts;
}

// Each row gives the flags, the adapter and the expected outcome. A compute queue moves to node 5
// when there is a usable compute engine, but the workaround for 3D work makes it keep node 0 as
// well. Protected content adds a second context on the render and compute nodes, never on copy
// node 2, and copy contexts get no set-up.
TEST(QueueCreation, GivesEachTypeOfQueueItsContextsInBothModes) {
  using enum QueueFlags;
  const struct {
    QueueFlags Flags;
    AdapterFeatures Features;
    AdapterWorkarounds Workarounds;
    Texts Contexts;
    Texts SetUps;
  } cases[] = {
      {Graphics | Compute | Copy, {.ComputeEngine = true}, {}, {"0", "2"}, {"render"}},
      {Copy, {.ComputeEngine = true}, {}, {"0", "2"}, {"render"}},
      {Compute, {}, {}, {"0", "2"}, {"render"}},
      {Compute, {.ComputeEngine = true}, {.ComputeEngineUnusable = true}, {"0", "2"}, {"render"}},
      {Compute | Copy, {.SharedComputeEngine = true}, {}, {"5", "2"}, {"compute"}},
      {Compute,
       {.ComputeEngine = true},
       {.RenderEngineFor3dWork = true},
       {"0", "5", "2"},
       {"compute", "render"}},
      {Graphics, {.ProtectedContent = true}, {}, {"0", "0p", "2"}, {"render", "protected render"}},
      {Compute,
       {.ComputeEngine = true, .ProtectedContent = true},
       {.RenderEngineFor3dWork = true},
       {"0", "0p", "5", "5p", "2"},
       {"compute", "protected compute", "render", "protected render"}},
  };
  for (const auto& test : cases) {
    for (const bool hardwareQueues : {false, true}) {
      SCOPED_TRACE(testing::Message() << &test - cases << ", hardware queues " << hardwareQueues);
      AdapterInfo info = sim::DefaultAdapterInfo();
      info.Features = test.Features;
      // The assignment above replaces the whole feature set, so this flag has to be set after it.
      info.Features.GpuMappedMode = true;
      info.Workarounds = test.Workarounds;
      TestDevice device({.Info = WithMode(info, hardwareQueues)});
      const sim::CommandQueue queue(device, test.Flags);
      EXPECT_EQ(ContextsOf(device), test.Contexts);

      Texts expected;
      // The set-ups form a chain on one rising value. For compute and then render this gives wait
      // compute 0, submit, signal compute 1, wait render 1, submit, signal render 2. The context
      // is a copy because the next step may change its text.
      for (size_t i = 0; std::string context : test.SetUps) {
        // An engine has one hardware queue, that of its last context.
        if (hardwareQueues && test.Features.ProtectedContent && context[0] != 'p')
          context = "protected " + context;
        expected.push_back("wait " + context + " " + std::to_string(i));
        expected.push_back("submit " + context);
        expected.push_back("signal " + context + " " + std::to_string(++i));
      }
      EXPECT_EQ(InWords(queue.Operations), expected);
      for (const sim::GpuOperation& setUp : Submissions(queue)) {
        // The sample pattern is expected exactly once in a set-up on the render node and not at
        // all on other nodes.
        EXPECT_EQ(setUp.Commands.Ran.Count<hw::SamplePattern>(), setUp.Node == NodeOrdinal::Render);
        EXPECT_EQ(setUp.Fence != 0, hardwareQueues);
      }
    }
  }
}

// Runs twice, with the plain description and with a variant that changes the mode, the driver
// interface and several feature bits together. The private data is compared as raw dwords because
// the positions themselves are the contract with the kernel-mode driver.
TEST(QueueCreation, DescribesItsContextsToTheKernelModeDriver) {
  for (const bool variant : {false, true}) {
    AdapterInfo info = WithMode(sim::DefaultAdapterInfo(), variant);
    info.Features.ProtectedContent = true;
    info.Features.LateProtectedWord = variant;
    info.NoContextEngineWord[1] = variant;
    TestDevice device(
        {.Version = variant ? NewestDdiVersion : DdiVersion{Interface12_2}, .Info = info});
    // Has to be on before the queue exists, since contexts are described while the queue is
    // created.
    if (variant) device.Adapter.Driver().AilFeatures.AilDummyPageBacking.Enable();
    const sim::CommandQueue queue(device, QueueFlags::Graphics, QueueCreationFlags{1});

    // A graphics queue with protected content creates contexts 0, 0p and 2 in that order, so index
    // 1 is the protected render context.
    const sim::ContextCreation context = device.Kernel.Contexts().at(1);
    EXPECT_EQ(context.ThroughCoreLayer, variant);
    EXPECT_EQ(ToUnderlying(context.Request.Flags), variant ? 0x10u : 0);
    EXPECT_EQ(context.PrivateData.EngineWord == nullptr, variant);

    const auto words = LoadUnaligned<std::array<uint32_t, 24>>(&context.PrivateData);
    // The first two dwords are copied from the data under test and so are not checked here. The
    // third to fifth are fixed apart from the process id.
    std::array<uint32_t, 24> expected{words[0], words[1], 2, uint32_t(getpid()), 1};
    // LateProtectedWord moves this 1 from dword 8 to dword 20. The other position must then stay
    // zero.
    expected[variant ? 20 : 8] = 1;
    expected[9] = 1;
    expected[10] = 2;
    expected[11] = variant;
    expected[17] = variant << 8;
    expected[21] = 7;
    EXPECT_EQ(words, expected);
  }
}

// Builds the expected base address command from the device's own cache controls, so the test does
// not depend on their values. The list has 22 dwords, and the low byte of the first, 0x14, is 20,
// the length without the first two.
std::vector<uint32_t> FixedBaseAddresses(TestDevice& device) {
  const auto policy = [&](CachePolicy use) {
    return device.Adapter.Driver().CacheControl(use) << 4;
  };
  using enum CachePolicy;
  return {0x61010014,
          1 | policy(GeneralState),
          1,
          policy(StatelessDataPort) << 12,
          policy(SurfaceState),
          0,
          1 | policy(DynamicState),
          3,
          1 | policy(IndirectObjects),
          3,
          1 | policy(Instructions),
          1,
          0xFFFFF001,
          0xFFFFF001,
          0xFFFFF001,
          0xFFFFF001,
          1 | policy(Bindless),
          0,
          0,
          policy(Bindless),
          0,
          0};
}

// Compares the complete set-up stream, so an added, dropped or moved command fails the test. The
// two writes to 0xB134 and 0xB138 appear after both pipeline selections, 0x69041312 and
// 0x69041310, and so must be repeated when the selection changes.
TEST(QueueCreation, SetsARenderContextUp) {
  TestDevice device;
  const sim::CommandQueue queue(device);
  EXPECT_EQ(queue.Ran().Commands(),
            (Commands{{0x69041312},
                      {0x11000001, 0xB134, 0xD0000020},
                      {0x11000001, 0xB138, 4},
                      {0x61050000, 0x03980110},
                      {0x69041310},
                      {0x11000001, 0xB134, 0xD0000020},
                      {0x11000001, 0xB138, 4},
                      {0x78260000, 0},
                      {0x78270000, 0},
                      {0x78280000, 0},
                      {0x78290000, 0},
                      {0x782A0000, 0},
                      {0x11000001, 0x20D8, 0x00100010},
                      {0x79000002, 0, 0x3FFF3FFF, 0},
                      {0x790A0001, 0x54549292, 0x35359292},
                      {0x784C0000, 0},
                      FixedBaseAddresses(device),
                      {0x11000001, 0x2678, 0},
                      {0x11000001, 0x267C, 0},
                      PipeControlDwords(0),
                      {0x61020001, 0, 0},
                      {0x61040001, 0, 0},
                      {0x791E0001, 0, 0x007F0000},
                      {0x11000001, 0x7004, 0x00040004},
                      {0x11000001, 0x7304, 0x20002000},
                      {0x791C0007, 0xC75A7599, 0xB3DBAD36, 0x2C42816E, 0x10EFF408, 0xF1BF173D,
                       0x53D97B95, 0xAE2AE662, 0x008844CC},
                      {0x791E0001, 0x00600000, 0},
                      {0x05000000}}));
}

// Turns on many options at once and looks at the places where the stream then differs from the
// plain one in the test above.
TEST(QueueCreation, AddsTheWorkaroundsScratchAndPageTablesThatTheAdapterAsksFor) {
  // Stands ahead of the device so that it is in place before the device and its queue are made.
  const sim::LayoutScript script({.NeedsQueueSetUp = true});
  TestDevice device(
      {.Info = InfoWith([](AdapterInfo& info) {
         info.ProductFamily = 1210;
         info.Features.MidThreadPreemption = true;
         info.Workarounds = {.RemapRegisters = true,
                             .LoadRegister20EC = true,
                             .LoadRegister7010 = true,
                             .FlushBeforeGpgpuSelect = true};
       }),
       .Config = {.Settings = {.Mode3dValue = 0x1A5},
                  .SelectFeatures = [](AilFeatureSet& set) { set.AilDisableEUFusion.Enable(); }}});
  const sim::CommandQueue queue(device);
  const sim::Trace trace = queue.Ran();

  // The flush comes before the very first pipeline selection, where the plain stream starts with
  // the selection itself.
  EXPECT_EQ(trace.Slice(0, 4).Commands(), (Commands{PipeControlDwords(0x00101000),
                                                    {0x69041312},
                                                    {0x11000001, 0xB134, 0x200},
                                                    {0x11000001, 0xB138, 4}}));
  // The plain stream writes this register with 0x11000001; here the header is 0x11020001.
  EXPECT_THAT(trace.Commands(), testing::Contains(std::vector<uint32_t>{0x11020001, 0x267C, 0}));
  const size_t defaults = trace.IndexOf<hw::Mode3D>();
  // The configured value 0x1A5 is cut to the seven bits of the mask 0x7F, which leaves 0x25 in the
  // low half of the first command.
  EXPECT_EQ(trace.Slice(defaults, defaults + 7).Commands(),
            (Commands{{0x791E0001, 0, 0x007F0025},
                      PipeControlDwords(0x00100002),
                      {0x11000001, 0x7010, 0x40004000},
                      {0x11000001, 0x7004, 0x00040004},
                      {0x11000001, 0x7038, 0x00040004},
                      {0x11020001, 0x20EC, 0x00020013},
                      {0x11000001, 0x7304, 0x20002000}}));
  // The driver keeps the value that the stream wrote to register 0x7010.
  EXPECT_EQ(device.Driver().PixelBackendControl, 0x40004000u);

  // The address is taken from the command itself, and the full mebibyte behind it must read as
  // zero.
  const GpuAddress scratch = trace.First<hw::ContextScratch>().Get(hw::ContextScratch::Address);
  EXPECT_EQ(std::ranges::count(device.MemoryAt(scratch, MiB), std::byte{0}), MiB);
  for (const uint32_t root : {0x4400, 0x4200})
    EXPECT_NE(queue.LastEngine().Registers.Get64(hw::Register{root}), 0u);
}

// Bit i of the mask enables subslice i. A mask of 47, binary 101111, leaves out just subslice 4.
AdapterInfo FusedInfo(int32_t family, uint32_t configuration, uint32_t enabled) {
  return InfoWith([&](AdapterInfo& info) {
    info.ProductFamily = family;
    info.Topology.HashConfiguration = configuration;
    for (unsigned i = 0; i < 6; ++i) info.Topology.SubsliceEnabled[i] = TestBit(enabled, i);
  });
}

// In these rows the configuration equals the number of enabled subslices. Masks 56 and 21 both
// enable three, but 21, binary 010101, spreads them evenly over the pairs of bits and expects a
// table of zeros, while 56, binary 111000, needs a real one.
TEST(QueueCreation, HashesAroundMissingSubslices) {
  const std::tuple<uint32_t, uint32_t, std::vector<uint32_t>> cases[] = {
      {5,
       47,
       {0x791F000C, 0xAAAA, 0, 0, 0, 0, 0x21485214, 0x52148521, 0x85214852, 0x21485214, 0x52148521,
        0x85214852, 0x21485214, 0x52148521}},
      {4,
       51,
       {0x791F000C, 0xAAAA, 0x55555555, 0x55555555, 0x55555555, 0x55555555, 0x92494924, 0x49242492,
        0x24929249, 0x92494924, 0, 0, 0, 0}},
      {3,
       56,
       {0x791F000C, 0xAAAA, 0x92494924, 0x49242492, 0x24929249, 0x92494924, 0, 5, 2, 0, 0, 0, 0,
        0}},
      {3, 21, {0x791F000C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& [configuration, enabled, table] : cases) {
    TestDevice device({.Info = FusedInfo(33, configuration, enabled)});
    const sim::Trace trace = sim::CommandQueue(device).Ran().Work();
    // The table must come directly before the last mode command, whose value has 0x20 set where
    // the plain set-up has none.
    EXPECT_EQ(trace.Slice(trace.size() - 2).Commands(),
              (Commands{table, {0x791E0001, 0x00600020, 0}}));
  }
}

// Read from the low end, two mask bits at a time belong to one slice, and the hex digits of the
// first dword are slice numbers. Mask 61, binary 111101, has one subslice in slice 0, which
// therefore appears twice among the eight digits, and slices 1 and 2 three times each. Masks 33
// and 51 give the same row because slice 1 is empty and the other two are equal in both.
TEST(QueueCreation, PointsAtThreeCopiesOfTheSliceRowForItsSubslices) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {33, 0x01001010}, {51, 0x01001010}, {61, 0x21021210}, {59, 0x20120201}, {47, 0x10210102}};
  for (const auto& [enabled, firstDword] : cases) {
    TestDevice device({.Info = FusedInfo(1210, 5, enabled)});
    const sim::CommandQueue queue(device);
    EXPECT_EQ(queue.Ran().Last<hw::Mode3D>().Dwords[1], 0x00600040u);

    const uint32_t pointer = queue.Ran().First<hw::SliceTablePointers>().Dwords[1];
    // The lowest bit is set and the rest is an offset in steps of 64 bytes, so the 1 is taken off
    // again before the table is read.
    ASSERT_EQ(pointer % 64, 1u);
    const auto table =
        device.MemoryAt(device.Driver().Info().AddressRanges.DynamicState.Base + pointer - 1, 384);
    // The 384 bytes hold three rows of 128, and each must start alike.
    for (const size_t row : {0, 128, 256})
      EXPECT_EQ(LoadUnaligned<uint32_t>(&table[row]), firstDword) << enabled;
  }
}

TEST(QueueCreation, TakesItsPriorityFromThePendingExtensionRecord) {
  TestDevice device;
  const sim::ExtensionChannel channel(device);
  const TaggedList list(device, 1);
  // The set-up submission is expected to carry plain flags of 4 even when the queue takes a
  // priority. It is the first list executed afterwards that shows the difference.
  const auto flagsOfNewQueue = [&] {
    sim::CommandQueue queue(device);
    EXPECT_EQ(ToUnderlying(Submissions(queue).at(0).PrivateData.Flags), 4u);
    queue.Execute(list);
    return ToUnderlying(queue.Operations.at(0).PrivateData.Flags);
  };

  channel.Send(sim::ExtensionCall(20000, 48).Set(40, uint32_t{255}));
  sim::Calls::Fail("CreateContextVirtual");
  // The creation fails after the record was sent. The record must stay pending, so the next queue
  // gets 0x804, which is 4 with 0x800 added, and the one after it is back to 4.
  EXPECT_THROW(sim::CommandQueue{device}, Exception);
  EXPECT_EQ(flagsOfNewQueue(), 0x804u);
  EXPECT_EQ(flagsOfNewQueue(), 4u);
}

// A queue may take functions 20000 and 18 but must leave 10000 alone.
TEST(QueueCreation, TakesOnlyAQueueRecordAndOnlyOnce) {
  const struct {
    uint32_t Function, Size;
    DdiVersion Version;
    bool Taken;
  } cases[] = {{20000, 48, {Interface12_2}, true},
               {18, 48, NewestDdiVersion, true},
               {10000, 136, NewestDdiVersion, false}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Function);
    TestDevice device({.Version = test.Version});
    const sim::ExtensionChannel channel(device);
    ASSERT_EQ(channel.Send(sim::ExtensionCall(test.Function, test.Size).Set(40, uint32_t{255})),
              S_OK);
    EXPECT_EQ(sim::CommandQueue(device).Driver().Priority, test.Taken ? 255u : 0u);
    // A record that was not for a queue stays pending and is not lost.
    EXPECT_EQ(PendingExtension::Current().has_value(), !test.Taken);
    // Zero in each case: a matching record was used up by the first queue, and the other never
    // applied.
    EXPECT_EQ(sim::CommandQueue(device).Driver().Priority, 0u);
    // The pending record is not part of the device, so one left over would reach the next case.
    PendingExtension::Clear();
  }
}

TEST(QueueCreation, LeavesNothingBehindWhateverFails) {
  for (const bool hardwareQueues : {false, true}) {
    // Protected contexts, preemption and an uneven subslice mask bring more creation steps under
    // the sweep.
    AdapterInfo info = WithMode(FusedInfo(1210, 5, 61), hardwareQueues);
    info.Features.ProtectedContent = info.Features.MidThreadPreemption = true;
    SweepFailures(
        {.Version = hardwareQueues ? DdiVersion{Interface12_10} : NewestDdiVersion,
         .Info = info,
         .Config = {.Tool = {.Enabled = true}}},
        [](TestDevice& device) {
          // The tool's fence outlives its queue, but the tool knows of no other.
          const ScopeExit check([&] {
            for (const auto& [id, fence] : device.Driver().GetAdapter().ExecutionHook.Fences)
              EXPECT_NE(fence.SyncObject, 0u) << "queue " << id;
          });
          // Made after the check, so it is destroyed first. The check then sees the fences without
          // the queue, and it also runs when construction throws.
          const sim::CommandQueue queue(device);
        });
  }
}

}  // namespace
}  // namespace TORVA::test
