// Which body serves which device-core DDI. A row that names a version replaces the rows above it
// from that version on.

#include "ddi/not_implemented.h"
#include "ddi/table_writers.h"
#include "platform/ddi/device_ddis.h"

namespace TORVA {
namespace {

void FillFormats(DeviceTableWriter table) {
  table.Set(DeviceDdi::CheckFormatSupport, NotImplemented);
  table.Set(DeviceDdi::CheckMultisampleQualityLevels, NotImplemented);
  table.Set(DeviceDdi::GetMipPacking, NotImplemented);
}

void FillFixedFunctionStates(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateElementLayoutSize, NotImplemented);
  table.Set(DeviceDdi::CreateElementLayout, NotImplemented);
  table.Set(DeviceDdi::DestroyElementLayout, NotImplemented);
  table.Set(DeviceDdi::CalcPrivateBlendStateSize, NotImplemented);
  table.Set(DeviceDdi::CreateBlendState, NotImplemented);
  table.Set(DeviceDdi::DestroyBlendState, NotImplemented);
  table.Set(DeviceDdi::CalcPrivateDepthStencilStateSize, NotImplemented);
  table.Set(DeviceDdi::CreateDepthStencilState, NotImplemented);
  table.Set(DeviceDdi::DestroyDepthStencilState, NotImplemented);
  table.Set(DeviceDdi::CalcPrivateRasterizerStateSize, NotImplemented);
  table.Set(DeviceDdi::CreateRasterizerState, NotImplemented);
  table.Set(DeviceDdi::DestroyRasterizerState, NotImplemented);
}

void FillShaders(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateShaderSize, NotImplemented);
  table.Set(DeviceDdi::CreateVertexShader, NotImplemented);
  table.Set(DeviceDdi::CreatePixelShader, NotImplemented);
  table.Set(DeviceDdi::CreateGeometryShader, NotImplemented);
  table.Set(DeviceDdi::CreateComputeShader, NotImplemented);
  table.Set(DeviceDdi::CalcPrivateGeometryShaderWithStreamOutput, NotImplemented);
  table.Set(DeviceDdi::CreateGeometryShaderWithStreamOutput, NotImplemented);
  table.Set(DeviceDdi::CalcPrivateTessellationShaderSize, NotImplemented);
  table.Set(DeviceDdi::CreateHullShader, NotImplemented);
  table.Set(DeviceDdi::CreateDomainShader, NotImplemented);
  table.Set(DeviceDdi::DestroyShader, NotImplemented);
  table.Set(DeviceDdi::CreateAmplificationShader, NotImplemented);
  table.Set(DeviceDdi::CreateMeshShader, NotImplemented);
  table.Set(DeviceDdi::CalcPrivateMeshShaderSize, NotImplemented);
}

void FillCommandQueuesAndProtectedSessions(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateCommandQueueSize, NotImplemented);
  table.Set(DeviceDdi::CreateCommandQueue, NotImplemented);
  table.Set(DeviceDdi::DestroyCommandQueue, NotImplemented);
  table.Set(DeviceDdi::CalcPrivateProtectedResourceSessionSize, NotImplemented);
  table.Set(DeviceDdi::CreateProtectedResourceSession, NotImplemented);
  table.Set(DeviceDdi::DestroyProtectedResourceSession, NotImplemented);
}

void FillCommandAllocatorsPoolsAndRecorders(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateCommandAllocatorSize, NotImplemented);
  table.Set(DeviceDdi::CreateCommandAllocator, NotImplemented);
  table.Set(DeviceDdi::DestroyCommandAllocator, NotImplemented);
  table.Set(DeviceDdi::ResetCommandAllocator, NotImplemented);
  table.Set(DeviceDdi::CalcPrivateCommandRecorderSize, NotImplemented);
  table.Set(DeviceDdi::CreateCommandRecorder, NotImplemented);
  table.Set(DeviceDdi::DestroyCommandRecorder, NotImplemented);
  table.Set(DeviceDdi::CommandRecorderSetCommandPoolAsTarget, NotImplemented);
  table.Set(DeviceDdi::CalcPrivateCommandPoolSize, NotImplemented, Since12_40);
  table.Set(DeviceDdi::CreateCommandPool, NotImplemented, Since12_40);
  table.Set(DeviceDdi::DestroyCommandPool, NotImplemented, Since12_40);
  table.Set(DeviceDdi::ResetCommandPool, NotImplemented, Since12_40);
}

void FillPipelineStates(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivatePipelineStateSize, NotImplemented);
  table.Set(DeviceDdi::CreatePipelineState, NotImplemented);
  table.Set(DeviceDdi::DestroyPipelineState, NotImplemented);
  table.Set(DeviceDdi::RetrieveShaderComment, NotImplemented);
}

void FillCommandLists(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateCommandListSize, NotImplemented);
  table.Set(DeviceDdi::CreateCommandList, NotImplemented);
  table.Set(DeviceDdi::DestroyCommandList, NotImplemented);
}

void FillFences(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateFenceSize, NotImplemented);
  table.Set(DeviceDdi::CreateFence, NotImplemented);
  table.Set(DeviceDdi::DestroyFence, NotImplemented);
}

void FillDescriptorHeaps(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateDescriptorHeapSize, NotImplemented);
  table.Set(DeviceDdi::CreateDescriptorHeap, NotImplemented);
  table.Set(DeviceDdi::DestroyDescriptorHeap, NotImplemented);
  table.Set(DeviceDdi::GetDescriptorSizeInBytes, NotImplemented);
  table.Set(DeviceDdi::GetCPUDescriptorHandleForHeapStart, NotImplemented);
  table.Set(DeviceDdi::GetGPUDescriptorHandleForHeapStart, NotImplemented);
  table.Set(DeviceDdi::CopyDescriptors, NotImplemented);
  table.Set(DeviceDdi::CopyDescriptorsSimple, NotImplemented);
}

void FillViewsAndSamplers(DeviceTableWriter table) {
  table.Set(DeviceDdi::CreateShaderResourceView, NotImplemented);
  table.Set(DeviceDdi::CreateConstantBufferView, NotImplemented);
  table.Set(DeviceDdi::CreateSampler, NotImplemented);
  table.Set(DeviceDdi::CreateUnorderedAccessView, NotImplemented);
  table.Set(DeviceDdi::CreateRenderTargetView, NotImplemented);
  table.Set(DeviceDdi::CreateDepthStencilView, NotImplemented);
  table.Set(DeviceDdi::CreateSamplerFeedbackUnorderedAccessView, NotImplemented);
}

void FillRootSignatures(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateRootSignatureSize, NotImplemented);
  table.Set(DeviceDdi::CreateRootSignature, NotImplemented);
  table.Set(DeviceDdi::DestroyRootSignature, NotImplemented);
}

void FillHeapsAndResources(DeviceTableWriter table) {
  table.Set(DeviceDdi::MapHeap, NotImplemented);
  table.Set(DeviceDdi::UnmapHeap, NotImplemented);
  table.Set(DeviceDdi::CreateHeapAndResource, NotImplemented);
  table.Set(DeviceDdi::DestroyHeapAndResource, NotImplemented);
  table.Set(DeviceDdi::OpenHeapAndResource, NotImplemented);
}

void FillResourceQueries(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateHeapAndResourceSizes, NotImplemented);
  table.Set(DeviceDdi::CalcPrivateOpenedHeapAndResourceSizes, NotImplemented);
  table.Set(DeviceDdi::CheckResourceVirtualAddress, NotImplemented);
  table.Set(DeviceDdi::CheckResourceAllocationInfo, NotImplemented);
  table.Set(DeviceDdi::CheckSubresourceInfo, NotImplemented);
  table.Set(DeviceDdi::CheckExistingResourceAllocationInfo, NotImplemented);
  table.Set(DeviceDdi::CheckResourceAllocationHandle, NotImplemented);
}

void FillResidency(DeviceTableWriter table) {
  table.Set(DeviceDdi::MakeResident, NotImplemented);
  table.Set(DeviceDdi::Evict, NotImplemented);
  table.Set(DeviceDdi::OfferResources, NotImplemented);
  table.Set(DeviceDdi::ReclaimResources, NotImplemented);
}

void FillQueryHeaps(DeviceTableWriter table) {
  table.Set(DeviceDdi::CalcPrivateQueryHeapSize, NotImplemented);
  table.Set(DeviceDdi::CreateQueryHeap, NotImplemented);
  table.Set(DeviceDdi::DestroyQueryHeap, NotImplemented);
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
