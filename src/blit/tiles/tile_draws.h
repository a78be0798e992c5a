// Tile copies drawn through the 3D pipeline: for each tile a batch of rectangles, one for each of
// its depth slices, between the tiled resource's surface and the tile's 64 KiB of the buffer,
// which is a linear surface of one tile.

#pragma once

#include <cstdint>

#include "blit/tiles/tile_walk.h"
#include "commandlist/command_list.h"

namespace TORVA {

// The internal shader by the tiled resource and the direction.
uint32_t TileCopyShader(const Resource& tiled, bool toTiled);

void DrawTileCopy(CommandList& list, const Resource& tiled, const TileShape& shape,
                  const TiledResourceCoordinate& start, const TileRegionSize& size,
                  const Resource& buffer, uint64_t bufferOffset, bool toTiled);

}  // namespace TORVA
