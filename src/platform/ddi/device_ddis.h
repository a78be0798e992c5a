// The device-core DDIs, each with its signature and its position in the table. Every interface from
// 12.10 on shares this numbering and only appends to it.
//
// A DDI whose arguments changed has one constant for each form: one under the plain name, and the
// others named for the version that introduced them. A DDI that the driver does not implement is
// declared with its leading handle alone.

#pragma once

#include <cstdint>

#include "base/result.h"
#include "platform/ddi/blend.h"
#include "platform/ddi/command_list.h"
#include "platform/ddi/command_queue.h"
#include "platform/ddi/command_signature.h"
#include "platform/ddi/debug_allocations.h"
#include "platform/ddi/depth_stencil.h"
#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/element_layout.h"
#include "platform/ddi/fence.h"
#include "platform/ddi/format.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/metacommand.h"
#include "platform/ddi/pipeline_state.h"
#include "platform/ddi/query_heap.h"
#include "platform/ddi/rasterizer.h"
#include "platform/ddi/residency.h"
#include "platform/ddi/resource.h"
#include "platform/ddi/root_signature.h"
#include "platform/ddi/sampler.h"
#include "platform/ddi/shader.h"
#include "platform/ddi/state_object.h"
#include "platform/ddi/views.h"
#include "platform/slot.h"

namespace TORVA::DeviceDdi {

// The signature leaves out the device handle, which comes first.
template <class Signature>
using DeviceSlot = typename LedBy<D3D12DDI_HDEVICE, Signature>::Type;

// The signatures that most families share.
template <class Args>
using CalcSizeSlot = Slot<uint64_t(D3D12DDI_HDEVICE, const Args*)>;
// Arguments come before the handle, and the result is void unless a family names one, so a create
// without HRESULT cannot report failure by its return value. CreateSlot<QueryHeapArgs,
// D3D12DDI_HQUERYHEAP, HRESULT> is HRESULT(D3D12DDI_HDEVICE, const QueryHeapArgs*,
// D3D12DDI_HQUERYHEAP).
template <class Args, class Handle, class Result = void>
using CreateSlot = Slot<Result(D3D12DDI_HDEVICE, const Args*, Handle)>;
template <class Handle>
using DestroySlot = Slot<void(D3D12DDI_HDEVICE, Handle)>;

// Formats
inline constexpr auto CheckFormatSupport = DeviceSlot<void(Format, FormatSupport*)>{0};
inline constexpr auto CheckMultisampleQualityLevels =
    DeviceSlot<void(Format, uint32_t sampleCount, MultisampleQueryFlags, uint32_t* levels)>{1};

// Element layouts
inline constexpr auto CalcPrivateElementLayoutSize = CalcSizeSlot<CreateElementLayoutArgs>{3};
// The pattern of the families with a CalcPrivate DDI: the runtime asks that DDI for a size,
// allocates the storage itself and passes it here as the handle. The size answered for a record
// must therefore cover what this call builds from the same record.
inline constexpr auto CreateElementLayout =
    CreateSlot<CreateElementLayoutArgs, D3D12DDI_HELEMENTLAYOUT>{4};
inline constexpr auto DestroyElementLayout = DestroySlot<D3D12DDI_HELEMENTLAYOUT>{5};

// Blend states
inline constexpr auto CalcPrivateBlendStateSize = CalcSizeSlot<BlendDesc>{6};
// Taking the position from the plain form keeps both forms in one table entry and the number
// written once. The table's version decides which form, and so which record type, the entry holds.
inline constexpr auto CalcPrivateBlendStateSize_Ddi12_2 =
    CalcSizeSlot<BlendDesc_Ddi12_2>{CalcPrivateBlendStateSize.Position};
inline constexpr auto CreateBlendState = CreateSlot<BlendDesc, D3D12DDI_HBLENDSTATE>{7};
inline constexpr auto CreateBlendState_Ddi12_2 =
    CreateSlot<BlendDesc_Ddi12_2, D3D12DDI_HBLENDSTATE>{CreateBlendState.Position};
inline constexpr auto DestroyBlendState = DestroySlot<D3D12DDI_HBLENDSTATE>{8};

// Depth-stencil states
inline constexpr auto CalcPrivateDepthStencilStateSize = CalcSizeSlot<DepthStencilDesc>{9};
// One slot serves the older versions too, because they pass a prefix of the same record, 60 or 80
// bytes long. DepthBoundsTestEnable at offset 80 and the back face's masks at 84 lie beyond both
// prefixes, so they may be read only when the version is known to pass them.
inline constexpr auto CreateDepthStencilState =
    CreateSlot<DepthStencilDesc, D3D12DDI_HDEPTHSTENCILSTATE>{10};
inline constexpr auto DestroyDepthStencilState = DestroySlot<D3D12DDI_HDEPTHSTENCILSTATE>{11};

// Rasterizer states
inline constexpr auto CalcPrivateRasterizerStateSize = CalcSizeSlot<IntegerBiasRasterizerDesc>{12};
// The plain name stays with the integer-bias record and the suffix marks the form that build 99
// introduced, the other way round from blend states, where the suffixed form is the one of 12.2.
inline constexpr auto CalcPrivateRasterizerStateSize_Build99 =
    CalcSizeSlot<RasterizerDesc>{CalcPrivateRasterizerStateSize.Position};
inline constexpr auto CreateRasterizerState =
    CreateSlot<IntegerBiasRasterizerDesc, D3D12DDI_HRASTERIZERSTATE>{13};
inline constexpr auto CreateRasterizerState_Build99 =
    CreateSlot<RasterizerDesc, D3D12DDI_HRASTERIZERSTATE>{CreateRasterizerState.Position};
inline constexpr auto DestroyRasterizerState = DestroySlot<D3D12DDI_HRASTERIZERSTATE>{14};

// Shaders. The stages share their signatures, so an older form is named by its type alone:
// `CreateShaderSlot_Ddi12_10{CreateHullShader.Position}`.
using CalcShaderSizeSlot = CalcSizeSlot<ShaderArgs>;
using CalcShaderSizeSlot_Ddi12_2 = DeviceSlot<uint64_t(const void* bytecodeOrArgs)>;
using CalcShaderSizeSlot_Ddi12_10 = CalcSizeSlot<ShaderArgs_Ddi12_10>;
using CreateShaderSlot = CreateSlot<ShaderArgs, D3D12DDI_HSHADER>;
using CreateShaderSlot_Ddi12_2 =
    DeviceSlot<void(const uint32_t* bytecode, D3D12DDI_HROOTSIGNATURE, D3D12DDI_HSHADER,
                    uint64_t signatures, uint32_t flags)>;
using CreateShaderSlot_Ddi12_10 = CreateSlot<ShaderArgs_Ddi12_10, D3D12DDI_HSHADER>;

inline constexpr auto CalcPrivateShaderSize = CalcShaderSizeSlot{15};
inline constexpr auto CreateVertexShader = CreateShaderSlot{16};
inline constexpr auto CreatePixelShader = CreateShaderSlot{17};
inline constexpr auto CreateGeometryShader = CreateShaderSlot{18};
inline constexpr auto CreateComputeShader = CreateShaderSlot{19};
// Unlike the 12.2 form that the other stages share, this one has no signatures argument. With
// CreateShaderSlot_Ddi12_2 the flags would be read one argument too late.
inline constexpr auto CreateComputeShader_Ddi12_2 =
    DeviceSlot<void(const uint32_t* bytecode, D3D12DDI_HROOTSIGNATURE, D3D12DDI_HSHADER,
                    uint32_t flags)>{CreateComputeShader.Position};
inline constexpr auto CalcPrivateTessellationShaderSize = CalcShaderSizeSlot{22};
inline constexpr auto CreateHullShader = CreateShaderSlot{23};
inline constexpr auto CreateDomainShader = CreateShaderSlot{24};
// Each stage uses the same handle type, so one DDI destroys them all and has to learn the stage,
// if it needs it, from the object.
inline constexpr auto DestroyShader = DestroySlot<D3D12DDI_HSHADER>{25};
// The mesh stages sit at 118 to 120, far from the others, because the shared numbering keeps its
// positions and new DDIs are appended.
inline constexpr auto CreateAmplificationShader = CreateShaderSlot{118};
inline constexpr auto CreateMeshShader = CreateShaderSlot{119};
inline constexpr auto CalcPrivateMeshShaderSize = CalcShaderSizeSlot{120};

// Geometry shaders with stream output
inline constexpr auto CalcPrivateGeometryShaderWithStreamOutput =
    CalcSizeSlot<StreamOutputShaderArgs>{20};
inline constexpr auto CalcPrivateGeometryShaderWithStreamOutput_Ddi12_2 =
    CalcShaderSizeSlot_Ddi12_2{CalcPrivateGeometryShaderWithStreamOutput.Position};
inline constexpr auto CalcPrivateGeometryShaderWithStreamOutput_Ddi12_10 =
    CalcSizeSlot<StreamOutputShaderArgs_Ddi12_10>{
        CalcPrivateGeometryShaderWithStreamOutput.Position};
inline constexpr auto CreateGeometryShaderWithStreamOutput =
    CreateSlot<StreamOutputShaderArgs, D3D12DDI_HSHADER>{21};
inline constexpr auto CreateGeometryShaderWithStreamOutput_Ddi12_2 =
    DeviceSlot<void(const StreamOutputShaderArgs_Ddi12_2*, D3D12DDI_HSHADER, uint64_t signatures,
                    uint32_t flags)>{CreateGeometryShaderWithStreamOutput.Position};
inline constexpr auto CreateGeometryShaderWithStreamOutput_Ddi12_10 =
    CreateSlot<StreamOutputShaderArgs_Ddi12_10, D3D12DDI_HSHADER>{
        CreateGeometryShaderWithStreamOutput.Position};

// Command queues
inline constexpr auto CalcPrivateCommandQueueSize = CalcSizeSlot<CreateCommandQueueArgs>{26};
inline constexpr auto CalcPrivateCommandQueueSize_Ddi12_2 =
    CalcSizeSlot<CreateCommandQueueArgs_Ddi12_2>{CalcPrivateCommandQueueSize.Position};
inline constexpr auto CreateCommandQueue =
    DeviceSlot<HRESULT(const CreateCommandQueueArgs*, D3D12DDI_HCOMMANDQUEUE, RuntimeHandle)>{27};
// The record of 12.2 carries both handles itself, hQueue and hRTQueue, where the plain form takes
// them as arguments. Code shared by the two must get the handles from the right place, and
// NodeMask and Creation exist in the plain record only.
inline constexpr auto CreateCommandQueue_Ddi12_2 =
    DeviceSlot<HRESULT(const CreateCommandQueueArgs_Ddi12_2*)>{CreateCommandQueue.Position};
inline constexpr auto DestroyCommandQueue = DestroySlot<D3D12DDI_HCOMMANDQUEUE>{28};

// Command allocators. Pools take their positions from 12.40 on.
inline constexpr auto CalcPrivateCommandAllocatorSize =
    CalcSizeSlot<CreateCommandAllocatorArgs>{29};
inline constexpr auto CreateCommandAllocator =
    DeviceSlot<HRESULT(const CreateCommandAllocatorArgs*)>{30};
inline constexpr auto DestroyCommandAllocator = DestroySlot<D3D12DDI_HCOMMANDALLOCATOR>{31};
// Written with Slot because no device handle leads it. ResetCommandPool has this same position
// with the device first, so an entry filled with the wrong one would take the device for the
// allocator.
inline constexpr auto ResetCommandAllocator = Slot<void(D3D12DDI_HCOMMANDALLOCATOR)>{32};

// Command pools
inline constexpr auto CalcPrivateCommandPoolSize =
    CalcSizeSlot<CreateCommandPoolArgs>{CalcPrivateCommandAllocatorSize.Position};
// Pools take over the allocators' four positions, 29 to 32, so a table can hold one kind or the
// other but not both. The pool's record says nothing of a queue or list type, unlike an
// allocator's.
inline constexpr auto CreateCommandPool =
    CreateSlot<CreateCommandPoolArgs, D3D12DDI_HCOMMANDPOOL, HRESULT>{
        CreateCommandAllocator.Position};
inline constexpr auto DestroyCommandPool =
    DestroySlot<D3D12DDI_HCOMMANDPOOL>{DestroyCommandAllocator.Position};
inline constexpr auto ResetCommandPool =
    DeviceSlot<void(D3D12DDI_HCOMMANDPOOL)>{ResetCommandAllocator.Position};

// Command recorders
inline constexpr auto CalcPrivateCommandRecorderSize = CalcSizeSlot<CreateCommandRecorderArgs>{92};
inline constexpr auto CreateCommandRecorder =
    CreateSlot<CreateCommandRecorderArgs, D3D12DDI_HCOMMANDRECORDER, HRESULT>{93};
inline constexpr auto DestroyCommandRecorder = DestroySlot<D3D12DDI_HCOMMANDRECORDER>{94};
// Links the two objects that replace the allocator: a list is reset against a recorder, and the
// recorder records into the pool set here. The target must thus be in place before a list uses the
// recorder.
inline constexpr auto CommandRecorderSetCommandPoolAsTarget =
    DeviceSlot<void(D3D12DDI_HCOMMANDRECORDER, D3D12DDI_HCOMMANDPOOL)>{95};

// Pipeline states
template <class Args>
using CreatePipelineSlot =
    Slot<HRESULT(D3D12DDI_HDEVICE, const Args*, D3D12DDI_HPIPELINESTATE, RuntimeHandle)>;

inline constexpr auto CalcPrivatePipelineStateSize = CalcSizeSlot<CreatePipelineStateArgs>{33};
inline constexpr auto CalcPrivatePipelineStateSize_Ddi12_2 =
    CalcSizeSlot<CreatePipelineStateArgs_Ddi12_2>{CalcPrivatePipelineStateSize.Position};
inline constexpr auto CalcPrivatePipelineStateSize_Ddi12_10 =
    CalcSizeSlot<CreatePipelineStateArgs_Ddi12_10>{CalcPrivatePipelineStateSize.Position};
inline constexpr auto CalcPrivatePipelineStateSize_Ddi12_30 =
    CalcSizeSlot<CreatePipelineStateArgs_Ddi12_30>{CalcPrivatePipelineStateSize.Position};
inline constexpr auto CreatePipelineState = CreatePipelineSlot<CreatePipelineStateArgs>{34};
inline constexpr auto CreatePipelineState_Ddi12_2 =
    DeviceSlot<HRESULT(const CreatePipelineStateArgs_Ddi12_2*)>{CreatePipelineState.Position};
inline constexpr auto CreatePipelineState_Ddi12_10 =
    CreateSlot<CreatePipelineStateArgs_Ddi12_10, D3D12DDI_HPIPELINESTATE, HRESULT>{
        CreatePipelineState.Position};
// Has the record of 12.10 and adds only the runtime's handle as a fourth argument, which is why
// 12.20 needs no size DDI of its own: CalcPrivatePipelineStateSize_Ddi12_10 already reads that
// record.
inline constexpr auto CreatePipelineState_Ddi12_20 =
    CreatePipelineSlot<CreatePipelineStateArgs_Ddi12_10>{CreatePipelineState.Position};
inline constexpr auto CreatePipelineState_Ddi12_30 =
    CreatePipelineSlot<CreatePipelineStateArgs_Ddi12_30>{CreatePipelineState.Position};
inline constexpr auto DestroyPipelineState = DestroySlot<D3D12DDI_HPIPELINESTATE>{35};
inline constexpr auto RetrieveShaderComment =
    DeviceSlot<HRESULT(D3D12DDI_HPIPELINESTATE, wchar_t* buffer, uint64_t* sizeInBytes)>{83};

// Command lists
inline constexpr auto CalcPrivateCommandListSize = CalcSizeSlot<CreateCommandListArgs>{36};
inline constexpr auto CalcPrivateCommandListSize_Ddi12_2 =
    CalcSizeSlot<CreateCommandListArgs_Ddi12_2>{CalcPrivateCommandListSize.Position};
// The record names no allocator or recorder; a list made this way gets its recorder from
// ResetCommandListArgs.
inline constexpr auto CreateCommandList =
    DeviceSlot<HRESULT(const CreateCommandListArgs*, D3D12DDI_HCOMMANDLIST, RuntimeHandle)>{37};
// The record brings the list, its runtime handle and the allocator, so a list of this form has
// something to record into from its creation.
inline constexpr auto CreateCommandList_Ddi12_2 =
    DeviceSlot<HRESULT(const CreateCommandListArgs_Ddi12_2*)>{CreateCommandList.Position};
inline constexpr auto DestroyCommandList = DestroySlot<D3D12DDI_HCOMMANDLIST>{38};

// Fences
inline constexpr auto CalcPrivateFenceSize = CalcSizeSlot<CreateFenceArgs>{39};
// The handle comes before the record here, the reverse of CreateSlot's order, so that alias cannot
// be used.
inline constexpr auto CreateFence =
    DeviceSlot<HRESULT(D3D12DDI_HFENCE, const CreateFenceArgs*)>{40};
inline constexpr auto DestroyFence = DestroySlot<D3D12DDI_HFENCE>{41};

// Descriptor heaps
inline constexpr auto CalcPrivateDescriptorHeapSize = CalcSizeSlot<CreateDescriptorHeapArgs>{42};
inline constexpr auto CreateDescriptorHeap =
    CreateSlot<CreateDescriptorHeapArgs, D3D12DDI_HDESCRIPTORHEAP, HRESULT>{43};
inline constexpr auto DestroyDescriptorHeap = DestroySlot<D3D12DDI_HDESCRIPTORHEAP>{44};
// The distance between neighbours in a heap of this type. A descriptor's address is the heap's
// start plus its index times this size: at 32 bytes, index 3 lies 96 bytes in.
inline constexpr auto GetDescriptorSizeInBytes = DeviceSlot<uint32_t(DescriptorHeapType)>{45};
inline constexpr auto GetCPUDescriptorHandleForHeapStart =
    DeviceSlot<D3D12DDI_CPU_DESCRIPTOR_HANDLE(D3D12DDI_HDESCRIPTORHEAP)>{46};
// Only the low half of the value is a byte offset in the heap's memory, so stepping by descriptors
// must not carry out of it.
inline constexpr auto GetGPUDescriptorHandleForHeapStart =
    DeviceSlot<D3D12DDI_GPU_DESCRIPTOR_HANDLE(D3D12DDI_HDESCRIPTORHEAP)>{47};
// Both sides are lists of ranges that are walked together and need not be cut alike, but must add
// up to the same number: sizes {2, 2} on one side go with {4} on the other. In D3D12 a null array
// of sizes means ranges of one descriptor each.
inline constexpr auto CopyDescriptors = DeviceSlot<void(
    uint32_t toCount, const D3D12DDI_CPU_DESCRIPTOR_HANDLE* toStarts, const uint32_t* toSizes,
    uint32_t fromCount, const D3D12DDI_CPU_DESCRIPTOR_HANDLE* fromStarts, const uint32_t* fromSizes,
    DescriptorHeapType)>{66};
inline constexpr auto CopyDescriptorsSimple =
    DeviceSlot<void(uint32_t count, D3D12DDI_CPU_DESCRIPTOR_HANDLE to,
                    D3D12DDI_CPU_DESCRIPTOR_HANDLE from, DescriptorHeapType)>{67};

// Views and samplers
template <class Desc>
using CreateViewSlot = CreateSlot<Desc, D3D12DDI_CPU_DESCRIPTOR_HANDLE>;

// Views have neither a size DDI nor a destroy DDI: the last argument is a place in a descriptor
// heap, and the descriptor is written there over whatever it held.
inline constexpr auto CreateShaderResourceView = CreateViewSlot<ShaderResourceViewDesc>{48};
inline constexpr auto CreateConstantBufferView = CreateViewSlot<ConstantBufferViewDesc>{49};
inline constexpr auto CreateSampler = CreateViewSlot<CreateSamplerArgs>{50};
inline constexpr auto CreateUnorderedAccessView = CreateViewSlot<UnorderedAccessViewDesc>{51};
inline constexpr auto CreateRenderTargetView = CreateViewSlot<RenderTargetViewDesc>{52};
inline constexpr auto CreateDepthStencilView = CreateViewSlot<DepthStencilViewDesc>{53};
// Two resources stand in for the description, the one being sampled first and its feedback map
// second; their handles share a type, so the order is the only guard.
inline constexpr auto CreateSamplerFeedbackUnorderedAccessView = DeviceSlot<void(
    D3D10DDI_HRESOURCE targeted, D3D10DDI_HRESOURCE feedback, D3D12DDI_CPU_DESCRIPTOR_HANDLE)>{117};

// Root signatures
inline constexpr auto CalcPrivateRootSignatureSize = CalcSizeSlot<CreateRootSignatureArgs>{54};
inline constexpr auto CalcPrivateRootSignatureSize_Ddi12_2 =
    CalcSizeSlot<CreateRootSignatureArgs_Ddi12_2>{CalcPrivateRootSignatureSize.Position};
inline constexpr auto CreateRootSignature =
    CreateSlot<CreateRootSignatureArgs, D3D12DDI_HROOTSIGNATURE, HRESULT>{55};
inline constexpr auto CreateRootSignature_Ddi12_2 =
    CreateSlot<CreateRootSignatureArgs_Ddi12_2, D3D12DDI_HROOTSIGNATURE, HRESULT>{
        CreateRootSignature.Position};
inline constexpr auto DestroyRootSignature = DestroySlot<D3D12DDI_HROOTSIGNATURE>{56};

// Heaps and resources. `Args` is one of the versions of a resource's description.
inline constexpr auto MapHeap = DeviceSlot<HRESULT(D3D12DDI_HHEAP, void** address)>{57};
inline constexpr auto UnmapHeap = DeviceSlot<void(D3D12DDI_HHEAP)>{58};
// A variable template: one position for each version of the resource description, which the user
// must spell out because nothing deduces Args.
template <class Args>
inline constexpr auto CalcPrivateHeapAndResourceSizes =
    DeviceSlot<HeapAndResourceSizes(const HeapArgs*, const Args*, ProtectedSessionHandle)>{59};
// 12.2 passes no protected session. The template needs some argument to yield its position, and
// ResourceArgs serves; it is 59 for each instance.
inline constexpr auto CalcPrivateHeapAndResourceSizes_Ddi12_2 =
    DeviceSlot<HeapAndResourceSizes(const HeapArgs*, const ResourceArgs*)>{
        CalcPrivateHeapAndResourceSizes<ResourceArgs>.Position};
// Args is not const, unlike in the size DDI, so the description can be written to during the call.
// The two DDIs have to be used with the same Args, since a table goes with one version of the
// description.
template <class Args>
inline constexpr auto CreateHeapAndResource =
    DeviceSlot<HRESULT(const HeapArgs*, D3D12DDI_HHEAP, RuntimeHandle, Args*, const ClearValue*,
                       ProtectedSessionHandle, D3D10DDI_HRESOURCE)>{60};
inline constexpr auto CreateHeapAndResource_Ddi12_2 =
    DeviceSlot<HRESULT(const HeapArgs*, D3D12DDI_HHEAP, RuntimeHandle, ResourceArgs*,
                       const ClearValue*, D3D10DDI_HRESOURCE)>{
        CreateHeapAndResource<ResourceArgs>.Position};
inline constexpr auto DestroyHeapAndResource =
    DeviceSlot<void(D3D12DDI_HHEAP, D3D10DDI_HRESOURCE)>{61};
inline constexpr auto CalcPrivateOpenedHeapAndResourceSizes =
    DeviceSlot<HeapAndResourceSizes(const OpenHeapArgs*)>{64};
inline constexpr auto OpenHeapAndResource =
    DeviceSlot<HRESULT(const OpenHeapArgs*, D3D12DDI_HHEAP, RuntimeHandle, ProtectedSessionHandle,
                       D3D10DDI_HRESOURCE)>{65};
inline constexpr auto OpenHeapAndResource_Ddi12_2 =
    DeviceSlot<HRESULT(const OpenHeapArgs*, D3D12DDI_HHEAP, RuntimeHandle, D3D10DDI_HRESOURCE)>{
        OpenHeapAndResource.Position};

// Resource queries
inline constexpr auto GetMipPacking =
    DeviceSlot<void(D3D10DDI_HRESOURCE, uint32_t* packedMips, uint32_t* tiles)>{2};
inline constexpr auto CheckResourceVirtualAddress = DeviceSlot<GpuAddress(D3D10DDI_HRESOURCE)>{74};
// Allocation defaults to the current record, so a use with that record names Args alone, while the
// 12.2 constant below names both.
template <class Args, class Allocation = ResourceAllocation>
inline constexpr auto CheckResourceAllocationInfo = DeviceSlot<void(
    Args*, ResourceOptimizationFlags, uint32_t alignmentCap, uint32_t nodeMask, Allocation*)>{75};
inline constexpr auto CheckResourceAllocationInfo_Ddi12_2 =
    CheckResourceAllocationInfo<ResourceArgs, ResourceAllocation_Ddi12_2>;
inline constexpr auto CheckSubresourceInfo =
    DeviceSlot<void(D3D10DDI_HRESOURCE, uint32_t subresource, SubresourceInfo*)>{76};
inline constexpr auto CheckExistingResourceAllocationInfo =
    DeviceSlot<void(D3D10DDI_HRESOURCE, ResourceAllocation*)>{77};
inline constexpr auto CheckExistingResourceAllocationInfo_Ddi12_2 =
    DeviceSlot<void(D3D10DDI_HRESOURCE, ResourceAllocation_Ddi12_2*, uint32_t* allocationHandle)>{
        CheckExistingResourceAllocationInfo.Position};
inline constexpr auto CheckResourceAllocationHandle = DeviceSlot<uint32_t(D3D10DDI_HRESOURCE)>{84};
// The object comes as a bare handle area, so the kind is needed to tell what lies behind it.
// Ranges and allocations are two arrays, each with its own count passed by pointer.
inline constexpr auto GetDebugAllocationInfo = DeviceSlot<void(
    const DdiHandleArea* object, DebugObjectKind, uint32_t* rangeCount, DebugAddressRange* ranges,
    uint32_t* allocationCount, DebugAllocation* allocations)>{91};

// Residency
inline constexpr auto MakeResident = DeviceSlot<HRESULT(MakeResidentArgs*)>{62};
// Const, unlike the records of MakeResident and ReclaimResources, into which the driver can write
// results.
inline constexpr auto Evict = DeviceSlot<HRESULT(const EvictArgs*)>{63};
inline constexpr auto OfferResources = DeviceSlot<HRESULT(const OfferResourcesArgs*)>{78};
inline constexpr auto ReclaimResources = DeviceSlot<HRESULT(ReclaimResourcesArgs*)>{79};

// Query heaps
inline constexpr auto CalcPrivateQueryHeapSize = CalcSizeSlot<QueryHeapArgs>{68};
inline constexpr auto CreateQueryHeap = CreateSlot<QueryHeapArgs, D3D12DDI_HQUERYHEAP, HRESULT>{69};
inline constexpr auto DestroyQueryHeap = DestroySlot<D3D12DDI_HQUERYHEAP>{70};

// Protected sessions. Only the video sibling reads their arguments.
inline constexpr auto CalcPrivateProtectedResourceSessionSize = CalcSizeSlot<void>{96};
inline constexpr auto CreateProtectedResourceSession =
    DeviceSlot<HRESULT(const void* args, D3D12DDI_HPROTECTEDRESOURCESESSION, RuntimeHandle)>{97};
inline constexpr auto DestroyProtectedResourceSession =
    DestroySlot<D3D12DDI_HPROTECTEDRESOURCESESSION>{98};

// Command signatures
inline constexpr auto CalcPrivateCommandSignatureSize =
    CalcSizeSlot<CreateCommandSignatureArgs>{71};
// The layout of a command is fixed here, and ExecuteIndirect passes only the resulting handle.
// Commands lie ByteStride bytes apart, so with a stride of 32 the command at index 2 starts at
// byte 64.
inline constexpr auto CreateCommandSignature =
    CreateSlot<CreateCommandSignatureArgs, D3D12DDI_HCOMMANDSIGNATURE, HRESULT>{72};
inline constexpr auto DestroyCommandSignature = DestroySlot<D3D12DDI_HCOMMANDSIGNATURE>{73};

// Device information
inline constexpr auto GetImplicitPhysicalAdapterMask = DeviceSlot<uint32_t()>{80};
inline constexpr auto GetPresentPrivateDriverDataSize = DeviceSlot<uint32_t()>{81};
inline constexpr auto QueryNodeMap =
    DeviceSlot<void(uint32_t physicalAdapterCount, uint32_t* nodeMap)>{82};
// The option is the device's background-processing mode.
inline constexpr auto SetDeviceOption64 = DeviceSlot<void(uint32_t option, uint64_t value)>{114};
inline constexpr auto ForwardOnlySlot121 = DeviceSlot<void(const void* args)>{121};

// Pipeline libraries
inline constexpr auto CalcPrivatePipelineLibrarySize = CalcSizeSlot<PipelineLibraryArgs>{85};
inline constexpr auto CreatePipelineLibrary =
    DeviceSlot<HRESULT(const PipelineLibraryArgs*, D3D12DDI_HPIPELINELIBRARY)>{86};
inline constexpr auto DestroyPipelineLibrary = DestroySlot<D3D12DDI_HPIPELINELIBRARY>{87};
inline constexpr auto AddPipelineStateToLibrary =
    DeviceSlot<HRESULT(D3D12DDI_HPIPELINELIBRARY, D3D12DDI_HPIPELINESTATE, uint32_t index)>{88};
inline constexpr auto CalcSerializedLibrarySize =
    DeviceSlot<uint64_t(D3D12DDI_HPIPELINELIBRARY)>{89};
// The blob has no size argument, so the caller must provide as much as CalcSerializedLibrarySize
// answered. A pipeline added between the two calls could make the blob outgrow its buffer.
inline constexpr auto SerializeLibrary =
    DeviceSlot<HRESULT(D3D12DDI_HPIPELINELIBRARY, void* blob)>{90};

// Metacommands
inline constexpr auto EnumerateMetaCommands =
    DeviceSlot<HRESULT(uint32_t* count, MetaCommandDescRecord* records)>{99};
inline constexpr auto EnumerateMetaCommandParameters =
    DeviceSlot<HRESULT(Guid, MetaCommandStage, uint32_t* count, MetaCommandParameterDesc* records)>{
        100};
inline constexpr auto CalcPrivateMetaCommandSize =
    DeviceSlot<uint64_t(Guid, uint32_t nodeMask, const void* creation, uint64_t size)>{101};
// creation and size have to be those given to CalcPrivateMetaCommandSize, since the storage behind
// the handle was measured from them.
inline constexpr auto CreateMetaCommand =
    DeviceSlot<HRESULT(Guid, uint32_t nodeMask, const void* creation, uint64_t size,
                       D3D12DDI_HMETACOMMAND, RuntimeHandle)>{102};
inline constexpr auto DestroyMetaCommand = DestroySlot<D3D12DDI_HMETACOMMAND>{103};
inline constexpr auto GetMetaCommandRequiredParameterInfo =
    Slot<void(D3D12DDI_HMETACOMMAND, MetaCommandStage, uint32_t index, uint64_t* size)>{104};

// State objects
inline constexpr auto CalcPrivateStateObjectSize =
    DeviceSlot<uint64_t(const StateObjectDesc*, const void* further)>{105};
inline constexpr auto CreateStateObject =
    DeviceSlot<HRESULT(const StateObjectDesc*, D3D12DDI_HSTATEOBJECT, RuntimeHandle)>{106};
inline constexpr auto DestroyStateObject = DestroySlot<D3D12DDI_HSTATEOBJECT>{107};
inline constexpr auto GetRaytracingAccelerationStructurePrebuildInfo =
    DeviceSlot<void(const void* inputs, void* info)>{108};
inline constexpr auto CheckDriverMatchingIdentifier =
    DeviceSlot<uint32_t(uint32_t kind, const void* identifier)>{109};
// This and the three stack-size DDIs are led by the state object and not by the device, so they
// are written with Slot. The identifier's buffer has no size argument, because D3D12 fixes an
// identifier at 32 bytes.
inline constexpr auto GetShaderIdentifier =
    Slot<uint64_t(D3D12DDI_HSTATEOBJECT, WideName exportName, void* identifier)>{110};
inline constexpr auto GetShaderStackSize =
    Slot<uint32_t(D3D12DDI_HSTATEOBJECT, WideName exportName)>{111};
inline constexpr auto GetPipelineStackSize = Slot<uint32_t(D3D12DDI_HSTATEOBJECT)>{112};
inline constexpr auto SetPipelineStackSize = Slot<void(D3D12DDI_HSTATEOBJECT, uint64_t size)>{113};
inline constexpr auto CalcPrivateAddToStateObjectSize =
    DeviceSlot<uint64_t(const AddToStateObjectDesc*, const void* further)>{115};
// The description is a type of its own, and the handle is for a new object: in D3D12 an addition
// yields another state object and leaves the existing one usable.
inline constexpr auto AddToStateObject =
    DeviceSlot<HRESULT(const AddToStateObjectDesc*, D3D12DDI_HSTATEOBJECT, RuntimeHandle)>{116};

// Pipeline blobs, which interface 12.2 alone has. They push every later DDI back by their number.
// A blob is one pipeline state's stored record, which the driver allocates and the runtime gives
// back.
inline constexpr auto QueryObjectBlob_Ddi12_2 =
    DeviceSlot<HRESULT(uint32_t unused, D3D12DDI_HPIPELINESTATE, uint64_t* size, void** blob)>{57};
// The four blob DDIs take positions 57 to 60, which belong to MapHeap and its successors in the
// shared numbering. In a 12.2 table a DDI from 57 on therefore sits four places later: MapHeap at
// 61, MakeResident at 66. Code that fills such a table must add the four and not use Position as
// it stands.
inline constexpr auto ReleaseObjectBlob_Ddi12_2 = DeviceSlot<void(uint32_t unused, void* blob)>{58};
inline constexpr auto CalcPrivateTypedObjectSize_Ddi12_2 =
    DeviceSlot<uint64_t(uint32_t type, const void* unused, const void* record)>{59};
// Rebuilds a pipeline state from a stored record, in storage measured by
// CalcPrivateTypedObjectSize_Ddi12_2 for the same record.
inline constexpr auto CreateTypedObject_Ddi12_2 = DeviceSlot<HRESULT(
    uint32_t type, uint64_t required, const void* record, D3D12DDI_HPIPELINESTATE)>{60};

}  // namespace TORVA::DeviceDdi
