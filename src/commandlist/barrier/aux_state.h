// Commands that write a resource's clear-colour area, and that make the GPU decide by it whether a
// resolve runs. All go to the stream of the driver's own draws, and for a resource without such an
// area there are none.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"
#include "hw/surface_state.h"
#include "resource/resource.h"

namespace TORVA {

// The first dword of a surface state for this layout.
uint32_t SurfaceDescriptorWord(const RlmLayout& layout, Format format,
                               hw::SurfaceType type = hw::SurfaceType::Texture2D);

// Records that the surface may hold compressed data, and in which format.
void WriteAuxStateWords(CommandList& list, const Resource& resource);

// Keep the application's predicate across commands that set one of the driver's own.
void SavePredicate(CommandList& list, ChunkList& batch);
void RestorePredicate(CommandList& list, ChunkList& batch);

// The predicated commands that follow run only if the surface is in such a state.
void PredicateOnFastClear(CommandList& list, const Resource& resource);
void PredicateOnCompression(CommandList& list, const Resource& resource);
void PredicateOnEither(CommandList& list, const Resource& resource);

// Each ends its counterpart above. The state is gone once the whole resource is resolved.
void EndFastClearPredicate(CommandList& list, const Resource& resource, bool wholeResource);
void EndCompressionPredicate(CommandList& list, const Resource& resource, bool wholeResource);
void EndEitherPredicate(CommandList& list, const Resource& resource, bool wholeResource);

}  // namespace TORVA
