// What the copies through the 3D pipeline share: their flushes, the description of compressed
// surfaces, and the recording of a plan as rectangle draws.

#pragma once

#include "blit/copy/copy_plan.h"
#include "commandlist/command_list.h"

namespace TORVA {

// The immediate form of the flushes before and after each copy draw.
void EmitBufferCopyFlush(CommandList& list, ChunkList& batch);

// Selects PipelineKind::Blit, and asks for the flush ahead of a copy.
void BeginCopyDraws(CommandList& list, const FlushWork& before);

// Plans the copy and draws it, in as many draws as its pieces take, each followed by `after`. The
// work alone has the immediate form of the copies.
void RecordCopyDraws(CommandList& list, const CopyKernelDesc& desc, const FlushRequest& after);
void RecordCopyDraws(CommandList& list, const CopyKernelDesc& desc, const FlushWork& after);

// Draws the source box of a copy between two subresources in spans of as many columns as one draw
// can take.
void RecordRegionCopyDraws(CommandList& list, CopyKernelDesc desc, const FlushRequest& after);

// One application workaround keeps what is copied into this resource out of the caches.
bool WantsUncachedCopies(const Adapter& adapter, const Resource& destination);

// The auxiliary surface that goes with the main surface of a resource, or with its stencil.
CopyAuxSurface MainAuxSurface(const Resource& resource);
CopyAuxSurface StencilAuxSurface(const Resource& resource);

// Whether a copy writes this compressed surface plainly if it serves as a depth buffer.
bool IsCompressedDepthFormat(const Resource& resource);
// A copy never writes such a depth buffer through its auxiliary surface.
bool IsDepth16(const Resource& resource);

// The format of a plane that is a surface of its own, or `otherwise` for a layout that is none.
Format FormatOfSeparatePlane(const RlmLayout& layout, Format otherwise);

// Gives both sides their clear-colour areas if either needs one, and records in each area the
// format in which the copy leaves compressed data.
void PrepareClearColors(CommandList& list, BlitCopyDesc& copy, const Resource& destination,
                        const Resource& source);

// Tells a later resolve that the side holds compressed data, and in which format.
void WriteSurfaceFormatDescriptor(CommandList& list, const CopySide& side);

struct TexelExtent {
  uint32_t Width = 1;
  uint32_t Height = 1;
  uint32_t Depth = 1;
};

// A mip level of a surface whose samples lie side by side, as the texels that hold them. Its depth
// is left at 1.
TexelExtent InterleavedExtent(const RlmLayout& layout, uint32_t mip);
// Describes the side as the surface that its layout holds, `extent` texels in size.
void DescribeRawSamples(CopySide& side, const TexelExtent& extent);
// Where samples lie side by side, describes both surfaces as that many more texels.
void DescribeInterleavedSamples(CopyKernelDesc& desc);

}  // namespace TORVA
