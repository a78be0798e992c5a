/*
 * Finds the standard tile shape of a resource and steps through the tiles of a region.
 * StandardTileShape picks a shape by dimension, element size and sample count, and a TileWalker
 * uses such a shape to count the tiles in a row, a column and the depth of the current mip level.
 * Next then moves the position, either inside a box or along a run that can go on into later
 * subresources, where the tiles are counted anew. Next does not refuse positions outside the
 * resource; InResource tells them apart.
 */
#include "blit/tiles/tile_walk.h"

#include <algorithm>

#include "base/bits.h"
#include "hw/formats.h"

namespace TORVA {
namespace {

// Texels of 64 KiB, by the log2 of the element's bytes: 1, 2, 4, 8 and 16.
constexpr TileShape Flat[] = {
    {256, 256, 1}, {256, 128, 1}, {128, 128, 1}, {128, 64, 1}, {64, 64, 1}};
// Indexed like Flat, and each entry also fills 64 KiB: at 4 bytes an element, 32 x 32 x 16 is
// 16384 texels, or 65536 bytes.
constexpr TileShape Volume[] = {
    {64, 32, 32}, {32, 32, 32}, {32, 32, 16}, {32, 16, 16}, {16, 16, 16}};

std::optional<uint32_t> SizeClass(uint32_t bits) {
  switch (bits) {
    case 8: return 0;
    case 16: return 1;
    case 32: return 2;
    case 64: return 3;
    case 128: return 4;
    default: return std::nullopt;
  }
}

// Blocks of 8 bytes take the tile of 8-byte elements, in blocks; those of 16, that of 16.
std::optional<TileShape> BlockShape(const hw::FormatDesc& format, bool volume) {
  using enum Format;
  const Format family = format.TypelessFormat;
  const bool narrow = family == Bc1Typeless || family == Bc4Typeless;
  const bool wide = family == Bc2Typeless || family == Bc3Typeless || family == Bc5Typeless ||
                    family == Bc6hTypeless || family == Bc7Typeless;
  if (!narrow && !wide) return std::nullopt;
  // These sizes are in texels, with 4 x 4 of them to a block: 128 x 64 x 16 is 32 x 16 x 16 blocks
  // of 8 bytes, which is 64 KiB.
  if (volume) return narrow ? TileShape{128, 64, 16} : TileShape{64, 64, 16};
  return narrow ? TileShape{512, 256, 1} : TileShape{256, 256, 1};
}

}  // namespace

std::optional<TileShape> StandardTileShape(const Resource& resource) {
  const ResourceDescription& desc = resource.Desc;
  const hw::FormatDesc& format = hw::DescribeFormat(desc.Format);
  if (desc.IsBuffer()) return TileShape{TileSize, 1, 1};
  const std::optional<uint32_t> size = SizeClass(format.BitsPerElement);
  switch (desc.Dimension) {
    case ResourceDimension::Texture1D:
      if (!size || format.IsBlockCompressed()) return std::nullopt;
      // With 32-bit elements the class is 2, and 65536 >> 2 gives a row of 16384 texels.
      return TileShape{TileSize >> *size, 1, 1};
    case ResourceDimension::Texture3D:
      if (format.IsBlockCompressed()) return BlockShape(format, true);
      if (!size) return std::nullopt;
      return Volume[*size];
    case ResourceDimension::Texture2D: break;
    default: return std::nullopt;
  }
  std::optional<TileShape> shape = format.IsBlockCompressed() ? BlockShape(format, false)
                                   : size                     ? std::optional(Flat[*size])
                                                              : std::nullopt;
  // The samples share the 64 KiB, so each doubling of their count halves one side, width first. A
  // 32-bit format goes from 128 x 128 to 64 x 128 with two samples and to 32 x 64 with eight.
  if (!shape || desc.SampleCount <= 1) return shape;
  if (size == 4) return std::nullopt;
  switch (desc.SampleCount) {
    case 2: return TileShape{shape->Width / 2, shape->Height, 1};
    case 4: return TileShape{shape->Width / 2, shape->Height / 2, 1};
    case 8: return TileShape{shape->Width / 4, shape->Height / 2, 1};
    case 16: return TileShape{shape->Width / 4, shape->Height / 4, 1};
    default: return std::nullopt;
  }
}

TileWalker::TileWalker(const Resource& resource, const TileShape& shape,
                       const TiledResourceCoordinate& start, const TileRegionSize& size)
    : m_resource(resource),
      m_shape(shape),
      m_start(start),
      m_size(size),
      m_mips(std::max<uint32_t>(resource.Desc.MipLevels, 1)),
      m_x(start.X),
      m_y(start.Y),
      m_z(start.Z),
      m_subresource(start.Subresource) {
  CountTiles();
}

void TileWalker::CountTiles() {
  const RlmLayout& layout = *m_resource.Main.LayoutResource;
  const auto tiles = [](uint32_t texels, uint32_t tile) {
    return DivideRoundingUp(std::max(texels, 1u), tile);
  };
  // Mip wraps at m_mips, so a run that has passed the last subresource still asks the layout for a
  // level below m_mips; InResource is what reports such a tile.
  const uint32_t mip = Mip();
  if (m_resource.Desc.IsBuffer()) {
    m_tilesPerRow = static_cast<uint32_t>(DivideRoundingUp<uint64_t>(layout.Width(), TileSize));
    m_rows = m_slices = 1;
    return;
  }
  m_tilesPerRow = tiles(layout.MipWidth(mip), m_shape.Width);
  m_rows = tiles(layout.MipHeight(mip), m_shape.Height);
  m_slices = m_resource.Desc.Is3D() ? tiles(layout.MipDepth(mip), m_shape.Depth) : 1;
}

bool TileWalker::InResource() const {
  const ResourceDescription& desc = m_resource.Desc;
  if (m_subresource >= m_mips * desc.ArraySize() || m_x >= m_tilesPerRow || m_y >= m_rows)
    return false;
  // A box through the slices of an array walks the array slices.
  return desc.Is3D() ? m_z < m_slices : ArraySlice() + m_z < desc.ArraySize();
}

bool TileWalker::Next() {
  m_entered = false;
  if (m_size.UseBox) {
    if (m_size.Width == 0 || m_size.Height == 0 || m_size.Depth == 0) return false;
    // The test of m_visited keeps the first call on the start tile. The end of a box is not
    // remembered, so callers must stop at the first false: another call would move on from there.
    if (m_visited != 0 && ++m_x == m_start.X + m_size.Width) {
      m_x = m_start.X;
      if (++m_y == m_start.Y + m_size.Height) {
        m_y = m_start.Y;
        if (++m_z == m_start.Z + m_size.Depth) return false;
      }
    }
    ++m_visited;
    return true;
  }
  if (m_visited == m_size.NumTiles) return false;
  // Only the first row begins at the start's X. With 4 tiles per row and a start at X 3, the
  // second tile is X 0 of the next row.
  if (m_visited != 0 && ++m_x == m_tilesPerRow) {
    m_x = 0;
    if (++m_y == m_rows) {
      m_y = 0;
      if (++m_z == m_slices) {
        m_z = 0;
        ++m_subresource;
        m_entered = true;
        CountTiles();
      }
    }
  }
  ++m_visited;
  return true;
}

}  // namespace TORVA
