// The command-list DDIs, each with its signature and its position in the direct and bundle tables.
// Newer interfaces only append. The conventions are those of device_ddis.h.

#pragma once

#include <cstdint>

#include "platform/ddi/barrier.h"
#include "platform/ddi/clear.h"
#include "platform/ddi/command_list.h"
#include "platform/ddi/command_signature.h"
#include "platform/ddi/copy.h"
#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/pipeline_state.h"
#include "platform/ddi/present.h"
#include "platform/ddi/query_heap.h"
#include "platform/ddi/render_state.h"
#include "platform/ddi/tiles.h"
#include "platform/ddi/topology.h"
#include "platform/slot.h"

namespace TORVA::ListDdi {

// The signature leaves out the list's handle, which comes first.
template <class Signature>
using ListSlot = typename LedBy<D3D12DDI_HCOMMANDLIST, Signature>::Type;

// Life cycle, bundles and markers
inline constexpr auto CloseCommandList = ListSlot<void()>{0};
// Lists are reset against a recorder here and against an allocator in the older form. Both forms
// share position 1 but not a layout: offset 8 holds ToolId in this record, while the older one has
// Slot there and ToolId at 16, so the table's version must decide which type reads the pointer.
inline constexpr auto ResetCommandList = ListSlot<void(const ResetCommandListArgs*)>{1};
inline constexpr auto ResetCommandList_Ddi12_2 =
    ListSlot<void(const ResetCommandListArgs_Ddi12_2*)>{ResetCommandList.Position};
// The full signature has two list handles of one type, first the recording list and then the
// bundle, so the compiler cannot catch a swap.
inline constexpr auto ExecuteBundle = ListSlot<void(D3D12DDI_HCOMMANDLIST hBundle)>{15};
inline constexpr auto SetMarker = ListSlot<void(uint64_t marker)>{49};
inline constexpr auto SetProtectedResourceSession =
    ListSlot<void(D3D12DDI_HPROTECTEDRESOURCESESSION)>{55};

// Draws and dispatches
using DispatchSlot = ListSlot<void(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)>;

inline constexpr auto DrawInstanced = ListSlot<void(
    uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t startInstance)>{2};
// baseVertex is the one signed argument, since it is added to each index and may be negative:
// index 5 with a base of -3 fetches vertex 2.
inline constexpr auto DrawIndexedInstanced =
    ListSlot<void(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                  int32_t baseVertex, uint32_t startInstance)>{3};
inline constexpr auto Dispatch = DispatchSlot{4};
// Both placements go by value, each a resource and a byte offset. By D3D12's rule a count buffer
// can only lower maxCommandCount: with a maximum of 8 and a stored count of 3, three commands run.
inline constexpr auto ExecuteIndirect =
    ListSlot<void(D3D12DDI_HCOMMANDSIGNATURE, uint32_t maxCommandCount, BufferPlacement arguments,
                  BufferPlacement count)>{16};
inline constexpr auto DispatchRays = ListSlot<void(const void* args)>{64};
inline constexpr auto DispatchMesh = DispatchSlot{67};

// Clears
template <class Channel>
using ClearViewSlot =
    ListSlot<void(D3D12DDI_GPU_DESCRIPTOR_HANDLE, D3D12DDI_CPU_DESCRIPTOR_HANDLE,
                  D3D10DDI_HRESOURCE, const Channel values[4], uint32_t rectCount, const Rect*)>;

// values[4] in a parameter list is only a pointer, so the type does not enforce four channels. In
// D3D12 both descriptor handles name the same view, one in a shader-visible heap and one for the
// CPU to read.
inline constexpr auto ClearUnorderedAccessViewUint = ClearViewSlot<uint32_t>{5};
// Differs from the integer form in the channel type alone. Behind the wrong position the bits
// would be reread: 1.0f would arrive as 1065353216.
inline constexpr auto ClearUnorderedAccessViewFloat = ClearViewSlot<float>{6};
inline constexpr auto ClearRenderTargetView = ListSlot<void(
    D3D12DDI_CPU_DESCRIPTOR_HANDLE, const float color[4], uint32_t rectCount, const Rect*)>{7};
// The flags pick the planes to clear, and 0x3 takes both; with Depth alone the stencil argument
// has no effect.
inline constexpr auto ClearDepthStencilView =
    ListSlot<void(D3D12DDI_CPU_DESCRIPTOR_HANDLE, ClearFlags, float depth, uint8_t stencil,
                  uint32_t rectCount, const Rect*)>{8};
inline constexpr auto DiscardResource = ListSlot<void(D3D10DDI_HRESOURCE, const DiscardRegion*)>{9};

// Copies and resolves
inline constexpr auto CopyTextureRegion =
    ListSlot<void(const CopyLocation* destination, CopyLocationTag, uint32_t x, uint32_t y,
                  uint32_t z, const CopyLocation* source, CopyLocationTag, const Box* sourceBox)>{
        10};
inline constexpr auto ResourceCopy =
    ListSlot<void(D3D10DDI_HRESOURCE destination, D3D10DDI_HRESOURCE source)>{11};
inline constexpr auto CopyTiles = ListSlot<void(
    D3D10DDI_HRESOURCE tiled, const TiledResourceCoordinate* start, const TileRegionSize* size,
    D3D10DDI_HRESOURCE buffer, uint64_t bufferOffset, TileCopyFlags flags)>{12};
inline constexpr auto CopyBufferRegion =
    ListSlot<void(BufferPlacement destination, BufferPlacement source, uint64_t byteCount)>{13};
inline constexpr auto ResourceResolveSubresource =
    ListSlot<void(D3D10DDI_HRESOURCE destination, uint32_t destinationSubresource,
                  D3D10DDI_HRESOURCE source, uint32_t sourceSubresource, Format format)>{14};
inline constexpr auto AtomicCopyBuffer =
    ListSlot<void(BufferPlacement destination, BufferPlacement source, uint32_t elementSize)>{51};
// x and y place the top left corner in the destination, and the extent comes from sourceRect, so
// there is no destination size to keep in step with it.
inline constexpr auto ResourceResolveSubresourceRegion =
    ListSlot<void(D3D10DDI_HRESOURCE destination, uint32_t destinationSubresource, uint32_t x,
                  uint32_t y, D3D10DDI_HRESOURCE source, uint32_t sourceSubresource,
                  const Rect* sourceRect, Format format, ResolveMode mode)>{54};
// The two arrays run in parallel: mode i applies to parameter i, and count covers both.
inline constexpr auto WriteBufferImmediate = ListSlot<void(
    uint32_t count, const WriteBufferImmediateParameter*, const WriteBufferImmediateMode*)>{56};

// Barriers
template <class Record>
using BarrierSlot = ListSlot<void(uint32_t count, const Record*)>;

inline constexpr auto ResourceBarrier = BarrierSlot<ResourceBarrierRecord>{17};
inline constexpr auto ResourceBarrier_Ddi12_2 =
    BarrierSlot<ResourceBarrierRecord_Ddi12_2>{ResourceBarrier.Position};
inline constexpr auto Barrier = BarrierSlot<BarrierRecord>{68};
inline constexpr auto Barrier_Build8 = BarrierSlot<BarrierRecord_Build8>{Barrier.Position};

// Presentation
template <class... Outputs>
using PresentSlot = ListSlot<void(D3D12DDI_HCOMMANDQUEUE, const PresentArgs*, Outputs*...)>;

// Takes the list's handle alone, the way device_ddis.h declares a DDI that the driver does not
// implement; nothing beyond the handle may be read.
inline constexpr auto Blt = ListSlot<void()>{18};
// The pack becomes one pointer for each output type, so this form ends in three pointers and has
// six arguments with the list, while the two older forms end in one pointer and have four.
inline constexpr auto Present =
    PresentSlot<PresentOutput, PresentContexts, PresentHardwareQueues>{19};
inline constexpr auto Present_Ddi12_2 = PresentSlot<PresentOutput_Ddi12_2>{Present.Position};
inline constexpr auto Present_Ddi12_20 = PresentSlot<PresentOutput_Ddi12_20>{Present.Position};

// Queries and predication
using QuerySlot = ListSlot<void(D3D12DDI_HQUERYHEAP, QueryType, uint32_t index)>;

inline constexpr auto BeginQuery = QuerySlot{20};
inline constexpr auto EndQuery = QuerySlot{21};
inline constexpr auto ResolveQueryData =
    ListSlot<void(D3D12DDI_HQUERYHEAP, QueryType, uint32_t start, uint32_t count,
                  D3D10DDI_HRESOURCE destination, uint64_t destinationOffset)>{22};
inline constexpr auto SetPredication =
    ListSlot<void(D3D10DDI_HRESOURCE, uint64_t offset, PredicationOp)>{23};

// Input assembly and stream output
inline constexpr auto IaSetTopology = ListSlot<void(PrimitiveTopology)>{24};
inline constexpr auto IASetIndexBuffer = ListSlot<void(const IndexBufferView*)>{45};
// The first view goes to startSlot and the rest follow: a start of 2 with a count of 3 sets slots
// 2, 3 and 4.
inline constexpr auto IASetVertexBuffers =
    ListSlot<void(uint32_t startSlot, uint32_t count, const VertexBufferView*)>{46};
inline constexpr auto SOSetTargets =
    ListSlot<void(uint32_t startSlot, uint32_t count, const StreamOutputBufferView*)>{47};
inline constexpr auto IASetIndexBufferStripCutValue = ListSlot<void(StripCutValue)>{72};

// Rasterization
inline constexpr auto RsSetViewports = ListSlot<void(uint32_t count, const Viewport*)>{25};
inline constexpr auto RsSetScissorRects = ListSlot<void(uint32_t count, const Rect*)>{26};
// The array holds samplesPerPixel times pixelCount positions, so 4 samples over 4 pixels need 16.
inline constexpr auto SetSamplePositions =
    ListSlot<void(uint32_t samplesPerPixel, uint32_t pixelCount, const SamplePosition*)>{53};
// Bit i enables view instance i: 0x5 lets instances 0 and 2 through.
inline constexpr auto SetViewInstanceMask = ListSlot<void(uint32_t mask)>{57};
inline constexpr auto RSSetShadingRate =
    ListSlot<void(CoarsePixelSize, const ShadingRateCombiner*)>{65};
inline constexpr auto RSSetShadingRateImage = ListSlot<void(D3D10DDI_HRESOURCE)>{66};
inline constexpr auto RSSetDepthBias =
    ListSlot<void(float bias, float clamp, float slopeScaled)>{71};

// The output merger
inline constexpr auto OmSetBlendFactor = ListSlot<void(const BlendConstant*)>{27};
inline constexpr auto OmSetStencilRef = ListSlot<void(uint32_t reference)>{28};
// With singleRange nonzero, renderTargets leads to one handle, the start of count descriptors in a
// row; with zero it leads to count separate handles. For three targets that is one handle to read
// or three, so the flag must be tested before the array is walked.
inline constexpr auto OMSetRenderTargets =
    ListSlot<void(uint32_t count, const D3D12DDI_CPU_DESCRIPTOR_HANDLE* renderTargets,
                  int32_t singleRange, const D3D12DDI_CPU_DESCRIPTOR_HANDLE* depthStencil)>{48};
inline constexpr auto OMSetDepthBounds = ListSlot<void(float min, float max)>{52};
inline constexpr auto OMSetFrontAndBackStencilRef =
    ListSlot<void(uint32_t front, uint32_t back)>{70};

// Pipeline states and descriptor heaps
inline constexpr auto SetPipelineState = ListSlot<void(D3D12DDI_HPIPELINESTATE)>{29};
inline constexpr auto SetDescriptorHeaps =
    ListSlot<void(uint32_t count, const D3D12DDI_HDESCRIPTORHEAP*)>{30};
// Takes a state object, not a pipeline state, so the handle type keeps it apart from
// SetPipelineState.
inline constexpr auto SetPipelineState1 = ListSlot<void(D3D12DDI_HSTATEOBJECT)>{63};

// Root signatures and their arguments
using RootSignatureSlot = ListSlot<void(D3D12DDI_HROOTSIGNATURE)>;
using RootTableSlot = ListSlot<void(uint32_t parameter, D3D12DDI_GPU_DESCRIPTOR_HANDLE)>;
using RootConstantSlot = ListSlot<void(uint32_t parameter, uint32_t value, uint32_t firstConstant)>;
using RootConstantsSlot = ListSlot<void(uint32_t parameter, uint32_t count, const uint32_t* values,
                                        uint32_t firstConstant)>;
using RootViewSlot = ListSlot<void(uint32_t parameter, GpuAddress)>;

// From here to position 44 compute has the odd positions and graphics the even ones. Each pair has
// one type, so a swapped pair still compiles and would set the other pipeline's arguments.
inline constexpr auto SetComputeRootSignature = RootSignatureSlot{31};
inline constexpr auto SetGraphicsRootSignature = RootSignatureSlot{32};
inline constexpr auto SetComputeRootDescriptorTable = RootTableSlot{33};
inline constexpr auto SetGraphicsRootDescriptorTable = RootTableSlot{34};
inline constexpr auto SetComputeRoot32BitConstant = RootConstantSlot{35};
inline constexpr auto SetGraphicsRoot32BitConstant = RootConstantSlot{36};
inline constexpr auto SetComputeRoot32BitConstants = RootConstantsSlot{37};
inline constexpr auto SetGraphicsRoot32BitConstants = RootConstantsSlot{38};
// A root view is a bare GPU address, without a descriptor and thus without a size.
inline constexpr auto SetComputeRootConstantBufferView = RootViewSlot{39};
inline constexpr auto SetGraphicsRootConstantBufferView = RootViewSlot{40};
inline constexpr auto SetComputeRootShaderResourceView = RootViewSlot{41};
inline constexpr auto SetGraphicsRootShaderResourceView = RootViewSlot{42};
inline constexpr auto SetComputeRootUnorderedAccessView = RootViewSlot{43};
inline constexpr auto SetGraphicsRootUnorderedAccessView = RootViewSlot{44};
inline constexpr auto ClearRootArguments = ListSlot<void()>{50};

// Metacommands
using MetaCommandSlot =
    ListSlot<void(D3D12DDI_HMETACOMMAND, const void* parameters, uint64_t size)>;
// The parameters' layout depends on the metacommand, so they go as untyped bytes with their size.
inline constexpr auto InitializeMetaCommand = MetaCommandSlot{58};
inline constexpr auto ExecuteMetaCommand = MetaCommandSlot{59};

// Acceleration structures
inline constexpr auto BuildRaytracingAccelerationStructure = ListSlot<void(const void* args)>{60};
inline constexpr auto EmitRaytracingAccelerationStructurePostbuildInfo =
    ListSlot<void(const void* args)>{61};
inline constexpr auto CopyRaytracingAccelerationStructure = ListSlot<void(const void* args)>{62};

}  // namespace TORVA::ListDdi
