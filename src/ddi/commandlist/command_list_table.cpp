// Which body serves which command-list DDI, in direct lists and in bundles. A row that names a
// version replaces the rows above it from that version on.

#include "ddi/commandlist/barrier_ddis.h"
#include "ddi/commandlist/clear_ddis.h"
#include "ddi/commandlist/draw_ddis.h"
#include "ddi/commandlist/list_ddis.h"
#include "ddi/commandlist/raytracing_ddis.h"
#include "ddi/commandlist/resource_copy_ddis.h"
#include "ddi/commandlist/root_signature_ddis.h"
#include "ddi/commandlist/state_ddis.h"
#include "ddi/not_implemented.h"
#include "ddi/table_writers.h"
#include "platform/ddi/command_list_ddis.h"

namespace TORVA {
namespace {

void FillLifeCycleAndMarkers(CommandListTableWriter table) {
  table.Direct<ListDdi::CloseCommandList, DdiCommandList::CloseCommandList>();
  table.Bundle<ListDdi::CloseCommandList, NoWork>();
  table.Direct<ListDdi::ResetCommandList_Ddi12_2, DdiCommandList::ResetCommandList_Ddi12_2>();
  table.Direct<ListDdi::ResetCommandList, DdiCommandList::ResetCommandList>(Since12_40);
  table.Bundle<ListDdi::ResetCommandList, DdiCommandList::ResetCommandList_Bundle>();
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
  table.Direct<ListDdi::ClearUnorderedAccessViewUint,
               DdiCommandListClear::ClearUnorderedAccessViewUint>();
  table.Direct<ListDdi::ClearUnorderedAccessViewFloat,
               DdiCommandListClear::ClearUnorderedAccessViewFloat>();
  table.Direct<ListDdi::ClearRenderTargetView, DdiCommandListClear::ClearRenderTargetView>();
  table.Direct<ListDdi::ClearDepthStencilView, DdiCommandListClear::ClearDepthStencilView>();
  table.Direct<ListDdi::DiscardResource, DdiCommandListClear::DiscardResource>();
}

void FillCopies(CommandListTableWriter table) {
  table.Direct<ListDdi::CopyTextureRegion, DdiCommandListResourceCopy::CopyTextureRegion>();
  table.Direct<ListDdi::ResourceCopy, DdiCommandListResourceCopy::ResourceCopy>();
  table.Direct<ListDdi::CopyBufferRegion, DdiCommandListResourceCopy::CopyBufferRegion>();
  table.Direct<ListDdi::AtomicCopyBuffer, DdiCommandListResourceCopy::AtomicCopyBuffer>();
  table.Recorded<ListDdi::WriteBufferImmediate, DdiCommandListResourceCopy::WriteBufferImmediate>();
}

void FillTileCopiesAndResolves(CommandListTableWriter table) {
  table.Direct<ListDdi::CopyTiles, NotImplemented>();
  table.Direct<ListDdi::ResourceResolveSubresource, NotImplemented>();
  table.Direct<ListDdi::ResourceResolveSubresourceRegion, NotImplemented>();
}

void FillBarriersAndPresentation(CommandListTableWriter table) {
  using Barriers = DdiCommandListBarrier;
  table.Direct<ListDdi::ResourceBarrier_Ddi12_2, Barriers::ResourceBarrier_V1>();
  table.Direct<ListDdi::ResourceBarrier, Barriers::ResourceBarrier>(Since12_20);
  table.Direct<ListDdi::Barrier_Build8, Barriers::Barrier_V1>();
  table.Direct<ListDdi::Barrier, Barriers::Barrier>(SinceBuild(ShortBarrierRecordBuild));
  table.Direct<ListDdi::Blt, DdiCommandList::Blt>();
  table.Direct<ListDdi::Present_Ddi12_2, DdiCommandList::Present_V1>();
  table.Direct<ListDdi::Present_Ddi12_20, DdiCommandList::Present_V2>(Since12_20);
  table.Direct<ListDdi::Present, DdiCommandList::Present>(Since12_50);
}

void FillQueriesAndPredication(CommandListTableWriter table) {
  table.Direct<ListDdi::BeginQuery, NotImplemented>();
  table.Direct<ListDdi::EndQuery, NotImplemented>();
  table.Direct<ListDdi::ResolveQueryData, NotImplemented>();
  table.Direct<ListDdi::SetPredication, NotImplemented>();
}

void FillFixedFunctionState(CommandListTableWriter table) {
  table.Recorded<ListDdi::IaSetTopology, DdiCommandListInputAssembly::IaSetTopology>();
  table.Recorded<ListDdi::RsSetViewports, DdiCommandListRasterState::RsSetViewports>();
  table.Recorded<ListDdi::RsSetScissorRects, DdiCommandListRasterState::RsSetScissorRects>();
  table.Recorded<ListDdi::OmSetBlendFactor, DdiCommandListBlendState::OmSetBlendFactor>();
  table.Recorded<ListDdi::OmSetStencilRef, DdiCommandListDepthStencilState::OmSetStencilRef>();
  table.Recorded<ListDdi::OMSetDepthBounds, DdiCommandListDepthStencilState::OMSetDepthBounds>();
  table.Recorded<ListDdi::SetSamplePositions, DdiCommandListRasterState::SetSamplePositions>();
  table.Recorded<ListDdi::SetViewInstanceMask, DdiCommandListRasterState::SetViewInstanceMask>();
  table.Recorded<ListDdi::OMSetFrontAndBackStencilRef,
                 DdiCommandListDepthStencilState::OMSetFrontAndBackStencilRef>();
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
  table.Direct<ListDdi::SetDescriptorHeaps, DdiCommandListDescriptorHeap::SetDescriptorHeaps>();
  table.Bundle<ListDdi::SetDescriptorHeaps, NoWork>();  // They must be the executing list's.
  table.Recorded<ListDdi::IASetIndexBuffer, DdiCommandListIndexBufferView::IASetIndexBuffer>();
  table.Recorded<ListDdi::IASetVertexBuffers, DdiCommandListVertexBufferView::IASetVertexBuffers>();
  table.Recorded<ListDdi::SOSetTargets, DdiCommandListStreamOutputBufferView::SOSetTargets>();
  table.Recorded<ListDdi::OMSetRenderTargets, DdiCommandListRenderTargetView::OMSetRenderTargets>();
}

void FillBundles(CommandListTableWriter table) {
  table.Direct<ListDdi::ExecuteBundle, DdiCommandList::ExecuteBundle>();
}

void FillMetacommands(CommandListTableWriter table) {
  table.Direct<ListDdi::InitializeMetaCommand, NotImplemented>();
  table.Recorded<ListDdi::ExecuteMetaCommand, NotImplemented>();
}

void FillRayTracingAndMeshes(CommandListTableWriter table) {
  constexpr auto CountWork = DdiCommandListRaytracing::CountAccelerationStructureWork;
  table.Direct<ListDdi::BuildRaytracingAccelerationStructure, CountWork>();
  table.Direct<ListDdi::EmitRaytracingAccelerationStructurePostbuildInfo, CountWork>();
  table.Direct<ListDdi::CopyRaytracingAccelerationStructure, CountWork>();
  table.Direct<ListDdi::SetPipelineState1, DdiCommandListPipelineState::SetPipelineState1>();
  table.Direct<ListDdi::DispatchRays, DdiCommandListDraw::DispatchRays>();
  table.Recorded<ListDdi::DispatchMesh, DdiCommandListDraw::DispatchMesh>();
}

void FillShadingRateAndStateOverrides(CommandListTableWriter table) {
  table.Recorded<ListDdi::RSSetShadingRate, DdiCommandListRasterState::RSSetShadingRate>();
  table.Recorded<ListDdi::RSSetShadingRateImage, NoWork>();
  table.Recorded<ListDdi::RSSetDepthBias, DdiCommandListRasterState::RSSetDepthBias>();
  table.Recorded<ListDdi::IASetIndexBufferStripCutValue,
                 DdiCommandListIndexBufferView::IASetIndexBufferStripCutValue>();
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
