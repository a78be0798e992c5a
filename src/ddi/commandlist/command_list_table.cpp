// Which body serves which command-list DDI, in direct lists and in bundles. A row that names a
// version replaces the rows above it from that version on.

#include "ddi/commandlist/draw_ddis.h"
#include "ddi/commandlist/list_ddis.h"
#include "ddi/commandlist/root_signature_ddis.h"
#include "ddi/not_implemented.h"
#include "ddi/table_writers.h"
#include "platform/ddi/command_list_ddis.h"

namespace TORVA {
namespace {

void FillLifeCycleAndMarkers(CommandListTableWriter table) {
  table.Direct<ListDdi::CloseCommandList, DdiCommandList::CloseCommandList>();
  table.Bundle<ListDdi::CloseCommandList, NotImplemented>();
  table.Direct<ListDdi::ResetCommandList_Ddi12_2, DdiCommandList::ResetCommandList_Ddi12_2>();
  table.Direct<ListDdi::ResetCommandList, DdiCommandList::ResetCommandList>(Since12_40);
  table.Bundle<ListDdi::ResetCommandList, NotImplemented>();
  table.Recorded<ListDdi::SetMarker, DdiCommandList::SetMarker>();
  table.Recorded<ListDdi::SetProtectedResourceSession,
                 DdiCommandList::SetProtectedResourceSession>();
}

void FillDrawsAndDispatches(CommandListTableWriter table) {
  table.Recorded<ListDdi::DrawInstanced, DdiCommandListDraw::DrawInstanced>();
  table.Recorded<ListDdi::DrawIndexedInstanced, DdiCommandListDraw::DrawIndexedInstanced>();
  table.Recorded<ListDdi::Dispatch, DdiCommandListDraw::Dispatch>();
  table.Recorded<ListDdi::ExecuteIndirect, NotImplemented>();
}

void FillClears(CommandListTableWriter table) {
  table.Direct<ListDdi::ClearUnorderedAccessViewUint, NotImplemented>();
  table.Direct<ListDdi::ClearUnorderedAccessViewFloat, NotImplemented>();
  table.Direct<ListDdi::ClearRenderTargetView, NotImplemented>();
  table.Direct<ListDdi::ClearDepthStencilView, NotImplemented>();
  table.Direct<ListDdi::DiscardResource, NotImplemented>();
}

void FillCopies(CommandListTableWriter table) {
  table.Direct<ListDdi::CopyTextureRegion, NotImplemented>();
  table.Direct<ListDdi::ResourceCopy, NotImplemented>();
  table.Direct<ListDdi::CopyBufferRegion, NotImplemented>();
  table.Direct<ListDdi::AtomicCopyBuffer, NotImplemented>();
  table.Recorded<ListDdi::WriteBufferImmediate, NotImplemented>();
}

void FillTileCopiesAndResolves(CommandListTableWriter table) {
  table.Direct<ListDdi::CopyTiles, NotImplemented>();
  table.Direct<ListDdi::ResourceResolveSubresource, NotImplemented>();
  table.Direct<ListDdi::ResourceResolveSubresourceRegion, NotImplemented>();
}

void FillBarriersAndPresentation(CommandListTableWriter table) {
  table.Direct<ListDdi::ResourceBarrier, NotImplemented>();
  table.Direct<ListDdi::Barrier, NotImplemented>();
  table.Direct<ListDdi::Blt, NotImplemented>();
  table.Direct<ListDdi::Present, NotImplemented>();
}

void FillQueriesAndPredication(CommandListTableWriter table) {
  table.Direct<ListDdi::BeginQuery, NotImplemented>();
  table.Direct<ListDdi::EndQuery, NotImplemented>();
  table.Direct<ListDdi::ResolveQueryData, NotImplemented>();
  table.Direct<ListDdi::SetPredication, NotImplemented>();
}

void FillFixedFunctionState(CommandListTableWriter table) {
  table.Recorded<ListDdi::IaSetTopology, NotImplemented>();
  table.Recorded<ListDdi::RsSetViewports, NotImplemented>();
  table.Recorded<ListDdi::RsSetScissorRects, NotImplemented>();
  table.Recorded<ListDdi::OmSetBlendFactor, NotImplemented>();
  table.Recorded<ListDdi::OmSetStencilRef, NotImplemented>();
  table.Recorded<ListDdi::OMSetDepthBounds, NotImplemented>();
  table.Recorded<ListDdi::SetSamplePositions, NotImplemented>();
  table.Recorded<ListDdi::SetViewInstanceMask, NotImplemented>();
  table.Recorded<ListDdi::OMSetFrontAndBackStencilRef, NotImplemented>();
}

void FillPipelineStateAndRootArguments(CommandListTableWriter table) {
  using Root = DdiCommandListRootSignature;
  table.Recorded<ListDdi::SetPipelineState, DdiCommandListPipelineState::SetPipelineState>();
  table.Recorded<ListDdi::SetComputeRootSignature, Root::SetComputeRootSignature>();
  table.Recorded<ListDdi::SetGraphicsRootSignature, Root::SetGraphicsRootSignature>();
  table.Recorded<ListDdi::SetComputeRootDescriptorTable, Root::SetComputeRootDescriptorTable>();
  table.Recorded<ListDdi::SetGraphicsRootDescriptorTable, Root::SetGraphicsRootDescriptorTable>();
  table.Recorded<ListDdi::SetComputeRoot32BitConstant, Root::SetComputeRoot32BitConstant>();
  table.Recorded<ListDdi::SetGraphicsRoot32BitConstant, Root::SetGraphicsRoot32BitConstant>();
  table.Recorded<ListDdi::SetComputeRoot32BitConstants, Root::SetComputeRoot32BitConstants>();
  table.Recorded<ListDdi::SetGraphicsRoot32BitConstants, Root::SetGraphicsRoot32BitConstants>();
  table.Recorded<ListDdi::SetComputeRootConstantBufferView, Root::SetComputeRootView>();
  table.Recorded<ListDdi::SetGraphicsRootConstantBufferView, Root::SetGraphicsRootView>();
  table.Recorded<ListDdi::SetComputeRootShaderResourceView, Root::SetComputeRootView>();
  table.Recorded<ListDdi::SetGraphicsRootShaderResourceView, Root::SetGraphicsRootView>();
  table.Recorded<ListDdi::SetComputeRootUnorderedAccessView, Root::SetComputeRootView>();
  table.Recorded<ListDdi::SetGraphicsRootUnorderedAccessView, Root::SetGraphicsRootView>();
  table.Recorded<ListDdi::ClearRootArguments, Root::ClearRootArguments>();
}

void FillHeapsBuffersAndTargets(CommandListTableWriter table) {
  table.Recorded<ListDdi::SetDescriptorHeaps, NotImplemented>();
  table.Recorded<ListDdi::IASetIndexBuffer, NotImplemented>();
  table.Recorded<ListDdi::IASetVertexBuffers, NotImplemented>();
  table.Recorded<ListDdi::SOSetTargets, NotImplemented>();
  table.Recorded<ListDdi::OMSetRenderTargets, NotImplemented>();
}

void FillBundles(CommandListTableWriter table) {
  table.Direct<ListDdi::ExecuteBundle, NotImplemented>();
}

void FillMetacommands(CommandListTableWriter table) {
  table.Direct<ListDdi::InitializeMetaCommand, NotImplemented>();
  table.Recorded<ListDdi::ExecuteMetaCommand, NotImplemented>();
}

void FillRayTracingAndMeshes(CommandListTableWriter table) {
  table.Direct<ListDdi::BuildRaytracingAccelerationStructure, NotImplemented>();
  table.Direct<ListDdi::EmitRaytracingAccelerationStructurePostbuildInfo, NotImplemented>();
  table.Direct<ListDdi::CopyRaytracingAccelerationStructure, NotImplemented>();
  table.Direct<ListDdi::SetPipelineState1, NotImplemented>();
  table.Direct<ListDdi::DispatchRays, NotImplemented>();
  table.Recorded<ListDdi::DispatchMesh, NotImplemented>();
}

void FillShadingRateAndStateOverrides(CommandListTableWriter table) {
  table.Recorded<ListDdi::RSSetShadingRate, NotImplemented>();
  table.Recorded<ListDdi::RSSetShadingRateImage, NotImplemented>();
  table.Recorded<ListDdi::RSSetDepthBias, NotImplemented>();
  table.Recorded<ListDdi::IASetIndexBufferStripCutValue, NotImplemented>();
}

}  // namespace

void FillCommandListRows(CommandListTableWriter table) {
  FillLifeCycleAndMarkers(table);
  FillDrawsAndDispatches(table);
  FillClears(table);
  FillCopies(table);
  FillTileCopiesAndResolves(table);
  FillBarriersAndPresentation(table);
  FillQueriesAndPredication(table);
  FillFixedFunctionState(table);
  FillPipelineStateAndRootArguments(table);
  FillHeapsBuffersAndTargets(table);
  FillBundles(table);
  FillMetacommands(table);
  FillRayTracingAndMeshes(table);
  FillShadingRateAndStateOverrides(table);
}

}  // namespace TORVA
