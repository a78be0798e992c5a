// The device-core DDIs, each with its signature and its position in the table. Every interface from
// 12.10 on shares this numbering and only appends to it. A DDI whose arguments changed has one
// constant for each form, the older ones named for the version that introduced them. A DDI that the
// driver does not implement is declared with its leading handle alone.

#pragma once

#include <cstdint>

#include "base/result.h"
#include "platform/ddi/blend.h"
#include "platform/ddi/command_list.h"
#include "platform/ddi/command_queue.h"
#include "platform/ddi/depth_stencil.h"
#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/element_layout.h"
#include "platform/ddi/fence.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/pipeline_state.h"
#include "platform/ddi/query_heap.h"
#include "platform/ddi/rasterizer.h"
#include "platform/ddi/residency.h"
#include "platform/ddi/resource.h"
#include "platform/ddi/root_signature.h"
#include "platform/ddi/shader.h"
#include "platform/ddi/views.h"
#include "platform/slot.h"

namespace TORVA::DeviceDdi {

// Formats
inline constexpr Slot<void(D3D12DDI_HDEVICE, Format, FormatSupport*)> CheckFormatSupport{0};
inline constexpr Slot<void(D3D12DDI_HDEVICE, Format, uint32_t sampleCount, MultisampleQueryFlags,
                           uint32_t* levels)>
    CheckMultisampleQualityLevels{1};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE, uint32_t* packedMips,
                           uint32_t* tiles)>
    GetMipPacking{2};

// Fixed-function states
template <class Desc>
using CalcSizeSlot = Slot<uint64_t(D3D12DDI_HDEVICE, const Desc*)>;
template <class Desc, class Handle>
using CreateSlot = Slot<void(D3D12DDI_HDEVICE, const Desc*, Handle)>;

inline constexpr CalcSizeSlot<CreateElementLayoutArgs> CalcPrivateElementLayoutSize{3};
inline constexpr CreateSlot<CreateElementLayoutArgs, D3D12DDI_HELEMENTLAYOUT> CreateElementLayout{
    4};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HELEMENTLAYOUT)> DestroyElementLayout{5};
inline constexpr CalcSizeSlot<BlendDesc> CalcPrivateBlendStateSize{6};
inline constexpr CalcSizeSlot<BlendDesc_Ddi12_2> CalcPrivateBlendStateSize_Ddi12_2{6};
inline constexpr CreateSlot<BlendDesc, D3D12DDI_HBLENDSTATE> CreateBlendState{7};
inline constexpr CreateSlot<BlendDesc_Ddi12_2, D3D12DDI_HBLENDSTATE> CreateBlendState_Ddi12_2{7};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HBLENDSTATE)> DestroyBlendState{8};
inline constexpr CalcSizeSlot<DepthStencilDesc> CalcPrivateDepthStencilStateSize{9};
inline constexpr CreateSlot<DepthStencilDesc, D3D12DDI_HDEPTHSTENCILSTATE> CreateDepthStencilState{
    10};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HDEPTHSTENCILSTATE)> DestroyDepthStencilState{
    11};
inline constexpr CalcSizeSlot<IntegerBiasRasterizerDesc> CalcPrivateRasterizerStateSize{12};
inline constexpr CalcSizeSlot<RasterizerDesc> CalcPrivateRasterizerStateSize_Build99{12};
inline constexpr CreateSlot<IntegerBiasRasterizerDesc, D3D12DDI_HRASTERIZERSTATE>
    CreateRasterizerState{13};
inline constexpr CreateSlot<RasterizerDesc, D3D12DDI_HRASTERIZERSTATE>
    CreateRasterizerState_Build99{13};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HRASTERIZERSTATE)> DestroyRasterizerState{14};

// Shaders. The stages share their signatures, so an older form is named by its type and takes the
// position of the newest: `CreateShaderSlot_Ddi12_10{CreateHullShader.Position}`.
using CalcShaderSizeSlot = CalcSizeSlot<ShaderArgs>;
using CalcShaderSizeSlot_Ddi12_10 = CalcSizeSlot<ShaderArgs_Ddi12_10>;
using CalcShaderSizeSlot_Ddi12_2 =
    CalcSizeSlot<void>;  // Of the bytecode, or a stream-output record.
using CreateShaderSlot = CreateSlot<ShaderArgs, D3D12DDI_HSHADER>;
using CreateShaderSlot_Ddi12_10 = CreateSlot<ShaderArgs_Ddi12_10, D3D12DDI_HSHADER>;
using CreateShaderSlot_Ddi12_2 =
    Slot<void(D3D12DDI_HDEVICE, const uint32_t* bytecode, D3D12DDI_HROOTSIGNATURE, D3D12DDI_HSHADER,
              uint64_t signatures, uint32_t flags)>;

inline constexpr CalcShaderSizeSlot CalcPrivateShaderSize{15};
inline constexpr CreateShaderSlot CreateVertexShader{16};
inline constexpr CreateShaderSlot CreatePixelShader{17};
inline constexpr CreateShaderSlot CreateGeometryShader{18};
inline constexpr CreateShaderSlot CreateComputeShader{19};
inline constexpr Slot<void(D3D12DDI_HDEVICE, const uint32_t* bytecode, D3D12DDI_HROOTSIGNATURE,
                           D3D12DDI_HSHADER, uint32_t flags)>
    CreateComputeShader_Ddi12_2{19};
inline constexpr CalcSizeSlot<StreamOutputShaderArgs> CalcPrivateGeometryShaderWithStreamOutput{20};
inline constexpr CalcSizeSlot<StreamOutputShaderArgs_Ddi12_10>
    CalcPrivateGeometryShaderWithStreamOutput_Ddi12_10{20};
inline constexpr CalcShaderSizeSlot_Ddi12_2 CalcPrivateGeometryShaderWithStreamOutput_Ddi12_2{20};
inline constexpr CreateSlot<StreamOutputShaderArgs, D3D12DDI_HSHADER>
    CreateGeometryShaderWithStreamOutput{21};
inline constexpr CreateSlot<StreamOutputShaderArgs_Ddi12_10, D3D12DDI_HSHADER>
    CreateGeometryShaderWithStreamOutput_Ddi12_10{21};
inline constexpr Slot<void(D3D12DDI_HDEVICE, const StreamOutputShaderArgs_Ddi12_2*,
                           D3D12DDI_HSHADER, uint64_t signatures, uint32_t flags)>
    CreateGeometryShaderWithStreamOutput_Ddi12_2{21};
inline constexpr CalcShaderSizeSlot CalcPrivateTessellationShaderSize{22};
inline constexpr CreateShaderSlot CreateHullShader{23};
inline constexpr CreateShaderSlot CreateDomainShader{24};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HSHADER)> DestroyShader{25};
inline constexpr CreateShaderSlot CreateAmplificationShader{118};
inline constexpr CreateShaderSlot CreateMeshShader{119};
inline constexpr CalcShaderSizeSlot CalcPrivateMeshShaderSize{120};

// Command queues and protected sessions
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE, const CreateCommandQueueArgs*)>
    CalcPrivateCommandQueueSize{26};
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE, const CreateCommandQueueArgs_Ddi12_2*)>
    CalcPrivateCommandQueueSize_Ddi12_2{CalcPrivateCommandQueueSize.Position};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const CreateCommandQueueArgs*,
                              D3D12DDI_HCOMMANDQUEUE, RuntimeHandle)>
    CreateCommandQueue{27};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const CreateCommandQueueArgs_Ddi12_2*)>
    CreateCommandQueue_Ddi12_2{CreateCommandQueue.Position};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDQUEUE)> DestroyCommandQueue{28};
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE, const void* args)>
    CalcPrivateProtectedResourceSessionSize{96};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const void* args,
                              D3D12DDI_HPROTECTEDRESOURCESESSION, RuntimeHandle)>
    CreateProtectedResourceSession{97};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HPROTECTEDRESOURCESESSION)>
    DestroyProtectedResourceSession{98};

// Command allocators, pools and recorders
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE, const CreateCommandAllocatorArgs*)>
    CalcPrivateCommandAllocatorSize{29};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const CreateCommandAllocatorArgs*)>
    CreateCommandAllocator{30};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDALLOCATOR)> DestroyCommandAllocator{
    31};
inline constexpr Slot<void(D3D12DDI_HCOMMANDALLOCATOR)> ResetCommandAllocator{32};
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE, const CreateCommandRecorderArgs*)>
    CalcPrivateCommandRecorderSize{92};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const CreateCommandRecorderArgs*,
                              D3D12DDI_HCOMMANDRECORDER)>
    CreateCommandRecorder{93};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDRECORDER)> DestroyCommandRecorder{94};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDRECORDER, D3D12DDI_HCOMMANDPOOL)>
    CommandRecorderSetCommandPoolAsTarget{95};
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE, const CreateCommandPoolArgs*)>
    CalcPrivateCommandPoolSize{29};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const CreateCommandPoolArgs*,
                              D3D12DDI_HCOMMANDPOOL)>
    CreateCommandPool{30};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDPOOL)> DestroyCommandPool{31};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDPOOL)> ResetCommandPool{32};

// Pipeline states
template <class Args>
using CalcPipelineSizeSlot = Slot<uint64_t(D3D12DDI_HDEVICE, const Args*)>;
template <class Args>
using CreatePipelineSlot =
    Slot<HRESULT(D3D12DDI_HDEVICE, const Args*, D3D12DDI_HPIPELINESTATE, RuntimeHandle)>;
inline constexpr CalcPipelineSizeSlot<CreatePipelineStateArgs_Ddi12_2>
    CalcPrivatePipelineStateSize_Ddi12_2{33};
inline constexpr CalcPipelineSizeSlot<CreatePipelineStateArgs_Ddi12_10>
    CalcPrivatePipelineStateSize_Ddi12_10{33};
inline constexpr CalcPipelineSizeSlot<CreatePipelineStateArgs_Ddi12_30>
    CalcPrivatePipelineStateSize_Ddi12_30{33};
inline constexpr CalcPipelineSizeSlot<CreatePipelineStateArgs> CalcPrivatePipelineStateSize{33};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const CreatePipelineStateArgs_Ddi12_2*)>
    CreatePipelineState_Ddi12_2{34};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const CreatePipelineStateArgs_Ddi12_10*,
                              D3D12DDI_HPIPELINESTATE)>
    CreatePipelineState_Ddi12_10{34};
inline constexpr CreatePipelineSlot<CreatePipelineStateArgs_Ddi12_10> CreatePipelineState_Ddi12_20{
    34};
inline constexpr CreatePipelineSlot<CreatePipelineStateArgs_Ddi12_30> CreatePipelineState_Ddi12_30{
    34};
inline constexpr CreatePipelineSlot<CreatePipelineStateArgs> CreatePipelineState{34};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HPIPELINESTATE)> DestroyPipelineState{35};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, D3D12DDI_HPIPELINESTATE, wchar_t* buffer,
                              uint64_t* sizeInBytes)>
    RetrieveShaderComment{83};

// Command lists
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE, const CreateCommandListArgs_Ddi12_2*)>
    CalcPrivateCommandListSize_Ddi12_2{36};
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE, const CreateCommandListArgs*)>
    CalcPrivateCommandListSize{36};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const CreateCommandListArgs_Ddi12_2*)>
    CreateCommandList_Ddi12_2{37};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const CreateCommandListArgs*, D3D12DDI_HCOMMANDLIST,
                              RuntimeHandle)>
    CreateCommandList{37};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDLIST)> DestroyCommandList{38};

// Fences
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE, const CreateFenceArgs*)> CalcPrivateFenceSize{39};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, D3D12DDI_HFENCE, const CreateFenceArgs*)>
    CreateFence{40};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HFENCE)> DestroyFence{41};

// Descriptor heaps
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE, const CreateDescriptorHeapArgs*)>
    CalcPrivateDescriptorHeapSize{42};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const CreateDescriptorHeapArgs*,
                              D3D12DDI_HDESCRIPTORHEAP)>
    CreateDescriptorHeap{43};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HDESCRIPTORHEAP)> DestroyDescriptorHeap{44};
inline constexpr Slot<uint32_t(D3D12DDI_HDEVICE, DescriptorHeapType)> GetDescriptorSizeInBytes{45};
inline constexpr Slot<D3D12DDI_CPU_DESCRIPTOR_HANDLE(D3D12DDI_HDEVICE, D3D12DDI_HDESCRIPTORHEAP)>
    GetCPUDescriptorHandleForHeapStart{46};
inline constexpr Slot<D3D12DDI_GPU_DESCRIPTOR_HANDLE(D3D12DDI_HDEVICE, D3D12DDI_HDESCRIPTORHEAP)>
    GetGPUDescriptorHandleForHeapStart{47};
inline constexpr Slot<void(D3D12DDI_HDEVICE, uint32_t toCount,
                           const D3D12DDI_CPU_DESCRIPTOR_HANDLE* toStarts, const uint32_t* toSizes,
                           uint32_t fromCount, const D3D12DDI_CPU_DESCRIPTOR_HANDLE* fromStarts,
                           const uint32_t* fromSizes, DescriptorHeapType)>
    CopyDescriptors{66};
inline constexpr Slot<void(D3D12DDI_HDEVICE, uint32_t count, D3D12DDI_CPU_DESCRIPTOR_HANDLE to,
                           D3D12DDI_CPU_DESCRIPTOR_HANDLE from, DescriptorHeapType)>
    CopyDescriptorsSimple{67};

// Views and samplers
inline constexpr Slot<void(D3D12DDI_HDEVICE, const ShaderResourceViewDesc*,
                           D3D12DDI_CPU_DESCRIPTOR_HANDLE)>
    CreateShaderResourceView{48};
inline constexpr Slot<void(D3D12DDI_HDEVICE, const ConstantBufferViewDesc*,
                           D3D12DDI_CPU_DESCRIPTOR_HANDLE)>
    CreateConstantBufferView{49};
inline constexpr Slot<void(D3D12DDI_HDEVICE, const CreateSamplerArgs*,
                           D3D12DDI_CPU_DESCRIPTOR_HANDLE)>
    CreateSampler{50};
inline constexpr Slot<void(D3D12DDI_HDEVICE, const UnorderedAccessViewDesc*,
                           D3D12DDI_CPU_DESCRIPTOR_HANDLE)>
    CreateUnorderedAccessView{51};
inline constexpr Slot<void(D3D12DDI_HDEVICE, const RenderTargetViewDesc*,
                           D3D12DDI_CPU_DESCRIPTOR_HANDLE)>
    CreateRenderTargetView{52};
inline constexpr Slot<void(D3D12DDI_HDEVICE, const DepthStencilViewDesc*,
                           D3D12DDI_CPU_DESCRIPTOR_HANDLE)>
    CreateDepthStencilView{53};
inline constexpr Slot<void(D3D12DDI_HDEVICE)> CreateSamplerFeedbackUnorderedAccessView{117};

// Root signatures
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE, const CreateRootSignatureArgs*)>
    CalcPrivateRootSignatureSize{54};
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE, const CreateRootSignatureArgs_Ddi12_2*)>
    CalcPrivateRootSignatureSize_Ddi12_2{CalcPrivateRootSignatureSize.Position};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const CreateRootSignatureArgs*,
                              D3D12DDI_HROOTSIGNATURE)>
    CreateRootSignature{55};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const CreateRootSignatureArgs_Ddi12_2*,
                              D3D12DDI_HROOTSIGNATURE)>
    CreateRootSignature_Ddi12_2{CreateRootSignature.Position};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HROOTSIGNATURE)> DestroyRootSignature{56};

// Heaps and resources
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, D3D12DDI_HHEAP, void** address)> MapHeap{57};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HHEAP)> UnmapHeap{58};
template <class Args>
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const HeapArgs*, D3D12DDI_HHEAP, RuntimeHandle,
                              Args*, const ClearValue*, ProtectedSessionHandle, D3D10DDI_HRESOURCE)>
    CreateHeapAndResource{60};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const HeapArgs*, D3D12DDI_HHEAP, RuntimeHandle,
                              ResourceArgs*, const ClearValue*, D3D10DDI_HRESOURCE)>
    CreateHeapAndResource_Ddi12_2{60};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HHEAP, D3D10DDI_HRESOURCE)>
    DestroyHeapAndResource{61};
inline constexpr Slot<HeapAndResourceSizes(D3D12DDI_HDEVICE, const OpenHeapArgs*)>
    CalcPrivateOpenedHeapAndResourceSizes{64};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const OpenHeapArgs*, D3D12DDI_HHEAP, RuntimeHandle,
                              ProtectedSessionHandle, D3D10DDI_HRESOURCE)>
    OpenHeapAndResource{65};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const OpenHeapArgs*, D3D12DDI_HHEAP, RuntimeHandle,
                              D3D10DDI_HRESOURCE)>
    OpenHeapAndResource_Ddi12_2{65};

// Resource queries
template <class Args>
inline constexpr Slot<HeapAndResourceSizes(D3D12DDI_HDEVICE, const HeapArgs*, const Args*,
                                           ProtectedSessionHandle)>
    CalcPrivateHeapAndResourceSizes{59};
inline constexpr Slot<HeapAndResourceSizes(D3D12DDI_HDEVICE, const HeapArgs*, const ResourceArgs*)>
    CalcPrivateHeapAndResourceSizes_Ddi12_2{59};
inline constexpr Slot<GpuAddress(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE)> CheckResourceVirtualAddress{
    74};
template <class Args, class Allocation = ResourceAllocation>
inline constexpr Slot<void(D3D12DDI_HDEVICE, Args*, ResourceOptimizationFlags,
                           uint32_t alignmentCap, uint32_t nodeMask, Allocation*)>
    CheckResourceAllocationInfo{75};
inline constexpr auto CheckResourceAllocationInfo_Ddi12_2 =
    CheckResourceAllocationInfo<ResourceArgs, ResourceAllocation_Ddi12_2>;
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE, uint32_t subresource,
                           SubresourceInfo*)>
    CheckSubresourceInfo{76};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE, ResourceAllocation*)>
    CheckExistingResourceAllocationInfo{77};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE, ResourceAllocation_Ddi12_2*,
                           uint32_t* allocationHandle)>
    CheckExistingResourceAllocationInfo_Ddi12_2{77};
inline constexpr Slot<uint32_t(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE)> CheckResourceAllocationHandle{
    84};

// Residency
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, MakeResidentArgs*)> MakeResident{62};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const EvictArgs*)> Evict{63};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const OfferResourcesArgs*)> OfferResources{78};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, ReclaimResourcesArgs*)> ReclaimResources{79};

// Query heaps
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE, const QueryHeapArgs*)> CalcPrivateQueryHeapSize{
    68};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const QueryHeapArgs*, D3D12DDI_HQUERYHEAP)>
    CreateQueryHeap{69};
inline constexpr Slot<void(D3D12DDI_HDEVICE, D3D12DDI_HQUERYHEAP)> DestroyQueryHeap{70};

// Command signatures
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE)> CalcPrivateCommandSignatureSize{71};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE)> CreateCommandSignature{72};
inline constexpr Slot<void(D3D12DDI_HDEVICE)> DestroyCommandSignature{73};

// Device information
inline constexpr Slot<uint32_t(D3D12DDI_HDEVICE)> GetImplicitPhysicalAdapterMask{80};
inline constexpr Slot<uint32_t(D3D12DDI_HDEVICE)> GetPresentPrivateDriverDataSize{81};
inline constexpr Slot<void(D3D12DDI_HDEVICE)> QueryNodeMap{82};
inline constexpr Slot<void(D3D12DDI_HDEVICE)> GetDebugAllocationInfo{91};
inline constexpr Slot<void(D3D12DDI_HDEVICE)> SetDeviceOption64{114};
inline constexpr Slot<void(D3D12DDI_HDEVICE)> ForwardToSibling{121};

// Pipeline libraries
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE)> CalcPrivatePipelineLibrarySize{85};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE)> CreatePipelineLibrary{86};
inline constexpr Slot<void(D3D12DDI_HDEVICE)> DestroyPipelineLibrary{87};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE)> AddPipelineStateToLibrary{88};
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE)> CalcSerializedLibrarySize{89};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE)> SerializeLibrary{90};

// Metacommands
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE)> EnumerateMetaCommands{99};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE)> EnumerateMetaCommandParameters{100};
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE)> CalcPrivateMetaCommandSize{101};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE)> CreateMetaCommand{102};
inline constexpr Slot<void(D3D12DDI_HDEVICE)> DestroyMetaCommand{103};
inline constexpr Slot<void(D3D12DDI_HMETACOMMAND)> GetMetaCommandRequiredParameterInfo{104};

// State objects
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE)> CalcPrivateStateObjectSize{105};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE)> CreateStateObject{106};
inline constexpr Slot<void(D3D12DDI_HDEVICE)> DestroyStateObject{107};
inline constexpr Slot<void(D3D12DDI_HDEVICE)> GetRaytracingAccelerationStructurePrebuildInfo{108};
inline constexpr Slot<uint32_t(D3D12DDI_HDEVICE)> CheckDriverMatchingIdentifier{109};
inline constexpr Slot<uint64_t(D3D12DDI_HSTATEOBJECT)> GetShaderIdentifier{110};
inline constexpr Slot<uint32_t(D3D12DDI_HSTATEOBJECT)> GetShaderStackSize{111};
inline constexpr Slot<uint32_t(D3D12DDI_HSTATEOBJECT)> GetPipelineStackSize{112};
inline constexpr Slot<void(D3D12DDI_HSTATEOBJECT)> SetPipelineStackSize{113};
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE)> CalcPrivateAddToStateObjectSize{115};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE)> AddToStateObject{116};

// Interface 12.2 alone has these. They push every later DDI back by their number.
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE)> QueryObjectBlob_Ddi12_2{57};
inline constexpr Slot<void(D3D12DDI_HDEVICE)> ReleaseObjectBlob_Ddi12_2{58};
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE)> CalcPrivateTypedObjectSize_Ddi12_2{59};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE)> CreateTypedObject_Ddi12_2{60};

}  // namespace TORVA::DeviceDdi
