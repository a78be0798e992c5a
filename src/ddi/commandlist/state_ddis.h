// The command-list DDIs that set state beside the pipeline state, or override some of its own.

#pragma once

#include <cstdint>

#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/pipeline_state.h"
#include "platform/ddi/render_state.h"
#include "platform/ddi/topology.h"

namespace TORVA {

struct DdiCommandListInputAssembly {
  static void IaSetTopology(D3D12DDI_HCOMMANDLIST, PrimitiveTopology) noexcept;
};

struct DdiCommandListIndexBufferView {
  static void IASetIndexBuffer(D3D12DDI_HCOMMANDLIST, const IndexBufferView*) noexcept;
  static void IASetIndexBufferStripCutValue(D3D12DDI_HCOMMANDLIST, StripCutValue) noexcept;
};

struct DdiCommandListVertexBufferView {
  static void IASetVertexBuffers(D3D12DDI_HCOMMANDLIST, uint32_t startSlot, uint32_t count,
                                 const VertexBufferView*) noexcept;
};

struct DdiCommandListStreamOutputBufferView {
  static void SOSetTargets(D3D12DDI_HCOMMANDLIST, uint32_t startSlot, uint32_t count,
                           const StreamOutputBufferView*) noexcept;
};

struct DdiCommandListRasterState {
  static void RsSetViewports(D3D12DDI_HCOMMANDLIST, uint32_t count, const Viewport*) noexcept;
  static void RsSetScissorRects(D3D12DDI_HCOMMANDLIST, uint32_t count, const Rect*) noexcept;
  static void SetSamplePositions(D3D12DDI_HCOMMANDLIST, uint32_t samplesPerPixel,
                                 uint32_t pixelCount, const SamplePosition*) noexcept;
  static void SetViewInstanceMask(D3D12DDI_HCOMMANDLIST, uint32_t mask) noexcept;
  static void RSSetShadingRate(D3D12DDI_HCOMMANDLIST, CoarsePixelSize,
                               const ShadingRateCombiner*) noexcept;
  static void RSSetDepthBias(D3D12DDI_HCOMMANDLIST, float bias, float clamp,
                             float slopeScaled) noexcept;
};

struct DdiCommandListDepthStencilState {
  static void OmSetStencilRef(D3D12DDI_HCOMMANDLIST, uint32_t reference) noexcept;
  static void OMSetFrontAndBackStencilRef(D3D12DDI_HCOMMANDLIST, uint32_t front,
                                          uint32_t back) noexcept;
  static void OMSetDepthBounds(D3D12DDI_HCOMMANDLIST, float min, float max) noexcept;
};

struct DdiCommandListBlendState {
  static void OmSetBlendFactor(D3D12DDI_HCOMMANDLIST, const BlendConstant*) noexcept;
};

struct DdiCommandListRenderTargetView {
  static void OMSetRenderTargets(D3D12DDI_HCOMMANDLIST, uint32_t count,
                                 const D3D12DDI_CPU_DESCRIPTOR_HANDLE* renderTargets,
                                 int32_t singleRange,
                                 const D3D12DDI_CPU_DESCRIPTOR_HANDLE* depthStencil) noexcept;
};

struct DdiCommandListDescriptorHeap {
  static void SetDescriptorHeaps(D3D12DDI_HCOMMANDLIST, uint32_t count,
                                 const D3D12DDI_HDESCRIPTORHEAP*) noexcept;
};

}  // namespace TORVA
