// How the DDI names the 64 KiB tiles of a reserved resource.

#pragma once

#include <cstdint>

#include "base/bits.h"
#include "base/flags.h"

namespace TORVA {

inline constexpr uint32_t TileSize = 64 * KiB;

struct TiledResourceCoordinate {
  uint32_t X;
  uint32_t Y;
  uint32_t Z;
  uint32_t Subresource;
};

struct TileRegionSize {
  uint32_t NumTiles;
  uint32_t UseBox;
  uint32_t Width;
  uint16_t Height;
  uint16_t Depth;
};
static_assert(sizeof(TileRegionSize) == 16);

// The direction of a tile copy. One of the two is expected; the first wins when both are given.
enum class TileCopyFlags : uint32_t {
  None = 0,
  NoHazard = 1,
  LinearBufferToSwizzledTiledResource = 2,
  SwizzledTiledResourceToLinearBuffer = 4,
};
TORVA_FLAG_OPERATORS(TileCopyFlags);

enum class TileRangeKind : uint32_t { Mapped = 0, Null = 1, Skip = 2, ReuseSingleTile = 4 };

}  // namespace TORVA
