// Which body serves which device-core DDI. A row that names a version replaces the rows above it
// from that version on.

#include "ddi/device/command_list_ddis.h"
#include "ddi/device/command_pool_ddis.h"
#include "ddi/device/command_queue_ddis.h"
#include "ddi/device/descriptor_heap_ddis.h"
#include "ddi/device/fence_ddis.h"
#include "ddi/device/fixed_function_ddis.h"
#include "ddi/device/format_ddis.h"
#include "ddi/device/pipeline_state_ddis.h"
#include "ddi/device/query_heap_ddis.h"
#include "ddi/device/resource_ddis.h"
#include "ddi/device/root_signature_ddis.h"
#include "ddi/device/shader_ddis.h"
#include "ddi/device/view_ddis.h"
#include "ddi/not_implemented.h"
#include "ddi/table_writers.h"
#include "platform/ddi/device_ddis.h"

namespace TORVA {
namespace {

void FillFormats(DeviceTableWriter table) {
  table.Set(DeviceDdi::CheckFormatSupport, DdiDeviceFormat::CheckFormatSupport);
  table.Set(DeviceDdi::CheckMultisampleQualityLevels,
            DdiDeviceFormat::CheckMultisampleQualityLevels);
  table.Set(DeviceDdi::GetMipPacking, DdiDeviceResource::GetMipPacking);
}

void FillFixedFunctionStates(DeviceTableWriter table) {
  using namespace DeviceDdi;
  using Layout = DdiDeviceElementLayout;
  table.Set(CalcPrivateElementLayoutSize, UnchainedSize);
  table.Set(CalcPrivateElementLayoutSize, Layout::CalcPrivateElementLayoutSize, Since12_10);
  table.Set(CreateElementLayout, Layout::CreateElementLayout_Ddi12_2);
  table.Set(CreateElementLayout, Layout::CreateElementLayout, Since12_10);
  table.Set(DestroyElementLayout, Layout::DestroyElementLayout);

  table.Set(CalcPrivateBlendStateSize_Ddi12_2, UnchainedSize);
  table.Set(CalcPrivateBlendStateSize, DdiDeviceBlendState::CalcPrivateBlendStateSize, Since12_10);
  table.Set(CreateBlendState_Ddi12_2, DdiDeviceBlendState::CreateBlendState_Ddi12_2);
  table.Set(CreateBlendState, DdiDeviceBlendState::CreateBlendState, Since12_10);
  table.Set(DestroyBlendState, DdiDeviceBlendState::DestroyBlendState);

  using Depth = DdiDeviceDepthStencilState;
  table.Set(CalcPrivateDepthStencilStateSize, UnchainedSize);
  table.Set(CalcPrivateDepthStencilStateSize, Depth::CalcPrivateDepthStencilStateSize, Since12_20);
  table.Set(CalcPrivateDepthStencilStateSize, UnchainedSize, SinceBuild(99));
  table.Set(CreateDepthStencilState, Depth::CreateDepthStencilState_Ddi12_2);
  table.Set(CreateDepthStencilState, Depth::CreateDepthStencilState_Ddi12_10, Since12_10);
  table.Set(CreateDepthStencilState, Depth::CreateDepthStencilState, Since12_20);
  table.Set(CreateDepthStencilState, Depth::CreateDepthStencilState_Build99, SinceBuild(99));
  table.Set(DestroyDepthStencilState, Depth::DestroyDepthStencilState);

  using Raster = DdiDeviceRasterizerState;
  table.Set(CalcPrivateRasterizerStateSize, UnchainedSize);
  table.Set(CalcPrivateRasterizerStateSize, Raster::CalcPrivateRasterizerStateSize, Since12_10);
  table.Set(CalcPrivateRasterizerStateSize_Build99, UnchainedSize, SinceBuild(99));
  table.Set(CreateRasterizerState, Raster::CreateRasterizerState_Ddi12_2);
  table.Set(CreateRasterizerState, Raster::CreateRasterizerState, Since12_10);
  table.Set(CreateRasterizerState_Build99, Raster::CreateRasterizerState_Build99, SinceBuild(99));
  table.Set(DestroyRasterizerState, Raster::DestroyRasterizerState);
}

template <DeviceDdi::CalcShaderSizeSlot Ddi>
void FillShaderSize(DeviceTableWriter table) {
  using Body = DdiDeviceShader;
  table.Set(DeviceDdi::CalcShaderSizeSlot_Ddi12_2{Ddi.Position},
            Body::CalcPrivateShaderSize_Ddi12_2);
  table.Set(DeviceDdi::CalcShaderSizeSlot_Ddi12_10{Ddi.Position},
            Body::CalcPrivateShaderSize_Ddi12_10, Since12_10);
  table.Set(Ddi, Body::CalcPrivateShaderSize<Ddi>, Since12_20);
}

template <ShaderStage Stage, DeviceDdi::CreateShaderSlot Ddi>
void FillShaderCreation(DeviceTableWriter table) {
  using Body = DdiDeviceShader;
  if constexpr (Stage == ShaderStage::Compute) {
    table.Set(DeviceDdi::CreateComputeShader_Ddi12_2, Body::CreateComputeShader_Ddi12_2);
  } else {
    table.Set(DeviceDdi::CreateShaderSlot_Ddi12_2{Ddi.Position}, Body::CreateShader_Ddi12_2<Stage>);
  }
  table.Set(DeviceDdi::CreateShaderSlot_Ddi12_10{Ddi.Position}, Body::CreateShader_Ddi12_10<Stage>,
            Since12_10);
  table.Set(Ddi, Body::CreateShader<Stage, Ddi>, Since12_20);
}

void FillShaders(DeviceTableWriter table) {
  using namespace DeviceDdi;
  using enum ShaderStage;
  using Body = DdiDeviceShader;
  FillShaderSize<CalcPrivateShaderSize>(table);
  FillShaderSize<CalcPrivateTessellationShaderSize>(table);
  FillShaderCreation<Vertex, CreateVertexShader>(table);
  FillShaderCreation<Pixel, CreatePixelShader>(table);
  FillShaderCreation<Geometry, CreateGeometryShader>(table);
  FillShaderCreation<Compute, CreateComputeShader>(table);
  FillShaderCreation<Hull, CreateHullShader>(table);
  FillShaderCreation<Domain, CreateDomainShader>(table);
  table.Set(DestroyShader, Body::DestroyShader);

  table.Set(CalcPrivateGeometryShaderWithStreamOutput_Ddi12_2, Body::CalcPrivateShaderSize_Ddi12_2);
  table.Set(CalcPrivateGeometryShaderWithStreamOutput_Ddi12_10,
            Body::CalcPrivateGeometryShaderWithStreamOutput_Ddi12_10, Since12_10);
  table.Set(CalcPrivateGeometryShaderWithStreamOutput,
            Body::CalcPrivateGeometryShaderWithStreamOutput, Since12_20);
  table.Set(CreateGeometryShaderWithStreamOutput_Ddi12_2,
            Body::CreateGeometryShaderWithStreamOutput_Ddi12_2);
  table.Set(CreateGeometryShaderWithStreamOutput_Ddi12_10,
            Body::CreateGeometryShaderWithStreamOutput_Ddi12_10, Since12_10);
  table.Set(CreateGeometryShaderWithStreamOutput, Body::CreateGeometryShaderWithStreamOutput,
            Since12_20);

  table.Set(CalcPrivateMeshShaderSize, Body::CalcPrivateShaderSize<CalcPrivateMeshShaderSize>,
            Since12_70);
  table.Set(CreateAmplificationShader, Body::CreateShader<Amplification, CreateAmplificationShader>,
            Since12_70);
  table.Set(CreateMeshShader, Body::CreateShader<Mesh, CreateMeshShader>, Since12_70);
}

void FillCommandQueuesAndProtectedSessions(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateCommandQueueSize_Ddi12_2, UnchainedSize);
  table.Set(DeviceDdi::CalcPrivateCommandQueueSize,
            DdiDeviceCommandQueue::CalcPrivateCommandQueueSize, Since12_20);
  table.Set(DeviceDdi::CreateCommandQueue_Ddi12_2,
            DdiDeviceCommandQueue::CreateCommandQueue_Ddi12_2);
  table.Set(DeviceDdi::CreateCommandQueue, DdiDeviceCommandQueue::CreateCommandQueue, Since12_20);
  table.Set(DeviceDdi::DestroyCommandQueue, DdiDeviceCommandQueue::DestroyCommandQueue);
  table.Set(DeviceDdi::CalcPrivateProtectedResourceSessionSize,
            DdiDeviceProtectedSession::CalcPrivateProtectedResourceSessionSize);
  table.Set(DeviceDdi::CreateProtectedResourceSession,
            DdiDeviceProtectedSession::CreateProtectedResourceSession);
  table.Set(DeviceDdi::DestroyProtectedResourceSession,
            DdiDeviceProtectedSession::DestroyProtectedResourceSession);
}

void FillCommandAllocatorsPoolsAndRecorders(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateCommandAllocatorSize,
            DdiDeviceCommandAllocator::CalcPrivateCommandAllocatorSize);
  table.Set(DeviceDdi::CreateCommandAllocator, DdiDeviceCommandAllocator::CreateCommandAllocator);
  table.Set(DeviceDdi::DestroyCommandAllocator, DdiDeviceCommandAllocator::DestroyCommandAllocator);
  table.Set(DeviceDdi::ResetCommandAllocator, DdiDeviceCommandAllocator::ResetCommandAllocator);
  table.Set(DeviceDdi::CalcPrivateCommandRecorderSize,
            DdiDeviceCommandRecorder::CalcPrivateCommandRecorderSize);
  table.Set(DeviceDdi::CreateCommandRecorder, DdiDeviceCommandRecorder::CreateCommandRecorder);
  table.Set(DeviceDdi::DestroyCommandRecorder, DdiDeviceCommandRecorder::DestroyCommandRecorder);
  table.Set(DeviceDdi::CommandRecorderSetCommandPoolAsTarget,
            DdiDeviceCommandRecorder::CommandRecorderSetCommandPoolAsTarget);
  table.Set(DeviceDdi::CalcPrivateCommandPoolSize, DdiDeviceCommandPool::CalcPrivateCommandPoolSize,
            Since12_40);
  table.Set(DeviceDdi::CreateCommandPool, DdiDeviceCommandPool::CreateCommandPool, Since12_40);
  table.Set(DeviceDdi::DestroyCommandPool, DdiDeviceCommandPool::DestroyCommandPool, Since12_40);
  table.Set(DeviceDdi::ResetCommandPool, DdiDeviceCommandPool::ResetCommandPool, Since12_40);
}

void FillPipelineStates(DeviceTableWriter table) {
  using namespace DeviceDdi;
  using Ddis = DdiDevicePipelineState;
  table.Set(CalcPrivatePipelineStateSize_Ddi12_2, Ddis::CalcOwnSize);
  table.Set(CalcPrivatePipelineStateSize_Ddi12_10, Ddis::CalcOwnSize, Since12_10);
  table.Set(CalcPrivatePipelineStateSize_Ddi12_30, Ddis::CalcPrivatePipelineStateSize_Ddi12_30,
            Since12_30);
  table.Set(CalcPrivatePipelineStateSize, Ddis::CalcPrivatePipelineStateSize, Since12_70);
  table.Set(CalcPrivatePipelineStateSize, Ddis::CalcOwnSize, SinceBuild(99));
  table.Set(CreatePipelineState_Ddi12_2, Ddis::CreatePipelineState_Ddi12_2);
  table.Set(CreatePipelineState_Ddi12_10, Ddis::CreatePipelineState_Ddi12_10, Since12_10);
  table.Set(CreatePipelineState_Ddi12_20, Ddis::CreatePipelineState_Ddi12_20, Since12_20);
  table.Set(CreatePipelineState_Ddi12_30, Ddis::CreatePipelineState_Ddi12_30, Since12_30);
  table.Set(CreatePipelineState, Ddis::CreatePipelineState, Since12_70);
  table.Set(CreatePipelineState, Ddis::CreatePipelineState_Build99, SinceBuild(99));
  table.Set(DestroyPipelineState, Ddis::DestroyPipelineState);
  table.Set(RetrieveShaderComment, Ddis::RetrieveShaderComment);
}

void FillCommandLists(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateCommandListSize_Ddi12_2,
            DdiDeviceCommandList::CalcPrivateCommandListSize_Ddi12_2);
  table.Set(DeviceDdi::CalcPrivateCommandListSize, DdiDeviceCommandList::CalcPrivateCommandListSize,
            Since12_40);
  table.Set(DeviceDdi::CreateCommandList_Ddi12_2, DdiDeviceCommandList::CreateCommandList_Ddi12_2);
  table.Set(DeviceDdi::CreateCommandList, DdiDeviceCommandList::CreateCommandList, Since12_40);
  table.Set(DeviceDdi::DestroyCommandList, DdiDeviceCommandList::DestroyCommandList);
}

void FillFences(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateFenceSize, DdiDeviceFence::CalcPrivateFenceSize);
  table.Set(DeviceDdi::CreateFence, DdiDeviceFence::CreateFence);
  table.Set(DeviceDdi::DestroyFence, DdiDeviceFence::DestroyFence);
}

void FillDescriptorHeaps(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateDescriptorHeapSize,
            DdiDeviceDescriptorHeap::CalcPrivateDescriptorHeapSize);
  table.Set(DeviceDdi::CreateDescriptorHeap, DdiDeviceDescriptorHeap::CreateDescriptorHeap);
  table.Set(DeviceDdi::DestroyDescriptorHeap, DdiDeviceDescriptorHeap::DestroyDescriptorHeap);
  table.Set(DeviceDdi::GetDescriptorSizeInBytes, DdiDeviceDescriptorHeap::GetDescriptorSizeInBytes);
  table.Set(DeviceDdi::GetCPUDescriptorHandleForHeapStart,
            DdiDeviceDescriptorHeap::GetCPUDescriptorHandleForHeapStart);
  table.Set(DeviceDdi::GetGPUDescriptorHandleForHeapStart,
            DdiDeviceDescriptorHeap::GetGPUDescriptorHandleForHeapStart);
  table.Set(DeviceDdi::CopyDescriptors, DdiDeviceDescriptorHeap::CopyDescriptors);
  table.Set(DeviceDdi::CopyDescriptorsSimple, DdiDeviceDescriptorHeap::CopyDescriptorsSimple);
}

void FillViewsAndSamplers(DeviceTableWriter table) {
  table.Set(DeviceDdi::CreateShaderResourceView, DdiDeviceView::CreateShaderResourceView);
  table.Set(DeviceDdi::CreateConstantBufferView, DdiDeviceView::CreateConstantBufferView);
  table.Set(DeviceDdi::CreateSampler, DdiDeviceView::CreateSampler);
  table.Set(DeviceDdi::CreateSampler, DdiDeviceView::CreateSampler_Build99, SinceBuild(99));
  table.Set(DeviceDdi::CreateUnorderedAccessView, DdiDeviceView::CreateUnorderedAccessView);
  table.Set(DeviceDdi::CreateRenderTargetView, DdiDeviceView::CreateRenderTargetView);
  table.Set(DeviceDdi::CreateDepthStencilView, DdiDeviceView::CreateDepthStencilView);
  table.Set(DeviceDdi::CreateSamplerFeedbackUnorderedAccessView, NotImplemented);
}

void FillRootSignatures(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateRootSignatureSize_Ddi12_2, UnchainedSize);
  table.Set(DeviceDdi::CalcPrivateRootSignatureSize,
            DdiDeviceRootSignature::CalcPrivateRootSignatureSize, Since12_10);
  table.Set(DeviceDdi::CreateRootSignature_Ddi12_2,
            DdiDeviceRootSignature::CreateRootSignature_Ddi12_2);
  table.Set(DeviceDdi::CreateRootSignature, DdiDeviceRootSignature::CreateRootSignature,
            Since12_10);
  table.Set(DeviceDdi::DestroyRootSignature, DdiDeviceRootSignature::DestroyRootSignature);
}

template <class Args>
void FillResourceCreation(DeviceTableWriter table, DdiVersion since) {
  table.Set(DeviceDdi::CreateHeapAndResource<Args>, DdiDeviceResource::CreateHeapAndResource<Args>,
            since);
}

void FillHeapsAndResources(DeviceTableWriter table) {
  using Body = DdiDeviceResource;
  table.Set(DeviceDdi::MapHeap, Body::MapHeap);
  table.Set(DeviceDdi::UnmapHeap, Body::UnmapHeap);
  table.Set(DeviceDdi::CreateHeapAndResource_Ddi12_2, Body::CreateHeapAndResource_Ddi12_2);
  FillResourceCreation<ResourceArgs>(table, Since12_30);
  FillResourceCreation<ResourceArgs_Ddi12_70>(table, Since12_70);
  FillResourceCreation<ResourceArgs_Ddi12_80>(table, SinceBuild(8));
  table.Set(DeviceDdi::DestroyHeapAndResource, Body::DestroyHeapAndResource);
  table.Set(DeviceDdi::CalcPrivateOpenedHeapAndResourceSizes,
            Body::CalcPrivateOpenedHeapAndResourceSizes);
  table.Set(DeviceDdi::OpenHeapAndResource_Ddi12_2, Body::OpenHeapAndResource_Ddi12_2);
  table.Set(DeviceDdi::OpenHeapAndResource, Body::OpenHeapAndResource, Since12_40);
}

void FillResourceQueries(DeviceTableWriter table) {
  using Body = DdiDeviceResource;
  table.Set(DeviceDdi::CalcPrivateHeapAndResourceSizes_Ddi12_2,
            Body::CalcPrivateHeapAndResourceSizes_Ddi12_2);
  table.Set(DeviceDdi::CalcPrivateHeapAndResourceSizes<ResourceArgs>,
            Body::CalcPrivateHeapAndResourceSizes, Since12_30);
  table.Set(DeviceDdi::CalcPrivateHeapAndResourceSizes<ResourceArgs_Ddi12_70>,
            Body::CalcPrivateHeapAndResourceSizes, Since12_70);
  table.Set(DeviceDdi::CalcPrivateHeapAndResourceSizes<ResourceArgs_Ddi12_80>,
            Body::CalcPrivateHeapAndResourceSizes, SinceBuild(8));
  table.Set(DeviceDdi::CheckResourceVirtualAddress, Body::CheckResourceVirtualAddress);
  table.Set(DeviceDdi::CheckResourceAllocationInfo_Ddi12_2,
            Body::CheckResourceAllocationInfo_Ddi12_2);
  table.Set(DeviceDdi::CheckResourceAllocationInfo<ResourceArgs>, Body::CheckResourceAllocationInfo,
            Since12_20);
  table.Set(DeviceDdi::CheckResourceAllocationInfo<ResourceArgs_Ddi12_70>,
            Body::CheckResourceAllocationInfo, Since12_70);
  table.Set(DeviceDdi::CheckResourceAllocationInfo<ResourceArgs_Ddi12_80>,
            Body::CheckResourceAllocationInfo, SinceBuild(8));
  table.Set(DeviceDdi::CheckSubresourceInfo, Body::CheckSubresourceInfo);
  table.Set(DeviceDdi::CheckExistingResourceAllocationInfo_Ddi12_2,
            Body::CheckExistingResourceAllocationInfo_Ddi12_2);
  table.Set(DeviceDdi::CheckExistingResourceAllocationInfo,
            Body::CheckExistingResourceAllocationInfo, Since12_20);
  table.Set(DeviceDdi::CheckResourceAllocationHandle, Body::CheckResourceAllocationHandle);
}

void FillResidency(DeviceTableWriter table) {
  table.Set(DeviceDdi::MakeResident, DdiDeviceResource::MakeResident);
  table.Set(DeviceDdi::Evict, DdiDeviceResource::Evict);
  table.Set(DeviceDdi::OfferResources, DdiDeviceResource::OfferResources);
  table.Set(DeviceDdi::ReclaimResources, DdiDeviceResource::ReclaimResources);
}

void FillQueryHeaps(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateQueryHeapSize, DdiDeviceQueryHeap::CalcPrivateQueryHeapSize);
  table.Set(DeviceDdi::CreateQueryHeap, DdiDeviceQueryHeap::CreateQueryHeap);
  table.Set(DeviceDdi::DestroyQueryHeap, DdiDeviceQueryHeap::DestroyQueryHeap);
}

void FillCommandSignatures(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateCommandSignatureSize, NotImplemented);
  table.Set(DeviceDdi::CreateCommandSignature, NotImplemented);
  table.Set(DeviceDdi::DestroyCommandSignature, NotImplemented);
}

void FillDeviceInformation(DeviceTableWriter table) {
  table.Set(DeviceDdi::GetImplicitPhysicalAdapterMask, NotImplemented);
  table.Set(DeviceDdi::GetPresentPrivateDriverDataSize, NotImplemented);
  table.Set(DeviceDdi::QueryNodeMap, NotImplemented);
  table.Set(DeviceDdi::GetDebugAllocationInfo, NotImplemented);
  table.Set(DeviceDdi::SetDeviceOption64, NotImplemented);
  table.Set(DeviceDdi::ForwardToSibling, NotImplemented);
}

void FillPipelineLibraries(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivatePipelineLibrarySize, NotImplemented);
  table.Set(DeviceDdi::CreatePipelineLibrary, NotImplemented);
  table.Set(DeviceDdi::DestroyPipelineLibrary, NotImplemented);
  table.Set(DeviceDdi::AddPipelineStateToLibrary, NotImplemented);
  table.Set(DeviceDdi::CalcSerializedLibrarySize, NotImplemented);
  table.Set(DeviceDdi::SerializeLibrary, NotImplemented);
}

void FillMetacommands(DeviceTableWriter table) {
  table.Set(DeviceDdi::EnumerateMetaCommands, NotImplemented);
  table.Set(DeviceDdi::EnumerateMetaCommandParameters, NotImplemented);
  table.Set(DeviceDdi::CalcPrivateMetaCommandSize, NotImplemented);
  table.Set(DeviceDdi::CreateMetaCommand, NotImplemented);
  table.Set(DeviceDdi::DestroyMetaCommand, NotImplemented);
  table.Set(DeviceDdi::GetMetaCommandRequiredParameterInfo, NotImplemented);
}

void FillStateObjects(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateStateObjectSize, NotImplemented);
  table.Set(DeviceDdi::CreateStateObject, NotImplemented);
  table.Set(DeviceDdi::DestroyStateObject, NotImplemented);
  table.Set(DeviceDdi::GetRaytracingAccelerationStructurePrebuildInfo, NotImplemented);
  table.Set(DeviceDdi::CheckDriverMatchingIdentifier, NotImplemented);
  table.Set(DeviceDdi::GetShaderIdentifier, NotImplemented);
  table.Set(DeviceDdi::GetShaderStackSize, NotImplemented);
  table.Set(DeviceDdi::GetPipelineStackSize, NotImplemented);
  table.Set(DeviceDdi::SetPipelineStackSize, NotImplemented);
  table.Set(DeviceDdi::CalcPrivateAddToStateObjectSize, NotImplemented);
  table.Set(DeviceDdi::AddToStateObject, NotImplemented);
}

void FillPipelineBlobs(DeviceTableWriter table) {
  table.SetLegacy(DeviceDdi::QueryObjectBlob_Ddi12_2, NotImplemented);
  table.SetLegacy(DeviceDdi::ReleaseObjectBlob_Ddi12_2, NotImplemented);
  table.SetLegacy(DeviceDdi::CalcPrivateTypedObjectSize_Ddi12_2, NotImplemented);
  table.SetLegacy(DeviceDdi::CreateTypedObject_Ddi12_2, NotImplemented);
}

}  // namespace

void FillDeviceRows(DeviceTableWriter table) {
  FillFormats(table);
  FillFixedFunctionStates(table);
  FillShaders(table);
  FillCommandQueuesAndProtectedSessions(table);
  FillCommandAllocatorsPoolsAndRecorders(table);
  FillPipelineStates(table);
  FillCommandLists(table);
  FillFences(table);
  FillDescriptorHeaps(table);
  FillViewsAndSamplers(table);
  FillRootSignatures(table);
  FillHeapsAndResources(table);
  FillResourceQueries(table);
  FillResidency(table);
  FillQueryHeaps(table);
  FillCommandSignatures(table);
  FillDeviceInformation(table);
  FillPipelineLibraries(table);
  FillMetacommands(table);
  FillStateObjects(table);
  FillPipelineBlobs(table);
}

}  // namespace TORVA
