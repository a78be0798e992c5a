#include "ddi/commandlist/draw_ddis.h"

#include "commandlist/pipeline_packets.h"
#include "ddi/frames.h"
#include "draw/dispatch.h"
#include "draw/draw.h"
#include "draw/indirect/execute_indirect.h"
#include "draw/pipeline_binding.h"
#include "draw/shader_variants.h"

namespace TORVA {

void DdiCommandListPipelineState::SetPipelineState(D3D12DDI_HCOMMANDLIST hList,
                                                   D3D12DDI_HPIPELINESTATE hPipeline) noexcept {
  ListFrame(hList, [&](CommandList& list) { ResolvePipelineState(list, Required(hPipeline)); });
}

void DdiCommandListPipelineState::SetPipelineState1(D3D12DDI_HCOMMANDLIST hList,
                                                    D3D12DDI_HSTATEOBJECT hStateObject) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    Require(hStateObject);
    list.Pipeline.BoundStateObject = hStateObject.Object();
  });
}

namespace {

[[gnu::noinline]] void DrawInFrame(D3D12DDI_HCOMMANDLIST hList, uint32_t vertexCount,
                                   uint32_t instanceCount, uint32_t startVertex,
                                   uint32_t startInstance) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    TORVA::DrawInstanced(list, vertexCount, instanceCount, startVertex, startInstance);
  });
}

[[gnu::noinline]] void DrawIndexedInFrame(D3D12DDI_HCOMMANDLIST hList, uint32_t indexCount,
                                          uint32_t instanceCount, uint32_t startIndex,
                                          int32_t baseVertex, uint32_t startInstance) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    TORVA::DrawIndexedInstanced(list, indexCount, instanceCount, startIndex, baseVertex,
                                startInstance);
  });
}

}  // namespace

// A draw that writes its primitive alone is recorded without a frame and without a call; any other
// goes through the whole of the draw.
void DdiCommandListDraw::DrawInstanced(D3D12DDI_HCOMMANDLIST hList, uint32_t vertexCount,
                                       uint32_t instanceCount, uint32_t startVertex,
                                       uint32_t startInstance) noexcept {
  if (hList && TryPlainDraw<VertexAccess::Sequential>(
                   *hList.Object(), {vertexCount, instanceCount, startVertex, startInstance})) {
    return;
  }
  DrawInFrame(hList, vertexCount, instanceCount, startVertex, startInstance);
}

void DdiCommandListDraw::DrawIndexedInstanced(D3D12DDI_HCOMMANDLIST hList, uint32_t indexCount,
                                              uint32_t instanceCount, uint32_t startIndex,
                                              int32_t baseVertex, uint32_t startInstance) noexcept {
  if (hList &&
      TryPlainDraw<VertexAccess::Indexed>(
          *hList.Object(), {indexCount, instanceCount, startIndex, startInstance, baseVertex})) {
    return;
  }
  DrawIndexedInFrame(hList, indexCount, instanceCount, startIndex, baseVertex, startInstance);
}

void DdiCommandListDraw::Dispatch(D3D12DDI_HCOMMANDLIST hList, uint32_t groupsX, uint32_t groupsY,
                                  uint32_t groupsZ) noexcept {
  ListFrame(hList, [&](CommandList& list) { TORVA::Dispatch(list, groupsX, groupsY, groupsZ); });
}

void DdiCommandListDraw::ExecuteIndirect(D3D12DDI_HCOMMANDLIST hList,
                                         D3D12DDI_HCOMMANDSIGNATURE hSignature,
                                         uint32_t maxCommandCount, BufferPlacement arguments,
                                         BufferPlacement count) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    const CommandSignature& signature = Required(hSignature);
    const Resource& argumentBuffer = Required(arguments.hResource);
    RecordExecuteIndirect(list, {.Signature = signature,
                                 .Arguments = argumentBuffer,
                                 .ArgumentOffset = arguments.Offset,
                                 .Count = count.hResource.ObjectOrNull(),
                                 .CountOffset = count.Offset,
                                 .MaxCommandCount = maxCommandCount});
  });
}

void DdiCommandListDraw::DispatchRays(D3D12DDI_HCOMMANDLIST hList, const void*) noexcept {
  ListFrame(hList, [](CommandList& list) {
    list.FlushBarrierBatch();
    list.SelectPipeline(PipelineKind::Compute);
    ++list.Work.Dispatches;
  });
}

void DdiCommandListDraw::DispatchMesh(D3D12DDI_HCOMMANDLIST hList, uint32_t groupsX,
                                      uint32_t groupsY, uint32_t groupsZ) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    list.FlushBarrierBatch();
    if (groupsX == 0 || groupsY == 0 || groupsZ == 0 || !BoundGraphicsPipeline(list)) return;
    PipelineState& bound = *list.Pipeline.Bound;
    PipelineState& variant = ResolveShaderVariant(list, bound);
    if (&variant != &bound) ResolvePipelineState(list, variant);
    list.SelectPipeline(PipelineKind::Graphics);
  });
}

}  // namespace TORVA
