// The command sequences of the copy engine. Each writer reserves all of its commands in one piece,
// in the stream that it is given, and asks nothing but the layouts of the two sides.

#pragma once

#include <cstdint>

#include "blit/copy_desc.h"
#include "device/memory/chunk_list.h"

namespace TORVA {

// A box between any two linear or Y-tiled surfaces, with one command for each depth slice.
void BuildBlockCopySequence(ChunkList& batch, const BlitCopyDesc& copy);

// A box between the footprints of two buffers.
void BuildFootprintCopySequence(ChunkList& batch, const BlitCopyDesc& copy);

// All mip levels and slices of a texture onto one that is laid out alike.
void BuildSurfaceCopySequence(ChunkList& batch, const CopySide& destination,
                              const CopySide& source);

// A run of bytes at any addresses.
void BuildBufferCopySequence(ChunkList& batch, GpuAddress destination, GpuAddress source,
                             uint64_t byteCount);

// The bytes of an auxiliary surface, as many as the destination has.
void EmitByteCopyBlit(ChunkList& batch, const SurfaceRecord& destination,
                      const SurfaceRecord& source);

}  // namespace TORVA
