/*
 * Turns the runtime's pipeline, draw, dispatch and indirect calls into work recorded on a
 * CommandList. The bodies run inside ListFrame, which hands them the list behind the handle; the
 * two draws first try TryPlainDraw on the list directly and enter a frame if it declines. Null
 * checks on the other handles sit inside the frame, ahead of the recording call that needs the
 * object. The calls share the list's Pipeline state: SetPipelineState binds through
 * ResolvePipelineState, and DispatchMesh later reads list.Pipeline.Bound and may bind a variant
 * through that same function.
 */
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
    // The state object is just remembered here; unlike SetPipelineState, this resolves no
    // pipeline.
    list.Pipeline.BoundStateObject = hStateObject.Object();
  });
}

namespace {

// Records a draw that TryPlainDraw did not write, in the list's frame. The arguments come one by
// one, in registers.
template <VertexAccess Access>
[[gnu::noinline]] void DrawInFrame(D3D12DDI_HCOMMANDLIST hList, uint32_t vertexCount,
                                   uint32_t instanceCount, uint32_t startVertex,
                                   uint32_t startInstance, int32_t baseVertex) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    // Access is fixed at compile time, so each instantiation holds one of the two calls. The
    // sequential one ignores baseVertex.
    if constexpr (Access == VertexAccess::Sequential) {
      TORVA::DrawInstanced(list, vertexCount, instanceCount, startVertex, startInstance);
    } else {
      // Here baseVertex goes before startInstance, the reverse of this function's own parameters.
      // Both are 32-bit integers that convert silently, so a swap would still compile.
      TORVA::DrawIndexedInstanced(list, vertexCount, instanceCount, startVertex, baseVertex,
                                  startInstance);
    }
  });
}

template <VertexAccess Access>
[[gnu::always_inline]] inline void Draw(D3D12DDI_HCOMMANDLIST hList, const DrawArguments& args) {
  // A null handle fails the first test, so it is never dereferenced here and goes to the frame
  // instead. TryPlainDraw runs outside any frame and below a noexcept DDI, so an exception that
  // left it would terminate the process.
  if (hList && TryPlainDraw<Access>(*hList.Object(), args)) [[likely]]
    return;
  DrawInFrame<Access>(hList, args.VertexCount, args.InstanceCount, args.StartVertex,
                      args.StartInstance, args.BaseVertex);
}

}  // namespace

// Most draws write their primitive alone, without a frame or a call.
void DdiCommandListDraw::DrawInstanced(D3D12DDI_HCOMMANDLIST hList, uint32_t vertexCount,
                                       uint32_t instanceCount, uint32_t startVertex,
                                       uint32_t startInstance) noexcept {
  Draw<VertexAccess::Sequential>(hList, {vertexCount, instanceCount, startVertex, startInstance});
}

void DdiCommandListDraw::DrawIndexedInstanced(D3D12DDI_HCOMMANDLIST hList, uint32_t indexCount,
                                              uint32_t instanceCount, uint32_t startIndex,
                                              int32_t baseVertex, uint32_t startInstance) noexcept {
  // The vertex fields carry index values for this kind of access. A call with 36 indices, 2
  // instances, start index 6, base vertex 100 and start instance 0 gives VertexCount 36,
  // InstanceCount 2, StartVertex 6, StartInstance 0 and BaseVertex 100.
  Draw<VertexAccess::Indexed>(hList,
                              {indexCount, instanceCount, startIndex, startInstance, baseVertex});
}

void DdiCommandListDraw::Dispatch(D3D12DDI_HCOMMANDLIST hList, uint32_t groupsX, uint32_t groupsY,
                                  uint32_t groupsZ) noexcept {
  // The namespace must be spelled out: inside this member, a bare Dispatch would find the member
  // itself and hide the free function.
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
    // The arguments are not read, so their pointer may be anything. Pending barriers are still
    // written out, before the switch to compute.
    list.FlushBarrierBatch();
    list.SelectPipeline(PipelineKind::Compute);
    ++list.Work.Dispatches;
  });
}

void DdiCommandListDraw::DispatchMesh(D3D12DDI_HCOMMANDLIST hList, uint32_t groupsX,
                                      uint32_t groupsY, uint32_t groupsZ) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    list.FlushBarrierBatch();
    // The flush above comes before this test, so a call with groups 8, 0, 1 still writes out the
    // pending barriers and then leaves the pipeline alone. The last condition also guards the
    // dereference of Bound below.
    if (groupsX == 0 || groupsY == 0 || groupsZ == 0 || !BoundGraphicsPipeline(list)) return;
    PipelineState& bound = *list.Pipeline.Bound;
    PipelineState& variant = ResolveShaderVariant(list, bound);
    // When the bound state already fits, the same object comes back, the addresses match and
    // nothing is bound a second time.
    if (&variant != &bound) ResolvePipelineState(list, variant);
    list.SelectPipeline(PipelineKind::Graphics);
  });
}

}  // namespace TORVA
