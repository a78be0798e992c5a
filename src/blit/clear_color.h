// Writes to a resource's clear-colour area, which holds the value that its fast-cleared blocks
// stand for. The GPU makes them, so that they keep their order with the work around them.

#pragma once

#include <cstdint>

#include "blit/clear_values.h"
#include "commandlist/command_list.h"
#include "resource/clear_color_area.h"
#include "resource/resource.h"

namespace TORVA {

// Ends a fast clear on adapters that do not track their flushes.
inline constexpr FlushRequest FinishFastClear{
    .Immediate = CompletedPipeControl<hw::Pipe::DepthStall | hw::Pipe::FastClearFlush>};

void EmitStoreColor(ChunkList& batch, GpuAddress address, const ColorWords& color);

// Stores the colour, and with it what a later resolve needs to know: a marker that tells who
// cleared, and the descriptor word of the surface as it was cleared.
void WriteRenderTargetClearColor(CommandList& list, PipelineKind kind, GpuAddress area,
                                 uint32_t marker, uint32_t descriptor, const ColorWords& color,
                                 const Resource& resource);

// The same for the fast clear of an unordered-access view, in the current kind's stream.
void WriteUnorderedAccessClearColor(CommandList& list, const hw::SurfaceState& view,
                                    const ColorWords& color, const Resource& resource);

// Stores a depth in the forms that the hardware reads, ahead of the list's next own draw. Does
// nothing on an adapter that does not compress.
void WriteDepthClearValue(CommandList& list, const Resource& resource, GpuAddress area,
                          hw::DepthFormat format, float depth, bool predicated);

// Zeroes the stored colour of a resource that has one.
void ResetClearState(ChunkList& batch, const Resource& resource);

}  // namespace TORVA
