// The two ways to clear a depth-stencil view. ClearDepthStencilView chooses between them.

#pragma once

#include "blit/clears.h"
#include "descriptor/target_descriptors.h"

namespace TORVA {

// By operations of the depth hardware, which only mark blocks in the HiZ surface. The depth is the
// one in the view's clear-value area, if it has one.
void EmitDepthStencilClear(CommandList& list, const DepthStencilViewDescriptor& view,
                           const DepthStencilClear& clear);

// By rectangles that pass every test.
void EmitDepthStencilDrawClear(CommandList& list, const DepthStencilViewDescriptor& view,
                               const DepthStencilClear& clear);

}  // namespace TORVA
