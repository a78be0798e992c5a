// The command-list DDIs, each with its signature and its position in the direct and bundle tables.
// Newer interfaces only append. The conventions are those of device_ddis.h.

#pragma once

#include <cstdint>

#include "platform/ddi/barrier.h"
#include "platform/ddi/clear.h"
#include "platform/ddi/command_list.h"
#include "platform/ddi/copy.h"
#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/pipeline_state.h"
#include "platform/ddi/present.h"
#include "platform/ddi/render_state.h"
#include "platform/ddi/topology.h"
#include "platform/slot.h"

namespace TORVA::ListDdi {

// Life cycle and markers
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST)> CloseCommandList{0};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, const ResetCommandListArgs_Ddi12_2*)>
    ResetCommandList_Ddi12_2{1};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, const ResetCommandListArgs*)> ResetCommandList{1};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint64_t marker)> SetMarker{49};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D12DDI_HPROTECTEDRESOURCESESSION)>
    SetProtectedResourceSession{55};

// Draws and dispatches
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t vertexCount, uint32_t instanceCount,
                           uint32_t startVertex, uint32_t startInstance)>
    DrawInstanced{2};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t indexCount, uint32_t instanceCount,
                           uint32_t startIndex, int32_t baseVertex, uint32_t startInstance)>
    DrawIndexedInstanced{3};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t groupsX, uint32_t groupsY,
                           uint32_t groupsZ)>
    Dispatch{4};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST)> ExecuteIndirect{16};

// Clears
template <class Channel>
using ClearViewSlot =
    Slot<void(D3D12DDI_HCOMMANDLIST, D3D12DDI_GPU_DESCRIPTOR_HANDLE, D3D12DDI_CPU_DESCRIPTOR_HANDLE,
              D3D10DDI_HRESOURCE, const Channel values[4], uint32_t rectCount, const Rect*)>;
inline constexpr ClearViewSlot<uint32_t> ClearUnorderedAccessViewUint{5};
inline constexpr ClearViewSlot<float> ClearUnorderedAccessViewFloat{6};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D12DDI_CPU_DESCRIPTOR_HANDLE,
                           const float color[4], uint32_t rectCount, const Rect*)>
    ClearRenderTargetView{7};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D12DDI_CPU_DESCRIPTOR_HANDLE, ClearFlags,
                           float depth, uint8_t stencil, uint32_t rectCount, const Rect*)>
    ClearDepthStencilView{8};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D10DDI_HRESOURCE, const DiscardRegion*)>
    DiscardResource{9};

// Copies
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, const CopyLocation* destination, CopyLocationTag,
                           uint32_t x, uint32_t y, uint32_t z, const CopyLocation* source,
                           CopyLocationTag, const Box* sourceBox)>
    CopyTextureRegion{10};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D10DDI_HRESOURCE destination,
                           D3D10DDI_HRESOURCE source)>
    ResourceCopy{11};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, BufferPlacement destination,
                           BufferPlacement source, uint64_t byteCount)>
    CopyBufferRegion{13};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, BufferPlacement destination,
                           BufferPlacement source, uint32_t elementSize)>
    AtomicCopyBuffer{51};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t count,
                           const WriteBufferImmediateParameter*, const WriteBufferImmediateMode*)>
    WriteBufferImmediate{56};

// Tile copies and resolves
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST)> CopyTiles{12};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST)> ResourceResolveSubresource{14};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST)> ResourceResolveSubresourceRegion{54};

// Barriers and presentation
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t count,
                           const ResourceBarrierRecord_Ddi12_2*)>
    ResourceBarrier_Ddi12_2{17};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t count, const ResourceBarrierRecord*)>
    ResourceBarrier{17};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t count, const BarrierRecord_Build8*)>
    Barrier_Build8{68};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t count, const BarrierRecord*)> Barrier{
    68};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST)> Blt{18};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D12DDI_HCOMMANDQUEUE, const PresentArgs*,
                           PresentOutput_Ddi12_2*)>
    Present_Ddi12_2{19};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D12DDI_HCOMMANDQUEUE, const PresentArgs*,
                           PresentOutput_Ddi12_20*)>
    Present_Ddi12_20{19};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D12DDI_HCOMMANDQUEUE, const PresentArgs*,
                           PresentOutput*, PresentContexts*, PresentHardwareQueues*)>
    Present{19};

// Queries and predication
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST)> BeginQuery{20};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST)> EndQuery{21};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST)> ResolveQueryData{22};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST)> SetPredication{23};

// Fixed-function state
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, PrimitiveTopology)> IaSetTopology{24};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t count, const Viewport*)> RsSetViewports{
    25};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t count, const Rect*)> RsSetScissorRects{
    26};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, const BlendConstant*)> OmSetBlendFactor{27};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t reference)> OmSetStencilRef{28};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, float min, float max)> OMSetDepthBounds{52};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t samplesPerPixel, uint32_t pixelCount,
                           const SamplePosition*)>
    SetSamplePositions{53};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t mask)> SetViewInstanceMask{57};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t front, uint32_t back)>
    OMSetFrontAndBackStencilRef{70};

// Pipeline state and root arguments
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D12DDI_HPIPELINESTATE)> SetPipelineState{29};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D12DDI_HROOTSIGNATURE)> SetComputeRootSignature{
    31};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D12DDI_HROOTSIGNATURE)>
    SetGraphicsRootSignature{32};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t parameter,
                           D3D12DDI_GPU_DESCRIPTOR_HANDLE)>
    SetComputeRootDescriptorTable{33};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t parameter,
                           D3D12DDI_GPU_DESCRIPTOR_HANDLE)>
    SetGraphicsRootDescriptorTable{34};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t parameter, uint32_t value,
                           uint32_t firstConstant)>
    SetComputeRoot32BitConstant{35};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t parameter, uint32_t value,
                           uint32_t firstConstant)>
    SetGraphicsRoot32BitConstant{36};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t parameter, uint32_t count,
                           const uint32_t* values, uint32_t firstConstant)>
    SetComputeRoot32BitConstants{37};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t parameter, uint32_t count,
                           const uint32_t* values, uint32_t firstConstant)>
    SetGraphicsRoot32BitConstants{38};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t parameter, GpuAddress)>
    SetComputeRootConstantBufferView{39};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t parameter, GpuAddress)>
    SetGraphicsRootConstantBufferView{40};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t parameter, GpuAddress)>
    SetComputeRootShaderResourceView{41};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t parameter, GpuAddress)>
    SetGraphicsRootShaderResourceView{42};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t parameter, GpuAddress)>
    SetComputeRootUnorderedAccessView{43};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t parameter, GpuAddress)>
    SetGraphicsRootUnorderedAccessView{44};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST)> ClearRootArguments{50};

// Heaps, buffers and targets
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t count, const D3D12DDI_HDESCRIPTORHEAP*)>
    SetDescriptorHeaps{30};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, const IndexBufferView*)> IASetIndexBuffer{45};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t startSlot, uint32_t count,
                           const VertexBufferView*)>
    IASetVertexBuffers{46};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t startSlot, uint32_t count,
                           const StreamOutputBufferView*)>
    SOSetTargets{47};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t count,
                           const D3D12DDI_CPU_DESCRIPTOR_HANDLE* renderTargets, int32_t singleRange,
                           const D3D12DDI_CPU_DESCRIPTOR_HANDLE* depthStencil)>
    OMSetRenderTargets{48};

// Bundles
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D12DDI_HCOMMANDLIST hBundle)> ExecuteBundle{15};

// Metacommands
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST)> InitializeMetaCommand{58};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST)> ExecuteMetaCommand{59};

// Ray tracing and meshes
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, const void* args)>
    BuildRaytracingAccelerationStructure{60};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, const void* args)>
    EmitRaytracingAccelerationStructurePostbuildInfo{61};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, const void* args)>
    CopyRaytracingAccelerationStructure{62};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D12DDI_HSTATEOBJECT)> SetPipelineState1{63};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, const void* args)> DispatchRays{64};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, uint32_t groupsX, uint32_t groupsY,
                           uint32_t groupsZ)>
    DispatchMesh{67};

// Shading rate and state overrides
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, CoarsePixelSize, const ShadingRateCombiner*)>
    RSSetShadingRate{65};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, D3D10DDI_HRESOURCE)> RSSetShadingRateImage{66};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, float bias, float clamp, float slopeScaled)>
    RSSetDepthBias{71};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, StripCutValue)> IASetIndexBufferStripCutValue{72};

}  // namespace TORVA::ListDdi
