// Which body serves which command-list DDI, in direct lists and in bundles. A row that names a
// version replaces the rows above it from that version on.

#include "ddi/commandlist/barrier_ddis.h"
#include "ddi/commandlist/clear_ddis.h"
#include "ddi/commandlist/draw_ddis.h"
#include "ddi/commandlist/list_ddis.h"
#include "ddi/commandlist/metacommand_ddis.h"
#include "ddi/commandlist/query_ddis.h"
#include "ddi/commandlist/raytracing_ddis.h"
#include "ddi/commandlist/resource_copy_ddis.h"
#include "ddi/commandlist/root_signature_ddis.h"
#include "ddi/commandlist/state_ddis.h"
#include "ddi/table_writers.h"
#include "platform/ddi/command_list_ddis.h"

namespace TORVA {
namespace ListDdi {
namespace {

// Direct rows serve direct lists, Bundle rows serve bundles, and Recorded rows serve both, with
// the bundle keeping the call for replay. Resetting and closing are not replayed, so bundles get
// rows of their own for them.
void FillLifeCycle(CommandListTableWriter table) {
  using Body = DdiCommandList;
  table.Direct<CloseCommandList, Body::CloseCommandList>();
  table.Bundle<CloseCommandList, NoWork>();
  table.Direct<ResetCommandList_Ddi12_2, Body::ResetCommandList_Ddi12_2>();
  // Has to follow the Ddi12_2 row, which it replaces from 12_40 on; in the opposite order the
  // older body would win.
  table.Direct<ResetCommandList, Body::ResetCommandList>(Since12_40);
  table.Bundle<ResetCommandList, Body::ResetCommandList_Bundle>();
  // Has a direct row only: a bundle is executed from a direct list.
  table.Direct<ExecuteBundle, Body::ExecuteBundle>();
  table.Recorded<SetMarker, Body::SetMarker>();
  table.Recorded<SetProtectedResourceSession, Body::SetProtectedResourceSession>();
}

// These rows are recorded without a CopyRule, which works only while none of the DDIs takes a
// pointer. A pointer parameter would stop the build at the assertion in RecordInBundle.
void FillDrawsAndDispatches(CommandListTableWriter table) {
  using Body = DdiCommandListDraw;
  table.Recorded<DrawInstanced, Body::DrawInstanced>();
  table.Recorded<DrawIndexedInstanced, Body::DrawIndexedInstanced>();
  table.Recorded<Dispatch, Body::Dispatch>();
  table.Recorded<ExecuteIndirect, Body::ExecuteIndirect>();
  // Unlike the other dispatches, this one is not recorded in bundles.
  table.Direct<DispatchRays, Body::DispatchRays>();
  table.Recorded<DispatchMesh, Body::DispatchMesh>();
}

// Clears and discards have no bundle rows. Recording one would also need a CopyRule for its
// colour, rectangle or region pointer.
void FillClears(CommandListTableWriter table) {
  using Body = DdiCommandListClear;
  table.Direct<ClearUnorderedAccessViewUint, Body::ClearUnorderedAccessViewUint>();
  table.Direct<ClearUnorderedAccessViewFloat, Body::ClearUnorderedAccessViewFloat>();
  table.Direct<ClearRenderTargetView, Body::ClearRenderTargetView>();
  table.Direct<ClearDepthStencilView, Body::ClearDepthStencilView>();
  table.Direct<DiscardResource, Body::DiscardResource>();
}

void FillCopiesAndResolves(CommandListTableWriter table) {
  using Body = DdiCommandListResourceCopy;
  table.Direct<CopyTextureRegion, Body::CopyTextureRegion>();
  table.Direct<ResourceCopy, Body::ResourceCopy>();
  table.Direct<CopyTiles, Body::CopyTiles>();
  table.Direct<CopyBufferRegion, Body::CopyBufferRegion>();
  table.Direct<ResourceResolveSubresource, Body::ResourceResolveSubresource>();
  table.Direct<AtomicCopyBuffer, Body::AtomicCopyBuffer>();
  table.Direct<ResourceResolveSubresourceRegion, Body::ResourceResolveSubresourceRegion>();
  // The only row of this group that bundles share. Its arrays are copied by the Counted rule, each
  // with as many elements as the call's count.
  table.Recorded<WriteBufferImmediate, Body::WriteBufferImmediate>();
}

// Each older form comes first as the base row, then the current form replaces it. An interface
// before 12_20 keeps ResourceBarrier_V1. The Barrier pair switches on the build number instead of
// the interface version.
void FillBarriers(CommandListTableWriter table) {
  using Body = DdiCommandListBarrier;
  table.Direct<ResourceBarrier_Ddi12_2, Body::ResourceBarrier_V1>();
  table.Direct<ResourceBarrier, Body::ResourceBarrier>(Since12_20);
  table.Direct<Barrier_Build8, Body::Barrier_V1>();
  table.Direct<Barrier, Body::Barrier>(SinceBuild(ShortBarrierRecordBuild));
}

// The rows must stay in ascending order. Interface 12_50 satisfies both version conditions, and it
// gets Present only because that row comes last; with the last two swapped it would get
// Present_V2.
void FillPresentation(CommandListTableWriter table) {
  using Body = DdiCommandList;
  table.Direct<Blt, Body::Blt>();
  table.Direct<Present_Ddi12_2, Body::Present_V1>();
  table.Direct<Present_Ddi12_20, Body::Present_V2>(Since12_20);
  table.Direct<Present, Body::Present>(Since12_50);
}

// Direct lists only; none of these calls can be recorded in a bundle.
void FillQueriesAndPredication(CommandListTableWriter table) {
  using Body = DdiCommandListQuery;
  table.Direct<BeginQuery, Body::BeginQuery>();
  table.Direct<EndQuery, Body::EndQuery>();
  table.Direct<ResolveQueryData, Body::ResolveQueryData>();
  table.Direct<SetPredication, Body::SetPredication>();
}

void FillInputAssemblyAndStreamOutput(CommandListTableWriter table) {
  table.Recorded<IaSetTopology, DdiCommandListInputAssembly::IaSetTopology>();
  table.Recorded<IASetIndexBuffer, DdiCommandListIndexBufferView::IASetIndexBuffer>();
  // The Slots rule copies by count and ignores the first slot: first 2 with count 3 keeps three
  // views, starting at the array's beginning. SOSetTargets follows the same rule.
  table.Recorded<IASetVertexBuffers, DdiCommandListVertexBufferView::IASetVertexBuffers>();
  table.Recorded<SOSetTargets, DdiCommandListStreamOutputBufferView::SOSetTargets>();
  table.Recorded<IASetIndexBufferStripCutValue,
                 DdiCommandListIndexBufferView::IASetIndexBufferStripCutValue>();
}

void FillRasterization(CommandListTableWriter table) {
  using Body = DdiCommandListRasterState;
  table.Recorded<RsSetViewports, Body::RsSetViewports>();
  table.Recorded<RsSetScissorRects, Body::RsSetScissorRects>();
  // Replay needs at least one pixel's positions, so four samples with a pixel count of 0 still
  // copy four entries.
  table.Recorded<SetSamplePositions, Body::SetSamplePositions>();
  table.Recorded<SetViewInstanceMask, Body::SetViewInstanceMask>();
  // Its pointer is not copied for bundles, as the NeverRead rule promises. The body must therefore
  // not read through it, or a replay would use memory that may be gone.
  table.Recorded<RSSetShadingRate, Body::RSSetShadingRate>();
  // Accepted in both kinds of list and then ignored.
  table.Recorded<RSSetShadingRateImage, NoWork>();
  table.Recorded<RSSetDepthBias, Body::RSSetDepthBias>();
}

void FillOutputMerger(CommandListTableWriter table) {
  table.Recorded<OmSetBlendFactor, DdiCommandListBlendState::OmSetBlendFactor>();
  table.Recorded<OmSetStencilRef, DdiCommandListDepthStencilState::OmSetStencilRef>();
  // With a single descriptor range only the first render target handle is copied, so four targets
  // keep one handle; otherwise all four are kept. The depth-stencil handle is copied either way.
  table.Recorded<OMSetRenderTargets, DdiCommandListRenderTargetView::OMSetRenderTargets>();
  table.Recorded<OMSetDepthBounds, DdiCommandListDepthStencilState::OMSetDepthBounds>();
  table.Recorded<OMSetFrontAndBackStencilRef,
                 DdiCommandListDepthStencilState::OMSetFrontAndBackStencilRef>();
}

void FillPipelineStatesAndDescriptorHeaps(CommandListTableWriter table) {
  table.Recorded<SetPipelineState, DdiCommandListPipelineState::SetPipelineState>();
  table.Direct<SetDescriptorHeaps, DdiCommandListDescriptorHeap::SetDescriptorHeaps>();
  table.Bundle<SetDescriptorHeaps, NoWork>();  // They must be the executing list's.
  // Direct lists only, unlike SetPipelineState above, which bundles record too.
  table.Direct<SetPipelineState1, DdiCommandListPipelineState::SetPipelineState1>();
}

// Each root argument has a compute and a graphics row, and all of them are replayed from bundles.
// The constant arrays of the plural forms are copied by their count when recorded.
void FillRootArguments(CommandListTableWriter table) {
  using Body = DdiCommandListRootSignature;
  table.Recorded<SetComputeRootSignature, Body::SetComputeRootSignature>();
  table.Recorded<SetGraphicsRootSignature, Body::SetGraphicsRootSignature>();
  table.Recorded<SetComputeRootDescriptorTable, Body::SetComputeRootDescriptorTable>();
  table.Recorded<SetGraphicsRootDescriptorTable, Body::SetGraphicsRootDescriptorTable>();
  table.Recorded<SetComputeRoot32BitConstant, Body::SetComputeRoot32BitConstant>();
  table.Recorded<SetGraphicsRoot32BitConstant, Body::SetGraphicsRoot32BitConstant>();
  table.Recorded<SetComputeRoot32BitConstants, Body::SetComputeRoot32BitConstants>();
  table.Recorded<SetGraphicsRoot32BitConstants, Body::SetGraphicsRoot32BitConstants>();
  // Constant buffer, shader resource and unordered access views share one body per pipeline, so
  // that body cannot tell from its call which kind was set.
  table.Recorded<SetComputeRootConstantBufferView, Body::SetComputeRootView>();
  table.Recorded<SetGraphicsRootConstantBufferView, Body::SetGraphicsRootView>();
  table.Recorded<SetComputeRootShaderResourceView, Body::SetComputeRootView>();
  table.Recorded<SetGraphicsRootShaderResourceView, Body::SetGraphicsRootView>();
  table.Recorded<SetComputeRootUnorderedAccessView, Body::SetComputeRootView>();
  table.Recorded<SetGraphicsRootUnorderedAccessView, Body::SetGraphicsRootView>();
  table.Recorded<ClearRootArguments, Body::ClearRootArguments>();
}

// Only execution can be recorded. Its parameter block is copied by the size given in the call, so
// the size must cover all that the replay reads.
void FillMetacommands(CommandListTableWriter table) {
  using Body = DdiCommandListMetaCommand;
  table.Direct<InitializeMetaCommand, Body::InitializeMetaCommand>();
  table.Recorded<ExecuteMetaCommand, Body::ExecuteMetaCommand>();
}

// All three DDIs lead to the same body, so nothing in these rows tells a build from a copy or an
// emit. None of them is available in bundles.
void FillAccelerationStructures(CommandListTableWriter table) {
  using Body = DdiCommandListRaytracing;
  table.Direct<BuildRaytracingAccelerationStructure, Body::CountAccelerationStructureWork>();
  table.Direct<EmitRaytracingAccelerationStructurePostbuildInfo,
               Body::CountAccelerationStructureWork>();
  table.Direct<CopyRaytracingAccelerationStructure, Body::CountAccelerationStructureWork>();
}

}  // namespace
}  // namespace ListDdi

// The writer is passed by value, so each group works on its own copy and the rows must land in
// tables that the copies share. No DDI appears in two groups, which leaves the order of these
// calls free; only the order within a group matters. A new group takes effect once it is called
// here.
void FillCommandListRows(CommandListTableWriter table) {
  ListDdi::FillLifeCycle(table);
  ListDdi::FillDrawsAndDispatches(table);
  ListDdi::FillClears(table);
  ListDdi::FillCopiesAndResolves(table);
  ListDdi::FillBarriers(table);
  ListDdi::FillPresentation(table);
  ListDdi::FillQueriesAndPredication(table);
  ListDdi::FillInputAssemblyAndStreamOutput(table);
  ListDdi::FillRasterization(table);
  ListDdi::FillOutputMerger(table);
  ListDdi::FillPipelineStatesAndDescriptorHeaps(table);
  ListDdi::FillRootArguments(table);
  ListDdi::FillMetacommands(table);
  ListDdi::FillAccelerationStructures(table);
}

}  // namespace TORVA
