// CopyTiles: a region of 64 KiB tiles of a tiled resource, to or from a buffer in which the tiles
// lie back to back from an offset.

#include "blit/kernels/tile_copier.h"
#include "blit/tiles/tile_draws.h"
#include "blit/tiles/tile_walk.h"

namespace TORVA {

void CommandList::CopyTiles(const Resource* tiled, const TiledResourceCoordinate& start,
                            const TileRegionSize& size, const Resource* buffer,
                            uint64_t bufferOffset, TileCopyFlags flags) {
  ++Work.Copies;
  FlushBarrierBatch();
  if (!tiled || !buffer) return;
  // Without a direction there is nothing to copy, and without a shape no tile to walk.
  Require(HasAny(flags, TileCopyFlags::LinearBufferToSwizzledTiledResource |
                            TileCopyFlags::SwizzledTiledResourceToLinearBuffer));
  const std::optional<TileShape> shape = StandardTileShape(*tiled);
  Require(shape.has_value());
  // A region that leaves either resource would be copied to and from memory beyond it.
  uint64_t tiles = 0;
  for (TileWalker region(*tiled, *shape, start, size); region.Next(); ++tiles)
    Require(region.InResource());
  Require(bufferOffset <= buffer->Desc.Width &&
          tiles <= (buffer->Desc.Width - bufferOffset) / TileSize);
  const bool toTiled = HasAny(flags, TileCopyFlags::LinearBufferToSwizzledTiledResource);

  if (IsComputeByDefault() && buffer->Desc.IsBuffer() && !tiled->Desc.IsMultisampled()) {
    CopyTilesOnComputeList(*this, *tiled, *shape, start, size, *buffer, bufferOffset, toTiled);
    Restore.Mask |= RestoreMask::AllButDepthStencil;
    return;
  }
  SelectPipeline(PipelineKind::Blit);
  DrawTileCopy(*this, *tiled, *shape, start, size, *buffer, bufferOffset, toTiled);
}

}  // namespace TORVA
