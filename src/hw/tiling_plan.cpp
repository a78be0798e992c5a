/*
 * Plans the tile grid of a surface from its size, a cost budget and a tile limit. A search over
 * column counts sets the core grid, and is repeated with a lower target while the grid is over the
 * limit and the reduction allows it. If the grid is still too large, the chosen merging enlarges
 * the tiles and keeps the searched size as the step for sub-tiles. Merging cannot get below one
 * tile, so limits under 2 are answered before it with a single tile.
 */
#include "hw/tiling_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/bits.h"

namespace TORVA::hw {
namespace {

constexpr uint32_t TilingBlockSize = 16;
constexpr uint32_t TilingBudgetMask = 0x3FFFFF0;

uint32_t TargetFloor(uint64_t target, TargetReduction reduction) {
  switch (reduction) {
    case TargetReduction::Half: return Low32(DivideRoundingUp(target, 2));
    case TargetReduction::Quarter: return Low32(DivideRoundingUp(3 * target, 4));
    case TargetReduction::Tenth: return Low32(DivideRoundingUp(9 * target, 10));
    default: return 0;
  }
}

// About 5%.
uint32_t TargetStep(uint64_t target) { return Low32(DivideRoundingUp(target + 19, 20)); }

TileAxis PlainAxis(uint32_t count, uint32_t size) {
  return {.Count = count, .Size = size, .SubSize = size};
}

// Tries the column counts whose tiles are between one and two times as wide as a square tile of
// half the budget.
TileGrid SearchGrid(const TilingPlan& plan) {
  const uint32_t blocksAcross = std::max(DivideRoundingUp(plan.Width, TilingBlockSize), 1u);
  const uint32_t blocksDown = std::max(DivideRoundingUp(plan.Height, TilingBlockSize), 1u);
  const uint32_t target = std::max(plan.Target, 1u);
  const float across = static_cast<float>(blocksAcross);
  const float side = std::sqrt(static_cast<float>(plan.Budget) * 0.5f / static_cast<float>(target));
  const auto columnsWithin = [across](float columns) {
    // A budget of 0 makes the side 0 and the quotients infinite; clamping before the cast keeps
    // them within the integer's range.
    return static_cast<uint32_t>(std::clamp(columns, 1.0f, across));
  };
  const uint32_t first = columnsWithin(std::ceil(across / (2 * side)));
  const uint32_t last = std::max(columnsWithin(std::floor(across / side)), first);

  TileGrid best;
  std::pair bestScore{std::numeric_limits<uint64_t>::max(), 0u};
  for (uint32_t columns = first; columns <= last; ++columns) {
    // 120 x 68 blocks with a budget of 1024 and a target of 2 give a side of 16 and 4 to 7 columns
    // to try. Four columns are 30 blocks wide, leave room for 1024 / 60 = 17 blocks down and so
    // make 4 x 4 tiles, the fewest of the four candidates.
    const uint32_t width = DivideRoundingUp(blocksAcross, columns);
    const uint32_t rowsInBudget = std::max(Low32(plan.Budget / (uint64_t{width} * target)), 1u);
    const uint32_t rows = DivideRoundingUp(blocksDown, rowsInBudget);
    const uint32_t height = DivideRoundingUp(blocksDown, rows);
    const std::pair score{uint64_t{columns} * rows,
                          std::max(width, height) - std::min(width, height)};
    if (score < bestScore) {
      bestScore = score;
      best = {PlainAxis(columns, width * TilingBlockSize),
              PlainAxis(rows, height * TilingBlockSize)};
    }
  }
  return best;
}

void SearchWithinLimit(TilingPlan& plan, TargetReduction reduction) {
  plan.Core = SearchGrid(plan);
  // The target stays above its floor: from 100 with a floor of 90, one step of 6 leads to 94, and
  // a second is refused because 94 is not above 96.
  while (reduction != TargetReduction::None && plan.CoreCount() > plan.TileLimit &&
         plan.Target > plan.TargetFloor + TargetStep(plan.Target)) {
    plan.Target -= TargetStep(plan.Target);
    plan.Core = SearchGrid(plan);
  }
}

// Cuts a tile into equal sub-tiles of at most one step.
void Subdivide(TileAxis& axis, uint32_t step) {
  axis.SubCount = DivideRoundingUp(axis.Size, step);
  axis.SubSize = DivideRoundingUp(axis.Size, axis.SubCount);
}

void MergeByHalving(TilingPlan& plan) {
  for (bool across = true; plan.CoreCount() > plan.TileLimit; across = !across) {
    TileAxis& axis = across ? plan.Core.X : plan.Core.Y;
    axis.Count = DivideRoundingUp(axis.Count, 2);
    axis.Size *= 2;
    // SubSize stays as the search left it, so the count has to keep pace with Size.
    axis.SubCount *= 2;
  }
}

void MergeByDecrementing(TilingPlan& plan) {
  const TileGrid steps = plan.Core;
  for (bool turn = true; plan.CoreCount() > plan.TileLimit; turn = !turn) {
    // A count of 1 cannot go down, so the other one takes its turn.
    const bool across = turn ? plan.Core.X.Count > 1 : plan.Core.Y.Count == 1;
    TileAxis& axis = across ? plan.Core.X : plan.Core.Y;
    const TileAxis& step = across ? steps.X : steps.Y;
    // The size derives from the full extent in steps, not from the last merged size, so roundings
    // do not add up. Four steps of 48 merged into three tiles give 194 / 3, rounded up to 65, and
    // then two sub-tiles of 33.
    axis.Size = DivideRoundingUp(axis.Count + step.Size * step.Count - 2, axis.Count - 1);
    --axis.Count;
    Subdivide(axis, step.Size);
  }
}

// Gives `thickness` steps at either end of an axis to the border.
void SplitOffBorder(const TileAxis& step, uint32_t thickness, TileAxis& core, TileAxis& border) {
  // Would wrap unless the thickness is less than half the count, which the caller's loop ensures.
  core.Count = step.Count - 2 * thickness;
  core.Origin = thickness * step.Size;
  border = PlainAxis(DivideRoundingUp(step.Count, thickness), thickness * step.Size);
  Subdivide(border, step.Size);
}

void MergeIntoBorder(TilingPlan& plan) {
  const TileGrid steps = plan.Core;
  TilingPlan ringed = plan;
  // A ring one step thick leaves as many tiles as before, so gains start at 2: 10 x 10 steps go
  // from 100 tiles to 36 in the core and 16 in the ring. The plan itself stays as searched until a
  // ring fits, because the fallback starts from it.
  for (uint32_t thickness = 1; 2 * thickness < std::min(steps.X.Count, steps.Y.Count);
       ++thickness) {
    SplitOffBorder(steps.X, thickness, ringed.Core.X, ringed.Border.X);
    SplitOffBorder(steps.Y, thickness, ringed.Core.Y, ringed.Border.Y);
    if (ringed.CoreCount() + ringed.BorderCount() <= plan.TileLimit) {
      plan = ringed;
      return;
    }
  }
  MergeByDecrementing(plan);
}

}  // namespace

TilingPlan PlanTiling(const TilingRequest& request) {
  TilingPlan plan{.Budget = request.Budget << 4 & TilingBudgetMask,
                  .TileLimit = request.TileLimit,
                  .Target = request.Target,
                  .Width = request.Width,
                  .Height = request.Height};
  if (plan.TileLimit < 2) {
    plan.Core = {PlainAxis(1, plan.Width), PlainAxis(1, plan.Height)};
    return plan;
  }
  plan.TargetFloor = TargetFloor(plan.Target, request.Reduction);
  SearchWithinLimit(plan, request.Reduction);
  if (plan.CoreCount() <= plan.TileLimit) return plan;

  switch (request.Merging) {
    // Here the plan keeps more tiles than the limit.
    case TileMerging::None: break;
    case TileMerging::Halve: MergeByHalving(plan); break;
    case TileMerging::Decrement: MergeByDecrementing(plan); break;
    case TileMerging::Border: MergeIntoBorder(plan); break;
  }
  return plan;
}

}  // namespace TORVA::hw
