// Tile copies on compute lists: one dispatch for each tile, in which each group moves one element
// between the tiled resource's view and the buffer's.

#pragma once

#include <cstdint>

#include "blit/tiles/tile_walk.h"
#include "commandlist/command_list.h"

namespace TORVA {

// The kernel of a tiled resource, by its dimension and its element size.
uint32_t TileCopyKernelKey(const Resource& tiled);

void CopyTilesOnComputeList(CommandList& list, const Resource& tiled, const TileShape& shape,
                            const TiledResourceCoordinate& start, const TileRegionSize& size,
                            const Resource& buffer, uint64_t bufferOffset, bool toTiled);

}  // namespace TORVA
