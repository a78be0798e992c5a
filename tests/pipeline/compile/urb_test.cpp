/*
 * Checks how the URB is divided among the four stages that use it, first on PartitionUrb directly
 * and then through pipelines made for adapters with other settings. The direct tests compare exact
 * chunk counts for chosen demands and sweep many sizes for overlap and overrun. The last test
 * makes the adapter's numbers unusable and expects creation to fail with an error.
 */
#include <gmock/gmock.h>

#include "pipeline/compile/urb_partition.h"
#include "pipeline/urb_sizing.h"
#include "tests/support/pipelines.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

TEST(UrbPartition, SharesSpareChunksByStageAndPassesOnWhatAMaximumLeaves) {
  const auto chunks = [](uint32_t available, const UrbDemand& demand) {
    std::vector<uint32_t> counts;
    // The first 64 KiB are not available to the stages, and a chunk is 8 KiB, so this size leaves
    // exactly the wanted number of chunks.
    for (const UrbRegion& region : PartitionUrb({64 + 8 * available}, demand)) {
      counts.push_back(region.Chunks);
    }
    return counts;
  };
  // Each stage's minimum is one chunk, and ten are spare.
  EXPECT_THAT(chunks(12, {{2, 0, 0, 2}, false, true}), ElementsAre(3, 0, 0, 9));
  // Beyond one chunk each, the ten spare ones are shared 2, 3 and 5.
  EXPECT_THAT(chunks(13, {{2, 2, 2, 0}, true, false}), ElementsAre(3, 4, 6, 0));
  EXPECT_THAT(chunks(14, {{2, 2, 2, 2}, true, true}), ElementsAre(2, 4, 3, 5));
  // The last stage stops at 13 chunks and the first takes the rest: 35 + 13 = 48.
  EXPECT_THAT(chunks(48, {{2, 0, 0, 0}, false, true}), ElementsAre(35, 0, 0, 13));
  // Alone, the first stage stops at 28 and the other chunks stay unused.
  EXPECT_THAT(chunks(100, {{0, 0, 0, 0}, false, false}), ElementsAre(28, 0, 0, 0));
}

TEST(UrbPartition, RegionsNeverOverlapOrLeaveTheUrb) {
  constexpr uint32_t sizes[] = {0, 1, 3, 8, 9, 33, 200};
  size_t refused = 0, accepted = 0;
  for (uint32_t kib : {0u, 56u, 64u, 72u, 128u, 448u, 1536u}) {
    for (uint32_t pick = 0; pick < 7 * 7 * 7 * 7; ++pick) {
      // The digits of pick in base 7 choose the four sizes. For example, 50 is 1 + 0 * 7 + 1 * 49
      // and gives {1, 0, 1, 0}.
      const PerUrbStage<uint32_t> entries{sizes[pick % 7], sizes[pick / 7 % 7],
                                          sizes[pick / 49 % 7], sizes[pick / 343]};
      PerUrbStage<UrbRegion> regions;
      const HRESULT result = Guard([&] {
        regions = PartitionUrb({kib}, {entries, entries[1] || entries[2], entries[3] != 0});
      });
      ++(result == S_OK ? accepted : refused);
      if (result == E_FAIL) continue;
      // Regions may begin only behind the first 64 KiB, and each at or after the end of the one
      // before, even if that stage has no entries.
      uint64_t end = 0x10000;
      for (uint32_t stage = 0; stage < UrbStageCount; ++stage) {
        const UrbRegion& region = regions[stage];
        ASSERT_GE(region.StartChunk * 0x2000u, end) << kib << ' ' << pick;
        ASSERT_TRUE(entries[stage] == 0 || region.EntryCount != 0) << kib << ' ' << pick;
        // Entries of up to 8 units must come in multiples of eight.
        ASSERT_TRUE(region.EntrySize > 8 || region.EntryCount % 8 == 0) << kib << ' ' << pick;
        // Entry sizes count units of 64 bytes.
        end = region.StartChunk * 0x2000u + region.EntryCount * region.EntrySize * 64;
      }
      ASSERT_LE(end, kib * 1024) << kib << ' ' << pick;
    }
  }
  // Both outcomes must be frequent among the 7 * 2401 = 16807 combinations, or the checks above
  // would prove little.
  EXPECT_GT(accepted, 5000u);
  EXPECT_GT(refused, 5000u);
}

TEST(UrbSizing, EachAdapterGetsItsOwnPartition) {
  const auto vertexEntries = [](AdapterInfo info) {
    PipelineBench bench({.Info = info});
    return GraphicsOf(bench.Graphics()).Stages.Urb[0].Get(hw::UrbAlloc::EntryCount);
  };
  EXPECT_EQ(vertexEntries(sim::DefaultAdapterInfo()), 3072u);
  EXPECT_EQ(vertexEntries(InfoWith([](AdapterInfo& info) { info.Urb.BankCount = 4; })), 1280u);
  EXPECT_EQ(ThreadSpace(InfoWith([](AdapterInfo& info) { info.ProductFamily = 1210; })), 88u);
}

TEST(UrbSizing, AZeroDivisorOrATinyUrbFailsTheCreation) {
  // Compute has a column of its own, because a URB with one bank is too small for graphics but
  // still serves compute.
  const struct {
    void (*Change)(AdapterInfo&);
    HRESULT Compute;
  } cases[] = {
      {[](AdapterInfo& info) { info.Urb.WayGranularity = 0; }, E_FAIL},
      {[](AdapterInfo& info) { info.ProductFamily = 1210, info.Urb.WayBytes = 1000; }, E_FAIL},
      {[](AdapterInfo& info) { info.Topology.UnitCount = 0, info.Features.ComputeEngine = true; },
       E_FAIL},
      {[](AdapterInfo& info) { info.Urb.BankCount = 1; }, S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    PipelineBench bench;
    // The adapter is changed after the device exists, so the error arises while the pipeline is
    // created.
    c.Change(bench.Device.Adapter.Driver().Info);
    EXPECT_EQ(Guard([&] { bench.Graphics(); }), E_FAIL);
    EXPECT_EQ(Guard([&] { bench.Graphics(MeshStages()); }), E_FAIL);
    EXPECT_EQ(Guard([&] { bench.Compute(); }), c.Compute);
    // The entry count for blits depends on the same numbers and must fail in the same cases as
    // compute.
    EXPECT_EQ(Guard([&] { BlitUrbEntryCount(bench.Device.Driver().Info()); }), c.Compute);
  }
}

}  // namespace
}  // namespace TORVA::test
