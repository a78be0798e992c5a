// Copies on the copy engine: which ones it can do, and how they are recorded. Only copy lists use
// it. Each operation leaves the list on PipelineKind::CopyEngine.

#pragma once

#include <cstdint>

#include "blit/copy_desc.h"

namespace TORVA {

class CommandList;

// `copy` has the main surfaces of the two resources, and a box that the application gave.
bool CanCopyTextureRegionWithBlitter(const CommandList& list, const Resource& destination,
                                     const Resource& source, const BlitCopyDesc& copy);
void EmitCopyTextureRegionBlit(CommandList& list, const Resource& destination,
                               const Resource& source, const BlitCopyDesc& copy);

bool CanResourceCopyWithBlitter(const CommandList& list, const Resource& destination,
                                const Resource& source);
void WalkResourceCopyRegions(CommandList& list, const Resource& destination,
                             const Resource& source);

bool CanCopyBufferRegionWithBlitter(const CommandList& list, const Resource& destination,
                                    const Resource& source);
void WalkCopyBufferRegions(CommandList& list, const Resource& destination,
                           uint64_t destinationOffset, const Resource& source,
                           uint64_t sourceOffset, uint64_t byteCount);

}  // namespace TORVA
