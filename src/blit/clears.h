// The clears and the discard of a command list. A clear without rectangles covers its whole view.

#pragma once

#include <cstdint>

#include "blit/clear_values.h"
#include "blit/view_extent.h"
#include "commandlist/command_list.h"
#include "platform/ddi/clear.h"
#include "platform/ddi/descriptor_heap.h"
#include "resource/resource.h"

namespace TORVA {

// The values are the bits of each channel, whatever the view's format.
void ClearUnorderedAccessViewUint(CommandList& list, D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                                  const Resource& resource, const ColorWords& values, Rects rects);
void ClearUnorderedAccessViewFloat(CommandList& list, D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                                   const Resource& resource, const FloatColor& values, Rects rects);

void ClearRenderTargetView(CommandList& list, D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                           const FloatColor& color, Rects rects);

struct DepthStencilClear {
  ClearFlags Flags;
  float Depth;
  uint8_t Stencil;
  Rects Rectangles;
};

void ClearDepthStencilView(CommandList& list, D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                           const DepthStencilClear& clear);

// Makes the auxiliary surfaces valid whatever they held. Without a region, that is all of them.
// Subresources outside the region keep their contents.
void DiscardResource(CommandList& list, const Resource& resource, const DiscardRegion* region);

}  // namespace TORVA
