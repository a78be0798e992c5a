// Plans how a surface is cut into tiles, each within a cost budget and together within a limit on
// their number. The surface is measured in blocks of 16 x 16 pixels, each of which costs `Target`.
//
// A search first finds the grid with the fewest tiles for the budget. If that grid has too many
// tiles they are merged, and the tile that the search found remains as the "step": the size of the
// sub-tiles that make up the fine grid.
#pragma once

#include <cstdint>

namespace TORVA::hw {

// How far the search may lower the target before tiles are merged.
enum class TargetReduction : uint32_t { None, Tenth, Quarter, Half };

enum class TileMerging : uint32_t {
  None,
  Halve,      // halve the counts across and down in turn
  Decrement,  // lower them by one in turn
  // Keep a core of small tiles in a ring of large ones, as thick as need be. When no ring leaves
  // both a core and few enough tiles, merge as Decrement does.
  Border,
};

struct TilingRequest {
  uint32_t Budget = 0;  // in sixteenths of the plan's
  uint32_t TileLimit = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t Target = 0;
  TargetReduction Reduction = TargetReduction::None;
  TileMerging Merging = TileMerging::None;
};

// One direction of a grid, in pixels.
struct TileAxis {
  uint32_t Count = 0;
  uint32_t Size = 0;
  uint32_t Origin = 0;
  uint32_t SubCount = 1;  // the sub-tiles in one tile
  uint32_t SubSize = 0;

  bool operator==(const TileAxis&) const = default;
};

struct TileGrid {
  TileAxis X;
  TileAxis Y;

  bool HasSubTiles() const { return X.SubCount > 1 || Y.SubCount > 1; }
};

struct TilingPlan {
  uint32_t Budget = 0;
  uint32_t TileLimit = 0;
  uint32_t Target = 0;  // as lowered by the search
  uint32_t TargetFloor = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  TileGrid Core;
  // Only its outermost tiles exist. Its last column and row begin where the core ends, and cut
  // short the ones before them.
  TileGrid Border;

  uint32_t CoreCount() const { return Core.X.Count * Core.Y.Count; }
  uint32_t BorderCount() const {
    return Border.X.Count == 0 ? 0 : 2 * (Border.X.Count + Border.Y.Count) - 4;
  }
};

// Of two grids with as many tiles, the search prefers the one with squarer tiles.
TilingPlan PlanTiling(const TilingRequest& request);

}  // namespace TORVA::hw
