// The arithmetic of the layout library: from a creation record to pitches, sizes and tile counts.

#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/layout_library.h"
#include "sim/layout/formats.h"
#include "sim/layout/geometry.h"

namespace TORVA::sim::layout {

struct Extent {
  uint32_t Width = 1;
  uint32_t Height = 1;
  uint32_t Depth = 1;
};

struct AuxiliaryPart {
  uint64_t Offset = 0;
  uint64_t Size = 0;
  uint32_t Pitch = 0;
  uint32_t QPitch = 0;
};

// A 64 KiB tile is a stretch of the surface's bytes, not a rectangle of its texels. Each array
// slice has the tiles of mip level 0, numbered row by row, and then a tail with all other levels.
struct TileCounts {
  Extent FirstMip;
  uint32_t BeforeTail = 0;  // 0 when even level 0 is smaller than a tile.
  uint32_t PerArraySlice = 0;
};

struct Shape {
  RlmTileKind Tiling = RlmTileKind::Linear;
  RlmStandardTiling StandardTiling = RlmStandardTiling::None;
  SurfaceGeometry Rows;
  uint32_t Alignment = 0;
  uint64_t MainSize = 0;
  uint64_t TrailingSize = 0;  // The unified auxiliary parts, and padding.
  std::array<AuxiliaryPart, 8> Auxiliary{};
  TileCounts Tiles;

  const AuxiliaryPart& Part(RlmSurfaceKind kind) const { return Auxiliary.at(ToUnderlying(kind)); }
  AuxiliaryPart& Part(RlmSurfaceKind kind) { return Auxiliary.at(ToUnderlying(kind)); }
};

// Nothing for a record that describes no surface that the hardware could address.
std::optional<Shape> ComputeShape(const RlmCreateRecord& record);

// The full record that the library derives from a light one and its extensions.
RlmCreateRecord ExpandLightRecord(const RlmLightRecord& light);

// From the start of the surface. Planes count from 1, and 0 is the first too.
uint64_t SubresourceOffset(const RlmCreateRecord& record, const Shape& shape, uint32_t mip,
                           uint32_t slice, uint32_t plane);

// The elements in one 64 KiB tile.
Extent TileExtentOf(const RlmCreateRecord& record);

}  // namespace TORVA::sim::layout
