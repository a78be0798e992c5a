/*
 * Checks how a surface is cut into tiles and in which order they are visited. PlanTiling makes a
 * plan from a budget, limit, size and target, TileLists turns the plan and an order into coarse
 * and fine rectangles, and TilingCache keeps finished lists. Helpers reduce the lists to short
 * texts or a yes or no for comparison with worked values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hw/tile_lists.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using namespace hw;

// The budget of exactly one block, so that a small surface is cut into its blocks.
TilingPlan BlockPlan(uint32_t width, uint32_t height, uint32_t limit = 1000,
                     TileMerging merging = TileMerging::None) {
  return PlanTiling({1, limit, width, height, 16, TargetReduction::None, merging});
}

// The column and row, in blocks, at which each tile begins.
std::string Corners(const std::vector<TileRect>& rects, size_t first = 0) {
  std::string text;
  for (size_t i = first; i < rects.size(); ++i) {
    text += (i == first ? "" : " ") + std::to_string(rects[i].X0 / 16) +
            std::to_string(rects[i].Y0 / 16);
  }
  return text;
}

// X1 and Y1 are inclusive. A rectangle past the edge fails before its pixels are counted, which
// keeps the index inside hits. A gap leaves a 0 and an overlap a 2, and either fails the final
// count.
bool CoversOnce(const std::vector<TileRect>& rects, uint32_t width, uint32_t height) {
  std::vector<uint8_t> hits(width * height);
  for (const TileRect& rect : rects) {
    if (rect.IsEmpty()) continue;
    if (rect.X1 >= width || rect.Y1 >= height) return false;
    for (uint32_t y = rect.Y0; y <= rect.Y1; ++y) {
      for (uint32_t x = rect.X0; x <= rect.X1; ++x) ++hits[y * width + x];
    }
  }
  return std::ranges::count(hits, 1) == std::ssize(hits);
}

TEST(Tiling, WalksInTheOrderAskedFor) {
  using enum TileWalk;
  using enum TileOrdering;
  // 48 x 33 pixels make 3 x 3 blocks. The offset counts from the ordering's own start and wraps
  // round the 9 tiles: 99 is 11 * 9 and moves nothing, Reversed with 1 begins at 12 instead of 22,
  // and FromCenter begins at tile 11, index 4 in RowMajor, so 5 more lead back to 00.
  const std::pair<TileOrder, const char*> cases[] = {
      {{RowMajor}, "00 10 20 01 11 21 02 12 22"},
      {{ColumnMajor}, "00 01 02 10 11 12 20 21 22"},
      {{ZOrder}, "00 10 01 11 20 21 02 12 22"},
      {{Hilbert}, "00 01 11 10 20 21 22 12 02"},
      {{RowMajor, Forward, 2}, "20 01 11 21 02 12 22 00 10"},
      {{RowMajor, Forward, 99}, "00 10 20 01 11 21 02 12 22"},
      {{ZOrder, FromCenter}, "11 20 21 02 12 22 00 10 01"},
      {{RowMajor, FromCenter, 5}, "00 10 20 01 11 21 02 12 22"},
      {{RowMajor, Reversed, 1}, "12 02 21 11 01 20 10 00 22"},
      {{TileWalk{4}}, ""},
  };
  for (const auto& [order, corners] : cases) {
    EXPECT_EQ(Corners(TileLists(BlockPlan(48, 33), order).Coarse), corners);
  }
}

TEST(Tiling, RingsTheCoreWithABorder) {
  // 6 x 6 tiles of 2 x 2 blocks.
  const TilingPlan plan = PlanTiling({4, 12, 192, 192, 16, {}, TileMerging::Border});
  // 36 tiles exceed the limit of 12, so four core tiles come first and eight larger border tiles
  // follow, walking the ring from the bottom right corner.
  EXPECT_EQ(Corners(TileLists(plan, {}).Coarse), "44 64 46 66 88 84 80 40 00 04 08 48");
  EXPECT_EQ(Corners(TileLists(plan, {.Ordering = TileOrdering::Reversed}).Coarse, 4),
            "00 40 80 84 88 48 08 04");
}

TEST(Tiling, CoversTheSurfaceOnceAndKeepsTheLimit) {
  // 170 x 105 is 11 x 7 blocks, 77 in all, so even the limit of 50 forces merging there.
  for (auto [width, height] : {std::pair{17u, 17u}, {16, 150}, {150, 1}, {170, 105}}) {
    for (TileMerging merging : {TileMerging::Halve, TileMerging::Decrement, TileMerging::Border}) {
      for (uint32_t limit : {1, 2, 7, 25, 50}) {
        for (uint32_t walk = 0; walk < 4; ++walk) {
          SCOPED_TRACE(testing::Message() << width << "x" << height << " merging " << int(merging)
                                          << " limit " << limit << " walk " << walk);
          const TileLists lists(BlockPlan(width, height, limit, merging), {TileWalk{walk}});
          ASSERT_LE(lists.Coarse.size(), limit);
          ASSERT_TRUE(CoversOnce(lists.Coarse, width, height));
          ASSERT_TRUE(CoversOnce(lists.Fine, width, height));
          for (const TileRect& part : lists.Fine) {
            const TileRect& tile = lists.Coarse.at(part.Index);
            ASSERT_TRUE(part.X0 >= tile.X0 && part.Y0 >= tile.Y0 && part.X1 <= tile.X1 &&
                        part.Y1 <= tile.Y1);
          }
        }
      }
    }
  }
}

TEST(Tiling, LowersTheTargetNoFurtherThanItsFloor) {
  // 8 x 8 blocks in four tiles need a target of 80 or less.
  const auto plan = [](TargetReduction reduction) {
    return PlanTiling({80, 4, 128, 128, 100, reduction});
  };
  // The expected values lie on steps of 6 down from 100: 94 is the last one not below 90, and 76
  // is the first one at or below the 80 that four tiles need.
  EXPECT_EQ(plan(TargetReduction::None).Target, 100u);
  EXPECT_EQ(plan(TargetReduction::Tenth).Target, 94u);
  EXPECT_GT(plan(TargetReduction::Tenth).CoreCount(), 4u);
  EXPECT_EQ(plan(TargetReduction::Half).Target, 76u);
  EXPECT_EQ(plan(TargetReduction::Half).Core.X, (TileAxis{2, 64, 0, 1, 64}));
  EXPECT_EQ(plan(TargetReduction::Half).CoreCount(), 4u);
}

TEST(Tiling, SurvivesZeroInputs) {
  EXPECT_TRUE(CoversOnce(TileLists(PlanTiling({0, 9, 40, 40, 0}), {}).Coarse, 40, 40));
  EXPECT_TRUE(TileLists(BlockPlan(0, 0), {TileWalk::ZOrder}).Coarse.empty());
}

TEST(Tiling, DescribesTheMemoryOfItsTiles) {
  EXPECT_EQ(WordsOf(TileMemoryDescriptor::Narrow(5)),
            (Words{0x08000000, 0, 0x10000000, 0, 44, 0, 20, 0}));
  // This argument carries into the high words: read low word first, the last pairs are 8 * 2^30 +
  // 4 and 12 * 2^30, which is 3 * 2^32.
  EXPECT_EQ(WordsOf(TileMemoryDescriptor::Wide(1 << 30)),
            (Words{0x08000000, 0, 0x10000000, 0, 4, 2, 0, 3}));
}

TEST(Tiling, CachesBySizeAndTarget) {
  TilingCache cache({.Budget = 1, .TileLimit = 100});
  const TileLists& lists = cache.Lookup(48, 16, 16);
  EXPECT_EQ(Corners(lists.Coarse), "00 10 20");
  EXPECT_EQ(Corners(cache.Lookup(16, 48, 16).Coarse), "00 01 02");
  EXPECT_EQ(Corners(cache.Lookup(48, 16, 1).Coarse), "00");
  // The same address must come back after two other lookups, so adding entries may not move or
  // replace earlier lists.
  EXPECT_EQ(&cache.Lookup(48, 16, 16), &lists);
}

}  // namespace
}  // namespace TORVA::test
