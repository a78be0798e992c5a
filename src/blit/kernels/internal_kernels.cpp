/*
 * Creates root signatures, shaders and pipeline states through the device's DDIs and records them
 * on a compute list whose bindings are borrowed meanwhile. A creation first asks for the private
 * size, allocates a handle of that size from the caller's objects and then creates into it. A pass
 * copies the list's pipeline, arguments and heaps when it is constructed. Its later calls record
 * through the list's DDIs, and descriptors are reserved before they are taken. Finish, or the
 * destructor after an exception, puts the copies back and sends the application's bindings again.
 */
#include "blit/kernels/internal_kernels.h"

#include "base/bytes.h"
#include "commandlist/internal_dispatch.h"
#include "descriptor/descriptor_heap.h"
#include "draw/pipeline_binding.h"
#include "draw/state_binding.h"
#include "pipeline/compute/compute_pipeline_state.h"
#include "platform/ddi/device_ddis.h"

namespace TORVA {
namespace {

// A size of 0 means that the DDI has reported its failure.
template <class Signature, class Args>
uint64_t PrivateSize(Device& device, Slot<Signature> ddi, const Args& args) {
  const OwnCall call;
  const uint64_t size = device.GetAdapter().InternalDeviceFuncs[ddi](device.Handle(), &args);
  // A failure that the DDI reported is thrown first, so E_FAIL stands only for a size of 0 that
  // came without one.
  call.ThrowFailure();
  Require(size, E_FAIL);
  return size;
}

// A creation that has failed leaves its handle without an object; one that reported its failure
// throws that.
template <class Handle, class Create>
Handle Created(Handle handle, Create create) {
  const OwnCall call;
  const HRESULT result = create();
  call.ThrowFailure();
  if (Failed(result)) Throw(result);
  Require(handle.Area->Object, E_FAIL);
  return handle;
}

}  // namespace

// The offset of UINT32_MAX appends the range to the table, and as the only range it starts at slot
// 0. With 2 views and 5 constants, the table covers slots 0 and 1 and parameter 1 holds five
// dwords.
InternalSignature::InternalSignature(uint32_t views, uint32_t constants)
    : m_range{.RangeType = DescriptorRangeType::UnorderedAccess,
              .NumDescriptors = views,
              .OffsetInDescriptorsFromTableStart = UINT32_MAX},
      m_parameters{
          {.ParameterType = RootParameterType::DescriptorTable, .DescriptorTable = {1, &m_range}},
          {.ParameterType = RootParameterType::Constants,
           .Constants = {.Num32BitValues = constants}}} {}

D3D12DDI_HROOTSIGNATURE CreateInternalRootSignature(Device& device, InternalObjects& objects,
                                                    const RootSignatureDesc& desc) {
  constexpr uint32_t Version1_1 = 2;
  const CreateRootSignatureArgs args{.Version = Version1_1, .Desc = &desc, .NodeMask = 1};
  const D3D12DDI_HROOTSIGNATURE handle{
      objects.AllocateHandle(PrivateSize(device, DeviceDdi::CalcPrivateRootSignatureSize, args))};
  return Created(handle, [&] {
    return device.GetAdapter().InternalDeviceFuncs[DeviceDdi::CreateRootSignature](device.Handle(),
                                                                                   &args, handle);
  });
}

D3D12DDI_HSHADER CreateInternalShader(Device& device, InternalObjects& objects,
                                      D3D12DDI_HROOTSIGNATURE rootSignature, const Program& code) {
  const ShaderArgs args{.RootSignature = rootSignature, .Bytecode = code.Words()};
  const D3D12DDI_HSHADER handle{
      objects.AllocateHandle(PrivateSize(device, DeviceDdi::CalcPrivateShaderSize, args))};
  return Created(handle, [&] {
    device.GetAdapter().InternalDeviceFuncs[DeviceDdi::CreateComputeShader](device.Handle(), &args,
                                                                            handle);
    // This DDI's result isn't used, so S_OK leaves the verdict to Created, which checks for a
    // reported failure and then for a handle without an object.
    return S_OK;
  });
}

D3D12DDI_HPIPELINESTATE CreateInternalPipeline(Device& device, InternalObjects& objects,
                                               D3D12DDI_HROOTSIGNATURE rootSignature,
                                               D3D12DDI_HSHADER shader) {
  const CreatePipelineStateArgs_Ddi12_10 args{
      .Common = {.ComputeShader = shader, .RootSignature = rootSignature}};
  const D3D12DDI_HPIPELINESTATE handle{objects.AllocateHandle(
      PrivateSize(device, DeviceDdi::CalcPrivatePipelineStateSize_Ddi12_10, args))};
  return Created(handle, [&] {
    return device.GetAdapter().InternalDeviceFuncs[DeviceDdi::CreatePipelineState_Ddi12_20](
        device.Handle(), &args, handle, nullptr);
  });
}

// The initialisers copy the application's bindings before the body switches the list to its
// internal state. Copies taken any later could hold the pass's own bindings.
InternalComputePass::InternalComputePass(CommandList& list)
    : m_list(list),
      m_pipeline(list.Pipeline.Bound),
      m_arguments(list.ComputeArguments),
      m_heaps(list.Heaps) {
  list.SelectPipeline(PipelineKind::Compute);
  list.MakeCurrent(list.InternalState);
  SaveBlitRegisters(list);
}

InternalComputePass::~InternalComputePass() {
  if (m_finished) return;
  MakeApplicationStateCurrent();
  // Rebinding calls code that can throw, and an exception leaving a destructor would end the
  // process, so it runs under Guard. The noexcept part comes first and is done either way.
  Guard([&] { RebindApplicationState(); });
}

void InternalComputePass::Bind(const InternalPipeline& pipeline) {
  CallListDdi(m_list, ListDdi::SetComputeRootSignature, pipeline.RootSignature);
  CallListDdi(m_list, ListDdi::SetPipelineState, pipeline.PipelineState);
}

void InternalComputePass::ReserveDescriptors(uint32_t count) {
  const bool opened = m_list.BlitDescriptors.Reserve(m_list.GetDevice(), m_list.Streams, count);
  // The first reservation of a pass binds the heap even if the pool opened no new one, because the
  // list may still have the application's heaps bound. Later ones bind only when the pool has
  // moved to another heap.
  if (m_heapBound && !opened) return;
  const D3D12DDI_HDESCRIPTORHEAP heap = m_list.BlitDescriptors.Heap();
  CallListDdi(m_list, ListDdi::SetDescriptorHeaps, 1u, &heap);
  m_heapBound = true;
}

BlitDescriptorPool::Place InternalComputePass::WriteDescriptor(const hw::SurfaceState& view) {
  const BlitDescriptorPool::Place place = TakeDescriptor();
  StoreUnaligned(place.Cpu, view);
  return place;
}

// The descriptor is written at the place's CPU address, where callers can still patch its surface
// state before they dispatch.
BlitDescriptorPool::Place InternalComputePass::CreateView(const UnorderedAccessViewDesc& desc) {
  const BlitDescriptorPool::Place place = TakeDescriptor();
  Device& device = m_list.GetDevice();
  const OwnCall call;
  device.GetAdapter().InternalDeviceFuncs[DeviceDdi::CreateUnorderedAccessView](
      device.Handle(), &desc, D3D12DDI_CPU_DESCRIPTOR_HANDLE{place.Cpu});
  call.ThrowFailure();
  return place;
}

void InternalComputePass::Dispatch(const GroupRange& end, const GroupRange& start) {
  StreamPosition& written = m_list.Dispatch.LastWalker;
  // Cleared first, so that a dispatch that writes no walker can't leave an earlier one here to be
  // patched below.
  written = {};
  // The DDI takes only counts, so the exclusive ends are passed as counts and the starts are
  // patched in afterwards. An X range from 256 to 384 is recorded as 384 groups, then starts at
  // 256 and runs 128.
  CallListDdi(m_list, ListDdi::Dispatch, end.X, end.Y, end.Z);
  if (!written.Cpu) return;

  PipelineState* const bound = m_list.Pipeline.Bound;
  // A kernel dispatched along Y has X and Y exchanged in its walker, so a start of X 256 and Y 0
  // goes into StartY and StartX respectively.
  const bool alongY = bound && bound->IsCompute() && bound->AsCompute().Kernel.DispatchAlongY;
  auto& walker = *reinterpret_cast<hw::GpgpuWalker*>(written.Cpu);
  walker.Set(walker.StartX, alongY ? start.Y : start.X);
  walker.Set(walker.StartY, alongY ? start.X : start.Y);
  walker.Set(walker.StartZ, start.Z);
}

void InternalComputePass::Finish() {
  RestoreBlitRegisters(m_list);
  MakeApplicationStateCurrent();
  // Set before the rebinding, so that if that throws, the destructor doesn't repeat the
  // restoration.
  m_finished = true;
  RebindApplicationState();
}

void InternalComputePass::MakeApplicationStateCurrent() noexcept {
  m_list.MakeCurrent(m_list.ApplicationState);
  m_list.ComputeArguments = m_arguments;
  // The saved arguments may be marked as already sent, but the pass has since sent its own, so
  // they must go out again.
  m_list.ComputeArguments.Dirty = true;
  m_list.Heaps = m_heaps;
}

// What the pass has bound in the application's place is sent again. Without a pipeline state of
// its own the application's next dispatch runs nothing, rather than the pass's kernel.
void InternalComputePass::RebindApplicationState() {
  if (m_pipeline) {
    ResolvePipelineState(m_list, *m_pipeline);
  } else {
    m_list.Pipeline.Bound = nullptr;
  }
  if (m_heapBound) RebindApplicationHeaps();
}

void InternalComputePass::RebindApplicationHeaps() {
  std::array<D3D12DDI_HDESCRIPTORHEAP, DescriptorHeapTypeCount> handles{};
  uint32_t count = 0;
  for (const DescriptorHeap* heap : m_heaps.Bound) {
    // Unbound types are skipped and the handles packed from index 0, so a heap in the second place
    // alone gives a count of 1.
    if (heap) handles[count++] = heap->Handle();
  }
  if (count == 0) return;
  // The list's heap state is the application's again, while the heap last sent is the pass's. The
  // recorded count is dropped before the same handles are set anew.
  m_list.Heaps.HandleCount = 0;
  SetDescriptorHeaps(m_list, count, handles.data());
  m_heapBound = false;
}

}  // namespace TORVA
