// The pass that reconciles a depth-stencil resource with its auxiliary surfaces, by one
// 3DSTATE_WM_HZ_OP for each mip and slice. It leaves PipelineKind::Blit current.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"
#include "descriptor/target_descriptors.h"
#include "resource/resource.h"

namespace TORVA {

enum class DepthResolve : uint32_t {
  Depth = 0x1,    // Brings the depth surface up to date from the hierarchical one.
  HiZ = 0x2,      // The other way round.
  Stencil = 0x8,  // Decompresses the stencil surface.
};
TORVA_FLAG_OPERATORS(DepthResolve);

// `subresource` may be AllSubresources. A partial depth resolve keeps the data compressed.
void EmitDepthStencilBuffers(CommandList& list, const Resource& resource, uint32_t subresource,
                             DepthResolve mode, bool partial = false);

// For the depth clears: sets the compression flag of its clear-colour area, if it has one, in the
// current stream.
void MarkDepthCompressed(CommandList& list, const Resource& resource);

// On adapters that need it, tells the hardware ahead of depth work whether the buffer is a
// single-sampled 16-bit one.
inline void UpdateD16Mode(CommandList& list, bool singleSampledD16) {
  if (list.Workarounds().D16DepthMode && list.Targets.D16Mode == singleSampledD16)
    list.EmitStallingFlush(!singleSampledD16);
}

inline void UpdateD16Mode(CommandList& list, const DepthStencilViewDescriptor& view) {
  UpdateD16Mode(list, view.Depth.Get(view.Depth.Format) == hw::DepthFormat::D16Unorm &&
                          view.SampleCount == 1);
}

}  // namespace TORVA
