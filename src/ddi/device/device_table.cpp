// Which body serves which device-core DDI. A row that names a version replaces the rows above it
// from that version on. One that names none holds in every table that is long enough for its slot.

#include "ddi/device/command_list_ddis.h"
#include "ddi/device/command_pool_ddis.h"
#include "ddi/device/command_queue_ddis.h"
#include "ddi/device/command_signature_ddis.h"
#include "ddi/device/descriptor_heap_ddis.h"
#include "ddi/device/fence_ddis.h"
#include "ddi/device/fixed_function_ddis.h"
#include "ddi/device/format_ddis.h"
#include "ddi/device/metacommand_ddis.h"
#include "ddi/device/pipeline_library_ddis.h"
#include "ddi/device/pipeline_state_ddis.h"
#include "ddi/device/query_heap_ddis.h"
#include "ddi/device/resource_ddis.h"
#include "ddi/device/root_signature_ddis.h"
#include "ddi/device/shader_ddis.h"
#include "ddi/device/state_object_ddis.h"
#include "ddi/device/view_ddis.h"
#include "ddi/table_writers.h"
#include "platform/ddi/device_ddis.h"

namespace TORVA {
namespace DeviceDdi {
namespace {

// Neither row names a version, so one body answers in old and new tables alike.
void FillFormats(DeviceTableWriter table) {
  using Body = DdiDeviceFormat;
  table.Set(CheckFormatSupport, Body::CheckFormatSupport);
  table.Set(CheckMultisampleQualityLevels, Body::CheckMultisampleQualityLevels);
}

// Size and creation change over together at 12_10. A 12_2 table keeps UnchainedSize and the
// Ddi12_2 creation, while a 12_10 table has both replaced by the second row of each pair.
void FillElementLayouts(DeviceTableWriter table) {
  using Body = DdiDeviceElementLayout;
  // This row has to stay above the versioned one. It names no version, so placed below it would
  // overwrite the 12_10 body in newer tables as well.
  table.Set(CalcPrivateElementLayoutSize, UnchainedSize);
  table.Set(CalcPrivateElementLayoutSize, Body::CalcPrivateElementLayoutSize, Since12_10);
  table.Set(CreateElementLayout, Body::CreateElementLayout_Ddi12_2);
  table.Set(CreateElementLayout, Body::CreateElementLayout, Since12_10);
  table.Set(DestroyElementLayout, Body::DestroyElementLayout);
}

// The same change at 12_10 as for element layouts, but here the older layout has slot constants of
// its own, for the size as well as for the creation. Each body must be paired with the constant of
// its own layout.
void FillBlendStates(DeviceTableWriter table) {
  using Body = DdiDeviceBlendState;
  table.Set(CalcPrivateBlendStateSize_Ddi12_2, UnchainedSize);
  table.Set(CalcPrivateBlendStateSize, Body::CalcPrivateBlendStateSize, Since12_10);
  table.Set(CreateBlendState_Ddi12_2, Body::CreateBlendState_Ddi12_2);
  table.Set(CreateBlendState, Body::CreateBlendState, Since12_10);
  table.Set(DestroyBlendState, Body::DestroyBlendState);
}

// Creation has four generations while the size query switches back and forth. A 12_10 table gets
// UnchainedSize with CreateDepthStencilState_Ddi12_10, a 12_20 table gets the driver's own size
// body with CreateDepthStencilState, and a table of build 99 gets UnchainedSize again with the
// Build99 creation.
void FillDepthStencilStates(DeviceTableWriter table) {
  using Body = DdiDeviceDepthStencilState;
  table.Set(CalcPrivateDepthStencilStateSize, UnchainedSize);
  table.Set(CalcPrivateDepthStencilStateSize, Body::CalcPrivateDepthStencilStateSize, Since12_20);
  // Returns the slot to UnchainedSize for build 99. It must follow the 12_20 row, whose condition
  // newer tables also meet, since the last matching row wins.
  table.Set(CalcPrivateDepthStencilStateSize, UnchainedSize, SinceBuild(99));
  table.Set(CreateDepthStencilState, Body::CreateDepthStencilState_Ddi12_2);
  table.Set(CreateDepthStencilState, Body::CreateDepthStencilState_Ddi12_10, Since12_10);
  table.Set(CreateDepthStencilState, Body::CreateDepthStencilState, Since12_20);
  table.Set(CreateDepthStencilState, Body::CreateDepthStencilState_Build99, SinceBuild(99));
  table.Set(DestroyDepthStencilState, Body::DestroyDepthStencilState);
}

// Creation changes at 12_10 and again at build 99. Unlike the depth-stencil rows, there is no step
// at 12_20, so a 12_20 table still uses what the 12_10 rows put there.
void FillRasterizerStates(DeviceTableWriter table) {
  using Body = DdiDeviceRasterizerState;
  table.Set(CalcPrivateRasterizerStateSize, UnchainedSize);
  table.Set(CalcPrivateRasterizerStateSize, Body::CalcPrivateRasterizerStateSize, Since12_10);
  // Build 99 has its own slot constants here for size and creation, where the depth-stencil rows
  // reuse the ordinary ones.
  table.Set(CalcPrivateRasterizerStateSize_Build99, UnchainedSize, SinceBuild(99));
  table.Set(CreateRasterizerState, Body::CreateRasterizerState_Ddi12_2);
  table.Set(CreateRasterizerState, Body::CreateRasterizerState, Since12_10);
  table.Set(CreateRasterizerState_Build99, Body::CreateRasterizerState_Build99, SinceBuild(99));
  table.Set(DestroyRasterizerState, Body::DestroyRasterizerState);
}

// Fills one shader size slot through three generations of its arguments. The slot is a template
// argument so that the newest body can be instantiated for that very slot, and the older slot
// types are built from its Position, which keeps all three rows on the same table entry.
template <CalcShaderSizeSlot Ddi>
void FillShaderSize(DeviceTableWriter table) {
  using Body = DdiDeviceShader;
  table.Set(CalcShaderSizeSlot_Ddi12_2{Ddi.Position}, Body::CalcPrivateShaderSize_Ddi12_2);
  table.Set(CalcShaderSizeSlot_Ddi12_10{Ddi.Position}, Body::CalcPrivateShaderSize_Ddi12_10,
            Since12_10);
  table.Set(Ddi, Body::CalcPrivateShaderSize<Ddi>, Since12_20);
}

// The counterpart of FillShaderSize for creation. The stage is a template argument too, because
// the bodies are instantiated per stage, and the position is again taken from the newest slot so
// that the generations replace each other in place.
template <ShaderStage Stage, CreateShaderSlot Ddi>
void FillShaderCreation(DeviceTableWriter table) {
  using Body = DdiDeviceShader;
  // In the 12_2 layout compute has a slot constant and a body of its own, without a stage
  // argument. As the branch is chosen at compile time, CreateShader_Ddi12_2 is not instantiated
  // for compute.
  if constexpr (Stage == ShaderStage::Compute) {
    table.Set(CreateComputeShader_Ddi12_2, Body::CreateComputeShader_Ddi12_2);
  } else {
    table.Set(CreateShaderSlot_Ddi12_2{Ddi.Position}, Body::CreateShader_Ddi12_2<Stage>);
  }
  // From here on compute is treated like the other stages, so a 12_10 table replaces either
  // branch's entry with the staged body.
  table.Set(CreateShaderSlot_Ddi12_10{Ddi.Position}, Body::CreateShader_Ddi12_10<Stage>,
            Since12_10);
  table.Set(Ddi, Body::CreateShader<Stage, Ddi>, Since12_20);
}

// Stages that share a size query follow the call that fills it. Each Stage and slot pair must
// match: nothing here would stop a pixel body from being put in the vertex slot.
void FillShaders(DeviceTableWriter table) {
  using Body = DdiDeviceShader;
  using enum ShaderStage;
  FillShaderSize<CalcPrivateShaderSize>(table);
  FillShaderCreation<Vertex, CreateVertexShader>(table);
  FillShaderCreation<Pixel, CreatePixelShader>(table);
  FillShaderCreation<Geometry, CreateGeometryShader>(table);
  FillShaderCreation<Compute, CreateComputeShader>(table);
  // Hull and domain shaders have a size slot of their own, which passes through the same three
  // generations as the general one.
  FillShaderSize<CalcPrivateTessellationShaderSize>(table);
  FillShaderCreation<Hull, CreateHullShader>(table);
  FillShaderCreation<Domain, CreateDomainShader>(table);
  table.Set(DestroyShader, Body::DestroyShader);
  // Amplification and mesh shaders have no older layouts, so they bypass the two helpers and take
  // one row each. Tables too short for these slots go without them.
  table.Set(CreateAmplificationShader,
            Body::CreateShader<Amplification, CreateAmplificationShader>);
  table.Set(CreateMeshShader, Body::CreateShader<Mesh, CreateMeshShader>);
  table.Set(CalcPrivateMeshShaderSize, Body::CalcPrivateShaderSize<CalcPrivateMeshShaderSize>);
}

// Size and creation each go through 12_2, 12_10 and 12_20 in step. The rows are written out rather
// than made by FillShaderSize, because from 12_10 on the size bodies are particular to stream
// output.
void FillStreamOutputShaders(DeviceTableWriter table) {
  using Body = DdiDeviceShader;
  // The oldest size query shares its body with the ordinary shaders; only the later ones have
  // their own.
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
}

// The new layout starts at 12_20, not 12_10. A 12_10 table therefore still has UnchainedSize and
// the Ddi12_2 creation, the one that gets no queue handle.
void FillCommandQueues(DeviceTableWriter table) {
  using Body = DdiDeviceCommandQueue;
  table.Set(CalcPrivateCommandQueueSize_Ddi12_2, UnchainedSize);
  table.Set(CalcPrivateCommandQueueSize, Body::CalcPrivateCommandQueueSize, Since12_20);
  table.Set(CreateCommandQueue_Ddi12_2, Body::CreateCommandQueue_Ddi12_2);
  table.Set(CreateCommandQueue, Body::CreateCommandQueue, Since12_20);
  table.Set(DestroyCommandQueue, Body::DestroyCommandQueue);
}

// One layout for all versions, so no row depends on the order of the others.
void FillCommandAllocators(DeviceTableWriter table) {
  using Body = DdiDeviceCommandAllocator;
  table.Set(CalcPrivateCommandAllocatorSize, Body::CalcPrivateCommandAllocatorSize);
  table.Set(CreateCommandAllocator, Body::CreateCommandAllocator);
  table.Set(DestroyCommandAllocator, Body::DestroyCommandAllocator);
  table.Set(ResetCommandAllocator, Body::ResetCommandAllocator);
}

// Every row starts at 12_40 and none stands above it, so older tables get nothing written here
// even if they are long enough for the slots. Dropping the version from a row would change those
// older tables.
void FillCommandPools(DeviceTableWriter table) {
  using Body = DdiDeviceCommandPool;
  table.Set(CalcPrivateCommandPoolSize, Body::CalcPrivateCommandPoolSize, Since12_40);
  table.Set(CreateCommandPool, Body::CreateCommandPool, Since12_40);
  table.Set(DestroyCommandPool, Body::DestroyCommandPool, Since12_40);
  table.Set(ResetCommandPool, Body::ResetCommandPool, Since12_40);
}

// Unlike the command pools, these rows name no version, and only the table's length decides
// whether they are written.
void FillCommandRecorders(DeviceTableWriter table) {
  using Body = DdiDeviceCommandRecorder;
  table.Set(CalcPrivateCommandRecorderSize, Body::CalcPrivateCommandRecorderSize);
  table.Set(CreateCommandRecorder, Body::CreateCommandRecorder);
  table.Set(DestroyCommandRecorder, Body::DestroyCommandRecorder);
  table.Set(CommandRecorderSetCommandPoolAsTarget, Body::CommandRecorderSetCommandPoolAsTarget);
}

// The group with the most generations, where size and creation do not always change together. A
// 12_20 table takes its size query from the 12_10 row but its creation from the 12_20 row, as no
// size row names 12_20. At 12_30, 12_70 and build 99 both change.
void FillPipelineStates(DeviceTableWriter table) {
  using Body = DdiDevicePipelineState;
  table.Set(CalcPrivatePipelineStateSize_Ddi12_2, UnchainedSize);
  // The 12_10 layout has a slot constant of its own, so UnchainedSize is entered again through it.
  table.Set(CalcPrivatePipelineStateSize_Ddi12_10, UnchainedSize, Since12_10);
  table.Set(CalcPrivatePipelineStateSize_Ddi12_30, Body::CalcPrivatePipelineStateSize_Ddi12_30,
            Since12_30);
  table.Set(CalcPrivatePipelineStateSize, Body::CalcPrivatePipelineStateSize, Since12_70);
  // As with depth-stencil states, build 99 goes back to UnchainedSize and pairs it with a Build99
  // creation. Both rows must come after their 12_70 ones to take effect.
  table.Set(CalcPrivatePipelineStateSize, UnchainedSize, SinceBuild(99));
  table.Set(CreatePipelineState_Ddi12_2, Body::CreatePipelineState_Ddi12_2);
  table.Set(CreatePipelineState_Ddi12_10, Body::CreatePipelineState_Ddi12_10, Since12_10);
  table.Set(CreatePipelineState_Ddi12_20, Body::CreatePipelineState_Ddi12_20, Since12_20);
  table.Set(CreatePipelineState_Ddi12_30, Body::CreatePipelineState_Ddi12_30, Since12_30);
  table.Set(CreatePipelineState, Body::CreatePipelineState, Since12_70);
  table.Set(CreatePipelineState, Body::CreatePipelineState_Build99, SinceBuild(99));
  table.Set(DestroyPipelineState, Body::DestroyPipelineState);
  table.Set(RetrieveShaderComment, Body::RetrieveShaderComment);
}

// The layout changes once, at 12_40, for size and creation together. Even the oldest tables get a
// size body from DdiDeviceCommandList here, not UnchainedSize.
void FillCommandLists(DeviceTableWriter table) {
  using Body = DdiDeviceCommandList;
  table.Set(CalcPrivateCommandListSize_Ddi12_2, Body::CalcPrivateCommandListSize_Ddi12_2);
  table.Set(CalcPrivateCommandListSize, Body::CalcPrivateCommandListSize, Since12_40);
  table.Set(CreateCommandList_Ddi12_2, Body::CreateCommandList_Ddi12_2);
  table.Set(CreateCommandList, Body::CreateCommandList, Since12_40);
  table.Set(DestroyCommandList, Body::DestroyCommandList);
}

void FillFences(DeviceTableWriter table) {
  using Body = DdiDeviceFence;
  table.Set(CalcPrivateFenceSize, Body::CalcPrivateFenceSize);
  table.Set(CreateFence, Body::CreateFence);
  table.Set(DestroyFence, Body::DestroyFence);
}

// The size reported by GetDescriptorSizeInBytes and the one used by the two copies come from the
// same class, so these slots should be served by it together.
void FillDescriptorHeaps(DeviceTableWriter table) {
  using Body = DdiDeviceDescriptorHeap;
  table.Set(CalcPrivateDescriptorHeapSize, Body::CalcPrivateDescriptorHeapSize);
  table.Set(CreateDescriptorHeap, Body::CreateDescriptorHeap);
  table.Set(DestroyDescriptorHeap, Body::DestroyDescriptorHeap);
  table.Set(GetDescriptorSizeInBytes, Body::GetDescriptorSizeInBytes);
  table.Set(GetCPUDescriptorHandleForHeapStart, Body::GetCPUDescriptorHandleForHeapStart);
  table.Set(GetGPUDescriptorHandleForHeapStart, Body::GetGPUDescriptorHandleForHeapStart);
  table.Set(CopyDescriptors, Body::CopyDescriptors);
  table.Set(CopyDescriptorsSimple, Body::CopyDescriptorsSimple);
}

// The views are written straight to descriptors and have no size or destroy slots. Only the
// sampler has a second generation.
void FillViewsAndSamplers(DeviceTableWriter table) {
  using Body = DdiDeviceView;
  table.Set(CreateShaderResourceView, Body::CreateShaderResourceView);
  table.Set(CreateConstantBufferView, Body::CreateConstantBufferView);
  table.Set(CreateSampler, Body::CreateSampler);
  // Replaces only the sampler from build 99 on; the view bodies around it stay in place in those
  // tables.
  table.Set(CreateSampler, Body::CreateSampler_Build99, SinceBuild(99));
  table.Set(CreateUnorderedAccessView, Body::CreateUnorderedAccessView);
  table.Set(CreateRenderTargetView, Body::CreateRenderTargetView);
  table.Set(CreateDepthStencilView, Body::CreateDepthStencilView);
  table.Set(CreateSamplerFeedbackUnorderedAccessView,
            DdiDeviceView::CreateSamplerFeedbackUnorderedAccessView);
}

// Both halves change at 12_10: a 12_2 table pairs UnchainedSize with CreateRootSignature_Ddi12_2,
// and later ones pair the driver's size body with CreateRootSignature.
void FillRootSignatures(DeviceTableWriter table) {
  using Body = DdiDeviceRootSignature;
  table.Set(CalcPrivateRootSignatureSize_Ddi12_2, UnchainedSize);
  table.Set(CalcPrivateRootSignatureSize, Body::CalcPrivateRootSignatureSize, Since12_10);
  table.Set(CreateRootSignature_Ddi12_2, Body::CreateRootSignature_Ddi12_2);
  table.Set(CreateRootSignature, Body::CreateRootSignature, Since12_10);
  table.Set(DestroyRootSignature, Body::DestroyRootSignature);
}

// The resource arguments come in three layouts after the Ddi12_2 one, and the slot's template
// argument says which a row expects. Size and creation must move in step, so that both read the
// same layout. A 12_40 table uses ResourceArgs, a 12_70 table ResourceArgs_Ddi12_70.
void FillHeapsAndResources(DeviceTableWriter table) {
  using Body = DdiDeviceResource;
  table.Set(MapHeap, Body::MapHeap);
  table.Set(UnmapHeap, Body::UnmapHeap);
  table.Set(CalcPrivateHeapAndResourceSizes_Ddi12_2, Body::CalcPrivateHeapAndResourceSizes_Ddi12_2);
  table.Set(CalcPrivateHeapAndResourceSizes<ResourceArgs>, Body::CalcPrivateHeapAndResourceSizes,
            Since12_30);
  table.Set(CalcPrivateHeapAndResourceSizes<ResourceArgs_Ddi12_70>,
            Body::CalcPrivateHeapAndResourceSizes, Since12_70);
  // The 12_80 layout is selected by a build number instead of a version constant, here and in the
  // matching creation and allocation-info rows.
  table.Set(CalcPrivateHeapAndResourceSizes<ResourceArgs_Ddi12_80>,
            Body::CalcPrivateHeapAndResourceSizes, SinceBuild(8));
  table.Set(CreateHeapAndResource_Ddi12_2, Body::CreateHeapAndResource_Ddi12_2);
  table.Set(CreateHeapAndResource<ResourceArgs>, Body::CreateHeapAndResource, Since12_30);
  table.Set(CreateHeapAndResource<ResourceArgs_Ddi12_70>, Body::CreateHeapAndResource, Since12_70);
  table.Set(CreateHeapAndResource<ResourceArgs_Ddi12_80>, Body::CreateHeapAndResource,
            SinceBuild(8));
  table.Set(DestroyHeapAndResource, Body::DestroyHeapAndResource);
  table.Set(CalcPrivateOpenedHeapAndResourceSizes, Body::CalcPrivateOpenedHeapAndResourceSizes);
  // Opening changes at 12_40, independently of the creation rows, while its size query has one
  // layout throughout.
  table.Set(OpenHeapAndResource_Ddi12_2, Body::OpenHeapAndResource_Ddi12_2);
  table.Set(OpenHeapAndResource, Body::OpenHeapAndResource, Since12_40);
}

// The allocation-info rows leave the Ddi12_2 layout at 12_20, earlier than the creation rows,
// which do so at 12_30. A 12_20 table thus reads ResourceArgs here while its creation still takes
// the Ddi12_2 arguments.
void FillResourceQueries(DeviceTableWriter table) {
  using Body = DdiDeviceResource;
  table.Set(GetMipPacking, Body::GetMipPacking);
  table.Set(CheckResourceVirtualAddress, Body::CheckResourceVirtualAddress);
  table.Set(CheckResourceAllocationInfo_Ddi12_2, Body::CheckResourceAllocationInfo_Ddi12_2);
  table.Set(CheckResourceAllocationInfo<ResourceArgs>, Body::CheckResourceAllocationInfo,
            Since12_20);
  table.Set(CheckResourceAllocationInfo<ResourceArgs_Ddi12_70>, Body::CheckResourceAllocationInfo,
            Since12_70);
  table.Set(CheckResourceAllocationInfo<ResourceArgs_Ddi12_80>, Body::CheckResourceAllocationInfo,
            SinceBuild(8));
  table.Set(CheckSubresourceInfo, Body::CheckSubresourceInfo);
  table.Set(CheckExistingResourceAllocationInfo_Ddi12_2,
            Body::CheckExistingResourceAllocationInfo_Ddi12_2);
  table.Set(CheckExistingResourceAllocationInfo, Body::CheckExistingResourceAllocationInfo,
            Since12_20);
  table.Set(CheckResourceAllocationHandle, Body::CheckResourceAllocationHandle);
  // No row stands above this one, so a 12_2 table gets no entry for it from this function.
  table.Set(GetDebugAllocationInfo, Body::GetDebugAllocationInfo, Since12_10);
}

void FillResidency(DeviceTableWriter table) {
  using Body = DdiDeviceResource;
  table.Set(MakeResident, Body::MakeResident);
  table.Set(Evict, Body::Evict);
  table.Set(OfferResources, Body::OfferResources);
  table.Set(ReclaimResources, Body::ReclaimResources);
}

void FillQueryHeaps(DeviceTableWriter table) {
  using Body = DdiDeviceQueryHeap;
  table.Set(CalcPrivateQueryHeapSize, Body::CalcPrivateQueryHeapSize);
  table.Set(CreateQueryHeap, Body::CreateQueryHeap);
  table.Set(DestroyQueryHeap, Body::DestroyQueryHeap);
}

void FillProtectedSessions(DeviceTableWriter table) {
  using Body = DdiDeviceProtectedSession;
  table.Set(CalcPrivateProtectedResourceSessionSize, Body::CalcPrivateProtectedResourceSessionSize);
  table.Set(CreateProtectedResourceSession, Body::CreateProtectedResourceSession);
  table.Set(DestroyProtectedResourceSession, Body::DestroyProtectedResourceSession);
}

// The same three bodies serve all versions, with no UnchainedSize row for the oldest tables.
void FillCommandSignatures(DeviceTableWriter table) {
  using Body = DdiDeviceCommandSignature;
  table.Set(CalcPrivateCommandSignatureSize, Body::CalcPrivateCommandSignatureSize);
  table.Set(CreateCommandSignature, Body::CreateCommandSignature);
  table.Set(DestroyCommandSignature, Body::DestroyCommandSignature);
}

// These slots belong to the device itself, not to an object made from it, so there are no size,
// create and destroy rows.
void FillDeviceInformation(DeviceTableWriter table) {
  using Body = DdiDevice;
  table.Set(GetImplicitPhysicalAdapterMask, Body::GetImplicitPhysicalAdapterMask);
  table.Set(GetPresentPrivateDriverDataSize, Body::GetPresentPrivateDriverDataSize);
  table.Set(QueryNodeMap, Body::QueryNodeMap);
  table.Set(SetDeviceOption64, Body::SetDeviceOption64);
  table.Set(ForwardOnlySlot121, Body::ForwardOnlySlot121);
}

void FillPipelineLibraries(DeviceTableWriter table) {
  using Body = DdiDevicePipelineLibrary;
  table.Set(CalcPrivatePipelineLibrarySize, Body::CalcPrivatePipelineLibrarySize);
  table.Set(CreatePipelineLibrary, Body::CreatePipelineLibrary);
  table.Set(DestroyPipelineLibrary, Body::DestroyPipelineLibrary);
  table.Set(AddPipelineStateToLibrary, Body::AddPipelineStateToLibrary);
  table.Set(CalcSerializedLibrarySize, Body::CalcSerializedLibrarySize);
  table.Set(SerializeLibrary, Body::SerializeLibrary);
}

void FillMetacommands(DeviceTableWriter table) {
  using Body = DdiDeviceMetaCommand;
  table.Set(EnumerateMetaCommands, Body::EnumerateMetaCommands);
  table.Set(EnumerateMetaCommandParameters, Body::EnumerateMetaCommandParameters);
  table.Set(CalcPrivateMetaCommandSize, Body::CalcPrivateMetaCommandSize);
  table.Set(CreateMetaCommand, Body::CreateMetaCommand);
  table.Set(DestroyMetaCommand, Body::DestroyMetaCommand);
  table.Set(GetMetaCommandRequiredParameterInfo, Body::GetMetaCommandRequiredParameterInfo);
}

// In D3D12, adding to a state object yields a new one, which is why the addition has its own size
// query beside that of CreateStateObject.
void FillStateObjects(DeviceTableWriter table) {
  using Body = DdiDeviceStateObject;
  table.Set(CalcPrivateStateObjectSize, Body::CalcPrivateStateObjectSize);
  table.Set(CreateStateObject, Body::CreateStateObject);
  table.Set(DestroyStateObject, Body::DestroyStateObject);
  table.Set(GetRaytracingAccelerationStructurePrebuildInfo,
            Body::GetRaytracingAccelerationStructurePrebuildInfo);
  table.Set(CheckDriverMatchingIdentifier, Body::CheckDriverMatchingIdentifier);
  table.Set(GetShaderIdentifier, Body::GetShaderIdentifier);
  table.Set(GetShaderStackSize, Body::GetShaderStackSize);
  table.Set(GetPipelineStackSize, Body::GetPipelineStackSize);
  table.Set(SetPipelineStackSize, Body::SetPipelineStackSize);
  table.Set(CalcPrivateAddToStateObjectSize, Body::CalcPrivateAddToStateObjectSize);
  table.Set(AddToStateObject, Body::AddToStateObject);
}

// These rows go through SetLegacy, not Set, and all use Ddi12_2 layouts with no later generation
// to replace them.
void FillPipelineBlobs(DeviceTableWriter table) {
  using Body = DdiDeviceLegacy;
  table.SetLegacy(QueryObjectBlob_Ddi12_2, Body::QueryObjectBlob_Ddi12_2);
  table.SetLegacy(ReleaseObjectBlob_Ddi12_2, Body::ReleaseObjectBlob_Ddi12_2);
  table.SetLegacy(CalcPrivateTypedObjectSize_Ddi12_2, Body::CalcPrivateTypedObjectSize_Ddi12_2);
  table.SetLegacy(CreateTypedObject_Ddi12_2, Body::CreateTypedObject_Ddi12_2);
}

}  // namespace
}  // namespace DeviceDdi

// Runs every group on the same table. The writer is passed by value, so the groups share the table
// it writes to and not a state of the writer's own. Order matters inside a group, where later rows
// replace earlier ones. A new group takes effect only once it is called here.
void FillDeviceRows(DeviceTableWriter table) {
  DeviceDdi::FillFormats(table);
  DeviceDdi::FillElementLayouts(table);
  DeviceDdi::FillBlendStates(table);
  DeviceDdi::FillDepthStencilStates(table);
  DeviceDdi::FillRasterizerStates(table);
  DeviceDdi::FillShaders(table);
  DeviceDdi::FillStreamOutputShaders(table);
  DeviceDdi::FillCommandQueues(table);
  DeviceDdi::FillCommandAllocators(table);
  DeviceDdi::FillCommandPools(table);
  DeviceDdi::FillCommandRecorders(table);
  DeviceDdi::FillPipelineStates(table);
  DeviceDdi::FillCommandLists(table);
  DeviceDdi::FillFences(table);
  DeviceDdi::FillDescriptorHeaps(table);
  DeviceDdi::FillViewsAndSamplers(table);
  DeviceDdi::FillRootSignatures(table);
  DeviceDdi::FillHeapsAndResources(table);
  DeviceDdi::FillResourceQueries(table);
  DeviceDdi::FillResidency(table);
  DeviceDdi::FillQueryHeaps(table);
  DeviceDdi::FillProtectedSessions(table);
  DeviceDdi::FillCommandSignatures(table);
  DeviceDdi::FillDeviceInformation(table);
  DeviceDdi::FillPipelineLibraries(table);
  DeviceDdi::FillMetacommands(table);
  DeviceDdi::FillStateObjects(table);
  DeviceDdi::FillPipelineBlobs(table);
}

}  // namespace TORVA
