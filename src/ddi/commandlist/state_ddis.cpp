#include "ddi/commandlist/state_ddis.h"

#include "commandlist/pipeline_packets.h"
#include "ddi/frames.h"
#include "draw/coarse_shading.h"
#include "draw/graphics_state.h"
#include "draw/state_binding.h"
#include "draw/view_instancing.h"

namespace TORVA {
namespace {

// Without a graphics pipeline state, the override waits for the next one that is bound.
void ApplyPendingOverride(CommandList& list) {
  if (GraphicsPipelineState* pipeline = BoundGraphicsPipeline(list))
    ApplyDynamicPipelineState(list, *pipeline);
}

}  // namespace

void DdiCommandListInputAssembly::IaSetTopology(D3D12DDI_HCOMMANDLIST hList,
                                                PrimitiveTopology topology) noexcept {
  ListFrame(hList, [&](CommandList& list) { TORVA::IaSetTopology(list, topology); });
}

void DdiCommandListIndexBufferView::IASetIndexBuffer(D3D12DDI_HCOMMANDLIST hList,
                                                     const IndexBufferView* view) noexcept {
  ListFrame(hList, [&](CommandList& list) { TORVA::IASetIndexBuffer(list, view); });
}

void DdiCommandListIndexBufferView::IASetIndexBufferStripCutValue(D3D12DDI_HCOMMANDLIST hList,
                                                                  StripCutValue value) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    list.Pipeline.PendingStripCut = value;
    ApplyPendingOverride(list);
  });
}

void DdiCommandListVertexBufferView::IASetVertexBuffers(D3D12DDI_HCOMMANDLIST hList,
                                                        uint32_t startSlot, uint32_t count,
                                                        const VertexBufferView* views) noexcept {
  ListFrame(hList,
            [&](CommandList& list) { TORVA::IASetVertexBuffers(list, startSlot, count, views); });
}

void DdiCommandListStreamOutputBufferView::SOSetTargets(
    D3D12DDI_HCOMMANDLIST hList, uint32_t startSlot, uint32_t count,
    const StreamOutputBufferView* views) noexcept {
  ListFrame(hList, [&](CommandList& list) { TORVA::SOSetTargets(list, startSlot, count, views); });
}

void DdiCommandListRasterState::RsSetViewports(D3D12DDI_HCOMMANDLIST hList, uint32_t count,
                                               const Viewport* viewports) noexcept {
  ListFrame(hList, [&](CommandList& list) { TORVA::RsSetViewports(list, count, viewports); });
}

void DdiCommandListRasterState::RsSetScissorRects(D3D12DDI_HCOMMANDLIST hList, uint32_t count,
                                                  const Rect* rects) noexcept {
  ListFrame(hList, [&](CommandList& list) { TORVA::RsSetScissorRects(list, count, rects); });
}

// All pixels have the positions of the first.
void DdiCommandListRasterState::SetSamplePositions(D3D12DDI_HCOMMANDLIST hList,
                                                   uint32_t samplesPerPixel, uint32_t,
                                                   const SamplePosition* positions) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    TORVA::SetSamplePositions(list, samplesPerPixel, positions);
  });
}

void DdiCommandListRasterState::SetViewInstanceMask(D3D12DDI_HCOMMANDLIST hList,
                                                    uint32_t mask) noexcept {
  ListFrame(hList, [&](CommandList& list) { TORVA::SetViewInstanceMask(list, mask); });
}

void DdiCommandListRasterState::RSSetShadingRate(D3D12DDI_HCOMMANDLIST hList, CoarsePixelSize size,
                                                 const ShadingRateCombiner*) noexcept {
  ListFrame(hList, [&](CommandList& list) { TORVA::RSSetShadingRate(list, size); });
}

void DdiCommandListRasterState::RSSetDepthBias(D3D12DDI_HCOMMANDLIST hList, float bias, float clamp,
                                               float slopeScaled) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    list.Pipeline.PendingDepthBias = {.Constant = bias, .SlopeScaled = slopeScaled, .Clamp = clamp};
    ApplyPendingOverride(list);
  });
}

void DdiCommandListDepthStencilState::OmSetStencilRef(D3D12DDI_HCOMMANDLIST hList,
                                                      uint32_t reference) noexcept {
  OMSetFrontAndBackStencilRef(hList, reference, reference);
}

void DdiCommandListDepthStencilState::OMSetFrontAndBackStencilRef(D3D12DDI_HCOMMANDLIST hList,
                                                                  uint32_t front,
                                                                  uint32_t back) noexcept {
  ListFrame(hList, [&](CommandList& list) { TORVA::OmSetStencilRef(list, front, back); });
}

void DdiCommandListDepthStencilState::OMSetDepthBounds(D3D12DDI_HCOMMANDLIST hList, float min,
                                                       float max) noexcept {
  ListFrame(hList, [&](CommandList& list) { TORVA::OMSetDepthBounds(list, min, max); });
}

void DdiCommandListBlendState::OmSetBlendFactor(D3D12DDI_HCOMMANDLIST hList,
                                                const BlendConstant* factor) noexcept {
  ListFrame(hList, [&](CommandList& list) { TORVA::OmSetBlendFactor(list, Required(factor)); });
}

void DdiCommandListRenderTargetView::OMSetRenderTargets(
    D3D12DDI_HCOMMANDLIST hList, uint32_t count,
    const D3D12DDI_CPU_DESCRIPTOR_HANDLE* renderTargets, int32_t singleRange,
    const D3D12DDI_CPU_DESCRIPTOR_HANDLE* depthStencil) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    TORVA::OMSetRenderTargets(list, count, renderTargets, singleRange != 0, depthStencil);
  });
}

void DdiCommandListDescriptorHeap::SetDescriptorHeaps(
    D3D12DDI_HCOMMANDLIST hList, uint32_t count, const D3D12DDI_HDESCRIPTORHEAP* heaps) noexcept {
  ListFrame(hList, [&](CommandList& list) { TORVA::SetDescriptorHeaps(list, count, heaps); });
}

}  // namespace TORVA
