// Turns a tiling plan into lists of rectangles, in the order in which they are to be processed, and
// keeps the lists of surfaces that recur. The cache has no lock: its owner serializes its use.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "hw/tiling_plan.h"

namespace TORVA::hw {

// The right and bottom edges are inclusive. Starts empty.
struct TileRect {
  uint32_t X0 = UINT32_MAX;
  uint32_t Y0 = UINT32_MAX;
  uint32_t X1 = 0;
  uint32_t Y1 = 0;
  uint32_t Index = UINT32_MAX;  // of the tile in the coarse list

  bool IsEmpty() const { return X0 > X1 || Y0 > Y1; }
  bool operator==(const TileRect&) const = default;
};
static_assert(sizeof(TileRect) == 20);

// Row-major and column-major walks list a tile that lies outside the surface; the curves skip it.
enum class TileWalk : uint32_t { RowMajor, ColumnMajor, ZOrder, Hilbert };

enum class TileOrdering : uint32_t { Forward, FromCenter, Reversed };

struct TileOrder {
  TileWalk Walk = TileWalk::RowMajor;
  TileOrdering Ordering = TileOrdering::Forward;
  uint32_t StartIndex = 0;  // the walk begins this many tiles further on, and wraps round
};

// A plan with its rectangles: those of the core, then those of the border.
struct TileLists {
  TileLists(const TilingPlan& plan, const TileOrder& order);

  TilingPlan Plan;
  TileOrder Order;
  std::vector<TileRect> Coarse;
  std::vector<TileRect> Fine;  // the sub-tiles of each coarse tile in turn
};

class TilingCache {
 public:
  struct Settings {
    uint32_t Budget = 0;
    uint32_t TileLimit = 0;
    TargetReduction Reduction = TargetReduction::None;
    TileMerging Merging = TileMerging::None;
    TileOrder Order;
  };

  explicit TilingCache(const Settings& settings) : m_settings(settings) {}

  // The result lives as long as the cache.
  const TileLists& Lookup(uint16_t width, uint16_t height, uint32_t target);

 private:
  std::unordered_map<uint64_t, TileLists> m_lists;
  Settings m_settings;
};

// Describes the memory of n tiles: an index of two words a tile, and data of one or three.
struct TileMemoryDescriptor {
  std::array<uint32_t, 4> Header{0x08000000, 0, 0x10000000, 0};
  uint64_t IndexBytes = 0;
  uint64_t DataBytes = 0;

  static constexpr TileMemoryDescriptor Narrow(uint64_t n) {
    return {.IndexBytes = 8 * n + 4, .DataBytes = 4 * n};
  }
  static constexpr TileMemoryDescriptor Wide(uint64_t n) {
    return {.IndexBytes = 8 * n + 4, .DataBytes = 12 * n};
  }
};
static_assert(sizeof(TileMemoryDescriptor) == 32);

}  // namespace TORVA::hw
