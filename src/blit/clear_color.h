// Writes to a resource's clear-colour area, which holds the value that its fast-cleared blocks
// stand for. The GPU makes them, so that they keep their order with the work around them.

#pragma once

#include <array>
#include <cstdint>

#include "commandlist/command_list.h"
#include "resource/clear_color_area.h"
#include "resource/resource.h"

namespace TORVA {

// Red, green, blue and alpha: integers for an integer format, and else the bits of floats.
using ColorWords = std::array<uint32_t, 4>;

void EmitStoreColor(ChunkList& batch, GpuAddress address, const ColorWords& color);

// Stores the colour, and with it what a later resolve needs to know: a marker that is not 0 while
// there is something to resolve, and the descriptor word of the surface as it was cleared.
void WriteRenderTargetClearColor(CommandList& list, PipelineKind kind, GpuAddress area,
                                 uint32_t marker, uint32_t descriptor, const ColorWords& color,
                                 const Resource& resource);

// Zeroes the stored colour of a resource that has one.
void ResetClearState(ChunkList& batch, const Resource& resource);

}  // namespace TORVA
