// From cache work to PIPE_CONTROLs, and the small state writers beside them.

#include <gmock/gmock.h>

#include "base/bytes.h"
#include "commandlist/state_commands.h"
#include "tests/support/recording.h"

namespace TORVA::test {
namespace {

// The stall on its own; cases below that fold it into another flush carry the same bit, as
// 0x00101000 does.
const std::vector<uint32_t> CsStallDwords = PipeControlDwords(0x00100000);

// Builds work from plain bits, so that the table can try combinations that no preset offers.
constexpr FlushWork RawWork(uint32_t caches, uint32_t stalls, uint32_t extras = 0) {
  return {.Caches = Cache{caches}, .Stalls = Stall{stalls}, .Extras = FlushExtra{extras}};
}

TEST(Flush, WorkBecomesAtMostAFlushAStallAndAnInvalidation) {
  // A full case such as caches 0x42 with stall 0x10 gives a flush, a stall and an invalidation.
  // With caches 0xC2 and stall 0x400 the flush carries the stall itself, which leaves two
  // commands. Cache 0x1 without a stall, or extras alone, give none.
  const std::pair<FlushWork, Commands> cases[] = {
      {RawWork(0x1, 0x400), {CsStallDwords}},
      {RawWork(0x1, 0), {}},
      {RawWork(0, 0, 0xE), {}},
      {RawWork(0, 0x30), {PipeControlDwords(0x00002000)}},
      {RawWork(0, 0x10), {PipeControlDwords(0x00000002)}},
      {RawWork(0, 0x40), {PipeControlDwords(0)}},
      {RawWork(0x1, 0x400, 0x4), {PipeControlDwords(0x00110000)}},
      {RawWork(0x4, 0x10, 0xA), {PipeControlDwords(0x40002083)}},
      {RawWork(0x12, 0x10), {PipeControlDwords(0x10101000)}},
      {RawWork(0xC2, 0x400), {PipeControlDwords(0x00101000), PipeControlDwords(0x404)}},
      {RawWork(0x42, 0x10), {PipeControlDwords(0x1002), CsStallDwords, PipeControlDwords(0x400)}},
      {RawWork(0x42, 0x800), {PipeControlDwords(0x1000), CsStallDwords, PipeControlDwords(0x400)}},
      {RawWork(0x8, 0), {CsStallDwords, PipeControlDwords(0x10)}},
      {RawWork(0x8, 0x800), {PipeControlDwords(0x10)}},
      {RawWork(0x8, 0x810), {CsStallDwords, PipeControlDwords(0x10)}},
      {RawWork(0x1800, 0), {CsStallDwords, PipeControlDwords(0)}},
      {FlushPreset::FlushAndInvalidateAll,
       {PipeControlDwords(0x12103021, 0x7A000204), PipeControlDwords(0x2000041C, 0x7A000404)}},
  };
  Recording recording;
  ChunkList& batch = recording.Driver().Batch();
  for (const auto& test : cases) {
    // The cases share one batch, so only the commands added by this call are compared. The index
    // names the failing row.
    EXPECT_EQ(WrittenBy(batch, [&] { EmitPipelineFlush(batch, test.first); }).Commands(),
              test.second)
        << "case " << &test - cases;
  }
}

TEST(Flush, TheTimingDecidesWhatIsCombined) {
  constexpr FlushWork RenderTargets = RawWork(0x2, 0x10), Data = RawWork(0x20, 0x400);
  Recording recording;
  CommandList& list = recording.Driver();

  // Deferred work waits for a later request. It must pass over the isolated one and join the
  // third, whose 0x00100020 becomes 0x00101020.
  list.RequestFlush({.Tracked = RenderTargets, .Timing = FlushTiming::Deferred});
  // Isolated work is written alone, and therefore comes first although it was requested second.
  list.RequestFlush({.Tracked = Data, .Timing = FlushTiming::Isolated});
  // The second part must not be merged with the first, so it follows as its own 0x1002.
  list.RequestFlush({.Tracked = Data, .ThenTracked = RenderTargets});
  list.EnsurePipelineState();
  // No request follows to carry this work, so it is written by itself, still ahead of the no-op.
  list.RequestFlush({.Tracked = RenderTargets, .Timing = FlushTiming::Deferred});
  list.EnsurePipelineState();
  list.Emit<hw::Noop>();

  EXPECT_EQ(recording.Finish().Commands(), (Commands{PipeControlDwords(0x00100020),
                                                     PipeControlDwords(0x00101020),
                                                     PipeControlDwords(0x1002),
                                                     PipeControlDwords(0x1002),
                                                     {0}}));
}

TEST(Flush, ImmediateBarriersWriteTheFixedFormInstead) {
  // Both workarounds are on so that the stall and guard helpers called below have something to
  // write.
  Recording recording(WithImmediateBarriers({.Info = InfoWith([](AdapterInfo& info) {
                                               info.Workarounds.StallBeforeFlush = true;
                                               info.Workarounds.BracketInvalidations = true;
                                             })}));
  const uint64_t scratch = recording.Device.Driver().ConstantPage.ScratchAddress();
  // With immediate barriers a request without a writer of its own adds nothing; the four expected
  // commands all come from the next one.
  recording.Driver().RequestFlush({FlushPreset::FlushAll});
  recording.Driver().RequestFlush({FlushPreset::FlushAll, [](CommandList& list, ChunkList& batch) {
                                     // The guard is raised first and lowered last, because the
                                     // invalidation has to lie between the two register writes.
                                     // They differ in the lower half only, 0x4000 and then 0.
                                     SetInvalidationGuard(list, batch, true);
                                     WriteStallBeforeFlush(list, batch);
                                     CompletedPipeControl<hw::Pipe::DcFlush>(list, batch);
                                     SetInvalidationGuard(list, batch, false);
                                   }});
  EXPECT_EQ(recording.Finish().Commands(),
            (Commands{{0x11000001, 0x20D8, 0x40004000},
                      CsStallDwords,
                      {0x7A000004, 0x4020, Low32(scratch), High32(scratch), 0, 0},
                      {0x11000001, 0x20D8, 0x40000000}}));
}

TEST(StateWriters, TheD16RegisterIsWrittenBehindAStallInBothModes) {
  for (const DeviceSetup& setup : {DeviceSetup{}, WithImmediateBarriers()}) {
    Recording recording(setup);
    // The opening commands of a list write 0x02000000 to the same register; passing false gives
    // 0x02000200, and the recorded mode has to agree.
    recording.Driver().EmitStallingFlush(false);
    EXPECT_FALSE(recording.Driver().Targets.D16Mode);
    EXPECT_EQ(recording.Finish().Commands(),
              (Commands{CsStallDwords, {0x11000001, 0x7010, 0x02000200}}));
  }
}

TEST(StateWriters, PredicationComparesAQwordWithZero) {
  Recording recording;
  const AdapterInfo remapping{.Workarounds = {.RemapRegisters = true}};
  // The address is 4 bytes below a 4 GiB boundary, so the upper half of the qword lies at low
  // dword 0 with a carry into the high one. Bit 47 is set, so the high dword is sign-extended from
  // 0x8000 to 0xFFFF8000.
  EmitPredicationCommands(recording.Driver().Batch(), remapping, 0x8000'FFFF'FFFC,
                          hw::PredicateWhen::Different);
  EXPECT_EQ(recording.Finish().Commands(), (Commands{{0x14820002, 0x2400, 0xFFFFFFFC, 0xFFFF8000},
                                                     {0x14820002, 0x2404, 0, 0xFFFF8001},
                                                     {0x11020001, 0x2408, 0},
                                                     {0x11020001, 0x240C, 0},
                                                     {0x060000C2},
                                                     {0x15030001, 0x2418, 0x241C}}));
}

TEST(StateWriters, AShadingRateIsWrittenOnlyWhenItsEncodingChanges) {
  Recording recording;
  // Four rates give two writes. The default one matches what the list already has, and the last
  // two share the encoding 0x800, so only the first of them is written.
  for (const ShadingRate& rate : {ShadingRate{}, {2, 1.5f, 2, 4, 16.999f}, {0, 1, 2}, {0, 3, 4}}) {
    recording.Driver().WriteShadingRateState(rate);
  }

  const GpuAddress base = recording.Device.Adapter.Info().AddressRanges.DynamicState.Base;
  std::vector<uint64_t> entries;
  for (const auto& pointer : recording.Finish().All<hw::CpsPointers>()) {
    // The packet holds an offset from the dynamic state base, not a full address.
    entries.push_back(
        LoadUnaligned<uint64_t>(recording.Device.MemoryAt(base + pointer.Dwords[1], 8).data()));
  }
  EXPECT_THAT(entries, testing::ElementsAre(0x007F0200'010028C0, 0x800));
}

}  // namespace
}  // namespace TORVA::test
