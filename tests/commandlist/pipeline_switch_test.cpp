// Switching among the pipeline kinds: the transitions, the segments and how they are chained.

#include <gmock/gmock.h>

#include "base/bytes.h"
#include "tests/support/recording.h"

namespace TORVA::test {
namespace {

using Kind = PipelineKind;

Commands operator+(Commands first, const Commands& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

const Commands To3D{PipeControlDwords(0x00110000, 0x7A000204), {0x69041310}};
// The workaround test picks ToGpgpu[0] and the first two of ToGpgpuImmediately by index, so a
// command added in front would shift them. The select differs from the one in To3D by its two
// lowest bits, 2 instead of 0.
const Commands ToGpgpu{
    PipeControlDwords(0x00103001, 0x7A000204), PipeControlDwords(0x10), {0x69041312}};
const Commands ToGpgpuImmediately{
    PipeControlDwords(0x00101001, 0x7A000204), PipeControlDwords(0x10, 0x7A000404), {0x69041312}};
const Commands OneStall{PipeControlDwords(0x00100000)};
const Commands BlitUrb{{0x78580001, 0x00A01400, 0x0DF80DF8},
                       {0x78590001, 0x04208400, 0},
                       {0x785A0001, 0x04208400, 0},
                       {0x785B0001, 0x04208400, 0}};
const Commands NoReplication{{0x786C0004, 0, 0, 0, 0, 0}};

// What selecting a kind writes into the stream of the kind before it.
Commands Transition(CommandList& list, Kind kind) {
  // The batch is fetched before the lambda runs, so the trace covers the stream of the old kind
  // even when the select changes which one is current. Noops are dropped so that they don't count
  // in the comparisons.
  const sim::Trace trace = WrittenBy(list.Batch(), [&] { list.SelectPipeline(kind); });
  return trace.Without<hw::Noop>().Commands();
}

TEST(PipelineSwitch, EachPairOfKindsHasItsTransition) {
  for (const bool immediate : {false, true}) {
    const Commands& toGpgpu = immediate ? ToGpgpuImmediately : ToGpgpu;
    // Rows are the kind left, columns the kind entered, both by underlying value. Going from 2 to
    // 1, say, expects OneStall before toGpgpu, while 1 to 4 expects nothing. The bare {} of row 3
    // makes five empty lists.
    const Commands expected[5][5] = {
        {{}, toGpgpu, BlitUrb + NoReplication, {}, toGpgpu},
        {To3D, {}, To3D + NoReplication, {}, {}},
        {{}, toGpgpu, {}, {}, OneStall + toGpgpu},
        {},
        {To3D, {}, To3D + NoReplication, {}, {}},
    };
    TestDevice device(immediate ? WithImmediateBarriers() : DeviceSetup{});
    sim::CommandList list(device);
    for (const Kind from : AllPipelineKinds) {
      for (const Kind to : AllPipelineKinds) {
        // Each pair begins with a reset list, so nothing that an earlier pair left behind can show
        // up in this transition.
        list.Reset();
        list.Driver().SelectPipeline(from);
        EXPECT_EQ(Transition(list.Driver(), to), expected[ToUnderlying(from)][ToUnderlying(to)])
            << "from " << ToUnderlying(from) << " to " << ToUnderlying(to) << ", immediate "
            << immediate;
      }
    }
  }
}

TEST(PipelineSwitch, WorkaroundsSurroundTheGpgpuSelect) {
  const DeviceSetup setup{.Info = InfoWith([](AdapterInfo& info) {
                            info.Workarounds.InvalidateStateBeforeGpgpuSelect = true;
                            info.Workarounds.FlushBeforeGpgpuSelect = true;
                          })};
  // Both expectations end in this extra control and select. With tracked barriers the bit 0x4
  // joins the second control, 0x10 | 0x4 = 0x14; with immediate ones it gets a control of its own
  // after a stall.
  const Commands select{PipeControlDwords(0x00101000), {0x69041312}};

  Recording tracked(setup), immediate(WithImmediateBarriers(setup));
  EXPECT_EQ(Transition(tracked.Driver(), Kind::Compute),
            (Commands{ToGpgpu[0], PipeControlDwords(0x14)} + select));
  EXPECT_EQ(
      Transition(immediate.Driver(), Kind::Compute),
      (OneStall + Commands{PipeControlDwords(0x4), ToGpgpuImmediately[0], ToGpgpuImmediately[1]} +
       select));
}

TEST(PipelineSwitch, ASelectOfTheSelectedPipelineMustBeForced) {
  Recording recording;
  CommandList& list = recording.Driver();
  for (const SelectWhen when :
       {SelectWhen::Needed, SelectWhen::Always, SelectWhen::AlwaysWithExtraMask}) {
    list.Mode.WritePipelineSelect({}, list.Batch(), when);
  }
  // Four commands from three calls: Needed adds nothing as the 3D pipeline is already selected,
  // Always writes To3D, and the extra mask sets bit 0x8000 in the select, 0x69041310 becoming
  // 0x69049310.
  EXPECT_EQ(recording.Finish().Commands(), (To3D + Commands{To3D[0], {0x69049310}}));
}

TEST(PipelineSwitch, AChangedPipelineIsEnteredAgainWithoutANewSegment) {
  Recording recording;
  CommandList& list = recording.Driver();
  // Written past SelectPipeline, so the list's kind stays Graphics. The next select of Graphics
  // therefore sees no change and writes nothing until PipelineChanged is set.
  list.Mode.WritePipelineSelect(hw::PipelineSelect(hw::Pipeline::Gpgpu), list.Batch());
  EXPECT_EQ(Transition(list, Kind::Graphics), Commands{});

  list.Current().PipelineChanged = true;
  EXPECT_EQ(Transition(list, Kind::Graphics), To3D);
  EXPECT_FALSE(list.Current().PipelineChanged);
  EXPECT_TRUE(list.Compute.Rebuild);
  EXPECT_TRUE(list.History().empty());
}

TEST(PipelineSwitch, BlitModeTakesItsUrbFromTheGpuAndCopiesTheSavedBlock) {
  Recording recording({.Info = InfoWith([](AdapterInfo& info) {
                         info.ProductFamily = ProductFamilyA;
                         info.Urb.MaxBlitEntries = 20000;
                       })});
  CommandList& list = recording.Driver();
  const hw::SetAppId saved[] = {hw::SetAppId(1), hw::SetAppId(2)};
  list.Mode.BlitEntryFromGraphics = std::as_bytes(std::span(saved, 1));
  list.Mode.BlitEntryFromCompute = std::as_bytes(std::span(saved + 1, 1));

  const Commands fromGraphics = Transition(list, Kind::Blit);
  // The third dword holds one value in both halves. Here it is 0x2980, or 10624, instead of the
  // 0x0DF8 in BlitUrb, and stays below the maximum of 20000.
  EXPECT_EQ(fromGraphics.at(0), (std::vector<uint32_t>{0x78580001, 0x00A01400, 0x29802980}));
  EXPECT_EQ(fromGraphics.at(4), std::vector<uint32_t>{0x07000001});
  list.SelectPipeline(Kind::Compute);
  // From compute, the saved block goes between the 3D select and NoReplication, and no URB
  // commands are written.
  EXPECT_EQ(Transition(list, Kind::Blit), To3D + Commands{{0x07000002}} + NoReplication);
}

TEST(PipelineSwitch, ComingFromTheCopyEngineSetsASurfaceBaseThatWasNeverSet) {
  for (const bool immediate : {false, true}) {
    Recording recording(immediate ? WithImmediateBarriers() : DeviceSetup{});
    CommandList& list = recording.Driver();
    list.Streams.SurfaceStates.GrowSurfaceHeap(64);
    for (const Kind kind : {Kind::CopyEngine, Kind::Graphics, Kind::CopyEngine, Kind::Blit})
      list.SelectPipeline(kind);

    const sim::Trace trace = recording.Finish();
    // The tracked form splits the bits that the immediate one writes at once: 0x00101000 | 0x404 =
    // 0x00101404.
    const Commands flush = immediate
                               ? Commands{PipeControlDwords(0x00101404)}
                               : Commands{PipeControlDwords(0x00101000), PipeControlDwords(0x404)};
    // The size is that of the whole list: one flush and one base address, although the copy engine
    // is left twice.
    ASSERT_EQ(trace.size(), flush.size() + 1);
    EXPECT_EQ(trace.Only<hw::PipeControl>().Commands(), flush);

    const GpuAddress heap = list.Streams.SurfaceStates.Current().Record.GpuVa;
    const auto mocs = [&](CachePolicy policy) {
      return list.GetAdapter().CacheControl(policy) << 4;
    };
    using enum CachePolicy;
    // Only the surface base has an address and bit 0 set; the other bases hold just their cache
    // policy, shifted by 4, or by 4 + 12 = 16 for the stateless one.
    EXPECT_THAT(
        trace.Last<hw::StateBaseAddress>().Dwords,
        testing::ElementsAre(0x61010014, mocs(GeneralState), 0, mocs(StatelessDataPort) << 12,
                             Low32(heap) | mocs(SurfaceState) | 1, High32(heap), mocs(DynamicState),
                             0, mocs(IndirectObjects), 0, mocs(Instructions), 0, 0, 0, 0, 0,
                             mocs(Bindless), 0, 0, mocs(Bindless), 0, 0));
  }
}

TEST(PipelineSwitch, PendingFlushesFollowTheCurrentKind) {
  Recording recording;
  CommandList& list = recording.Driver();
  list.Coherency.Merge(Kind::Graphics, FlushPreset::DepthStall);
  // The stall merged for graphics isn't written on leaving it. It moves on to blit, where
  // EnsurePipelineState writes it as a single control.
  EXPECT_EQ(Transition(list, Kind::Blit), BlitUrb + NoReplication);
  EXPECT_FALSE(list.Coherency.Pending(Kind::Graphics).IsDue());
  EXPECT_EQ(WrittenBy(list.Batch(), [&] { list.EnsurePipelineState(); }).Commands(),
            Commands{PipeControlDwords(0x2000)});
}

// The numbers of the MI_SET_APPID commands, with -1 for each end of a run.
std::vector<int> RunsOf(const sim::Trace& trace) {
  std::vector<int> runs;
  for (const sim::TracedCommand& command : trace.Only<hw::SetAppId, hw::BatchBufferEnd>()) {
    runs.push_back(command.Is<hw::SetAppId>() ? command.As<hw::SetAppId>().Get(hw::SetAppId::Id)
                                              : -1);
  }
  return runs;
}

TEST(Segments, RunInTheOrderOfTheirRecordingInOneRunForEachEngineClass) {
  Recording recording;
  CommandList& list = recording.Driver();
  list.Batch(Kind::Blit).Emit<hw::SetAppId>(20);  // Waits for its kind.
  uint32_t number = 0;
  for (const Kind kind : {Kind::Compute, Kind::Graphics, Kind::MetaCommand, Kind::CopyEngine,
                          Kind::Blit, Kind::Graphics}) {
    list.SelectPipeline(kind);
    list.Emit<hw::SetAppId>(++number);
  }
  list.Batch(Kind::Compute).Emit<hw::SetAppId>(99);  // Its kind never comes again.
  // The history ends up with seven entries, the segment the list starts in and one for each
  // select, so index 2 is the first graphics select, with number 2. The mark must outlast Finish.
  list.History()[2].FlushesAtEnd = true;
  recording.Finish();

  // Leaving for the copy engine and coming back each end a run. The 20 recorded early comes before
  // 5 in the blit segment, and 99 is missing because compute isn't selected after it.
  EXPECT_THAT(RunsOf(WalkList(recording.List)),
              testing::ElementsAre(1, 2, 3, -1, 4, -1, 20, 5, 6, -1));
  std::vector<bool> flushes;
  for (const Segment& segment : list.History()) flushes.push_back(segment.FlushesAtEnd);
  EXPECT_THAT(flushes, testing::ElementsAre(true, false, true, false, false, false, false));
}

TEST(Segments, EmptyOnesEndInASlotHoweverManyThereAre) {
  constexpr size_t Visits = 1500;  // Their slots alone fill more than a chunk.
  Recording recording;
  for (size_t i = 0; i < Visits; ++i) {
    recording.Driver().SelectPipeline(Kind::CopyEngine);
    recording.Driver().SelectPipeline(Kind::Graphics);
  }
  recording.Finish();
  // Each visit changes the engine twice and so ends two runs, 2 * 1500 = 3000, and the end of the
  // last run makes 3001.
  EXPECT_EQ(WalkList(recording.List).Count<hw::BatchBufferEnd>(), 2 * Visits + 1);
  const auto slot = LoadUnaligned<std::array<uint32_t, 3>>(
      recording.Driver().History().back().SlotPosition().Cpu);
  EXPECT_THAT(slot, testing::ElementsAre(0x05000000, 0, 0));
}

}  // namespace
}  // namespace TORVA::test
