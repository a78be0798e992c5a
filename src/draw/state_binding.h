// The state that a list sets beside its pipeline state. What the driver's own passes may overwrite
// is also saved in the list, unless it arrives because it is being restored.
//
// An array that is null sets as many defaults. More viewports, scissor rectangles or stream-output
// buffers than there are slots is E_INVALIDARG and changes nothing.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"
#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/render_state.h"
#include "platform/ddi/topology.h"

namespace TORVA {

// Input assembly and stream output.

void IaSetTopology(CommandList& list, PrimitiveTopology topology);
void IASetIndexBuffer(CommandList& list, const IndexBufferView* view);
void IASetVertexBuffers(CommandList& list, uint32_t startSlot, uint32_t count,
                        const VertexBufferView* views);
void SOSetTargets(CommandList& list, uint32_t startSlot, uint32_t count,
                  const StreamOutputBufferView* views);

// Rasterizer.

void RsSetViewports(CommandList& list, uint32_t count, const Viewport* viewports);
// Leaves the writing to the next draw, by which time the size of the targets is known.
void RsSetScissorRects(CommandList& list, uint32_t count, const Rect* rects);
// A sample count of 0 brings back the standard positions.
void SetSamplePositions(CommandList& list, uint32_t sampleCount, const SamplePosition* positions);

// Output merger.

void OmSetBlendFactor(CommandList& list, const BlendConstant& factor);
void OmSetStencilRef(CommandList& list, uint32_t front, uint32_t back);
void OMSetDepthBounds(CommandList& list, float min, float max);
// With `singleRange`, the first handle leads to all the render-target views, one after another.
void OMSetRenderTargets(CommandList& list, uint32_t count,
                        const D3D12DDI_CPU_DESCRIPTOR_HANDLE* renderTargets, bool singleRange,
                        const D3D12DDI_CPU_DESCRIPTOR_HANDLE* depthStencil);

// Descriptors.

void SetDescriptorHeaps(CommandList& list, uint32_t count, const D3D12DDI_HDESCRIPTORHEAP* heaps);

}  // namespace TORVA
