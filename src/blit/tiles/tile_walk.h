// The 64 KiB tiles of a tiled resource as a copy walks them: their standard shape, and the order in
// which a region visits them. Tiles lie back to back in the buffer of a copy, each in the order of
// its texels, a row at a time and a slice at a time.

#pragma once

#include <cstdint>
#include <optional>

#include "platform/ddi/tiles.h"
#include "resource/resource.h"

namespace TORVA {

// In texels; a buffer's in bytes.
struct TileShape {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t Depth = 0;
};

// None for a resource whose tiles have no standard shape.
std::optional<TileShape> StandardTileShape(const Resource& resource);

// The tiles of a region: a box of them in one subresource, or a run of them that goes on into the
// next subresources.
class TileWalker {
 public:
  TileWalker(const Resource& resource, const TileShape& shape, const TiledResourceCoordinate& start,
             const TileRegionSize& size);

  // The first call stays on the first tile. False once the region is done; a box with an empty
  // extent has no tiles.
  bool Next();

  uint32_t X() const { return m_x; }
  uint32_t Y() const { return m_y; }
  uint32_t Z() const { return m_z; }
  uint32_t Subresource() const { return m_subresource; }
  uint32_t Mip() const { return m_subresource % m_mips; }
  uint32_t ArraySlice() const { return m_subresource / m_mips; }
  // The tiles before this one in the region.
  uint32_t Index() const { return m_visited - 1; }
  // Whether the last Next went on into another subresource.
  bool EnteredSubresource() const { return m_entered; }
  // Whether the current tile is one of the resource's.
  bool InResource() const;

 private:
  void CountTiles();

  const Resource& m_resource;
  const TileShape m_shape;
  const TiledResourceCoordinate m_start;
  const TileRegionSize m_size;
  const uint32_t m_mips;
  uint32_t m_x, m_y, m_z, m_subresource;
  uint32_t m_visited = 0;
  bool m_entered = false;
  uint32_t m_tilesPerRow = 1, m_rows = 1, m_slices = 1;
};

}  // namespace TORVA
