// Shaders find descriptors by their offset from two base addresses, and moving those drains the
// pipeline. So a list skips heaps that it has just bound, and the GPU skips heaps that an earlier
// list has left bound: it keeps their ids in a register, and runs the change under a predicate.

#include <algorithm>
#include <span>

#include "commandlist/state_commands.h"
#include "descriptor/descriptor_heap.h"
#include "draw/state_binding.h"

namespace TORVA {
namespace {

using HeapHandles = std::span<const D3D12DDI_HDESCRIPTORHEAP>;

// Both caches may hold descriptors that were read through the old base addresses.
constexpr FlushRequest HeapChangeFlush{
    FlushPreset::BaseAddressChange,
    PipeControls<hw::Pipe::StateCacheInvalidate | hw::Pipe::TextureCacheInvalidate>,
    FlushTiming::Isolated};

// A jump to another chunk must not come under the predicate.
constexpr size_t PredicatedHeapChangeBytes =
    2 * sizeof(hw::SetPredicate) + 2 * sizeof(hw::PipelineSelect) + sizeof(hw::StateBaseAddress) +
    2 * sizeof(hw::LoadRegisterImm) + sizeof(hw::PipeControl);

template <class Visit>
void ForEachHeap(HeapHandles handles, Visit visit) {
  // An application may pass null handles; they are passed over here, so visitors get real heaps.
  for (const D3D12DDI_HDESCRIPTORHEAP handle : handles) {
    if (const DescriptorHeap* heap = handle.ObjectOrNull()) visit(*heap);
  }
}

// Order does not count: views and samplers, then samplers and views, is a repeat. The sizes must
// agree, so a call with one heap never repeats a call with two.
bool RepeatsLastCall(const HeapState& state, HeapHandles handles) {
  return handles.size() == state.HandleCount && std::ranges::all_of(handles, [&](auto handle) {
           return std::ranges::find(state.Handles, handle) != state.Handles.end();
         });
}

// A type of heap that the call does not bind compares as equal.
void EmitHeapChangePredicate(CommandList& list) {
  using enum hw::Register;
  const bool remap = list.Workarounds().RemapRegisters;
  const auto idOf = [&](DescriptorHeapType type) {
    const DescriptorHeap* const heap = list.Heaps.Bound[ToUnderlying(type)];
    return heap ? heap->Id() : 0;
  };
  // The comparison is of 64 bits, with the view heap's id in the low half and the sampler heap's
  // in the high half. Say 5 and 9 are in force. A call with view heap 5 alone compares (5, 0) with
  // (5, 0) and the change is skipped; with view heap 7 it compares (5, 0) with (7, 0) and the
  // change runs.
  const auto loadIdInForce = [&](hw::Register target, hw::Register inForce, uint32_t newId) {
    if (newId != 0) {
      list.Emit<hw::LoadRegisterReg>(inForce, target, remap);
    } else {
      list.Emit<hw::LoadRegisterImm>(target, 0u, remap);
    }
  };
  const uint32_t views = idOf(DescriptorHeapType::CbvSrvUav);
  const uint32_t samplers = idOf(DescriptorHeapType::Sampler);

  loadIdInForce(PredicateSource0, BoundViewHeap, views);
  loadIdInForce(HighHalf(PredicateSource0), BoundSamplerHeap, samplers);
  list.Emit<hw::LoadRegisterImm>(PredicateSource1, views, remap);
  list.Emit<hw::LoadRegisterImm>(HighHalf(PredicateSource1), samplers, remap);
  list.Emit<hw::Predicate>(hw::PredicateWhen::Different);
  // Covers the commands from this SetPredicate to the one in RecordBoundHeaps that ends the
  // skipping. A command added between them must be added to PredicatedHeapChangeBytes too.
  list.Batch().EnsureRoom(PredicatedHeapChangeBytes);
  list.Emit<hw::SetPredicate>(hw::SkipCommands::WhenResultClear);
}

void FillBindlessBaseAddresses(hw::StateBaseAddress& sba, const DescriptorHeap& heap) {
  const AllocationInfo& store = heap.Store();
  if (heap.Type() == DescriptorHeapType::CbvSrvUav) {
    sba.SetBase(sba.BindlessSurfaces, store.GpuVa);
    // The field holds the count less one: three surfaces give 2. An empty heap gives 0, where the
    // subtraction would wrap to a huge count.
    sba.Set(sba.BindlessSurfaceCountMinus1,
            store.Size != 0 ? store.Size / sizeof(hw::SurfaceState) - 1 : 0);
  } else if (heap.Type() == DescriptorHeapType::Sampler) {
    sba.SetBase(sba.BindlessSamplers, store.GpuVa);
    sba.Set(sba.BindlessSamplerBytes, store.Size);
  }
}

// Some adapters take base addresses only while the 3D pipeline is selected.
bool LeavesGpgpuForBaseAddress(const CommandList& list) {
  // A list that is not a compute list needs the first workaround alone. A compute list also needs
  // the second, and must already have selected the compute pipeline.
  const AdapterWorkarounds& workarounds = list.Workarounds();
  const PipelineKind kind = list.CurrentKind();
  if (kind != PipelineKind::Compute && kind != PipelineKind::MetaCommand) return false;
  return workarounds.SelectAroundBaseAddress &&
         (!list.IsComputeByDefault() ||
          (workarounds.SelectOnComputeLists && list.Pipeline.SelectedComputePipeline));
}

StreamPosition EmitBindlessBaseAddresses(CommandList& list, HeapHandles handles) {
  // Asked once, so that the two selects come as a pair. GPGPU is in force again at the end, as the
  // rest of the list expects.
  const bool leavesGpgpu = LeavesGpgpuForBaseAddress(list);
  if (leavesGpgpu) list.Emit<hw::PipelineSelect>(hw::Pipeline::Render);
  // Taken after the select, so that it marks the base address command itself, which
  // SetDescriptorHeaps keeps in list.Mode.BaseAddress.
  const StreamPosition position = list.Batch().Position();
  hw::StateBaseAddress& sba = EmitStateBaseAddress(list.Batch(), list.GetAdapter());
  // Fields for a type of heap that is not among the handles keep what EmitStateBaseAddress gave
  // them.
  ForEachHeap(handles, [&](const DescriptorHeap& heap) { FillBindlessBaseAddresses(sba, heap); });
  if (leavesGpgpu) list.Emit<hw::PipelineSelect>(hw::Pipeline::Gpgpu);
  return position;
}

// The guard goes up and down around this one flush, and all of it lies under the predicate, so it
// runs or is skipped as a whole.
void EmitHeapChangeFlush(CommandList& list) {
  SetInvalidationGuard(list, list.Batch(), true);
  list.RequestFlush(HeapChangeFlush);
  SetInvalidationGuard(list, list.Batch(), false);
}

// Also gives the application its own predicate back.
void RecordBoundHeaps(CommandList& list, HeapHandles handles) {
  using enum hw::Register;
  const bool remap = list.Workarounds().RemapRegisters;
  // Ends the skipping first, since what follows must run either way. If the change was skipped,
  // the ids below equal those in the registers and writing them again alters nothing.
  list.Emit<hw::SetPredicate>(hw::SkipCommands::Never);
  list.Emit<hw::LoadRegisterReg>(SavedPredicateResult, PredicateResult, remap);
  ForEachHeap(handles, [&](const DescriptorHeap& heap) {
    if (heap.Type() == DescriptorHeapType::CbvSrvUav)
      list.Emit<hw::LoadRegisterImm>(BoundViewHeap, heap.Id(), remap);
    if (heap.Type() == DescriptorHeapType::Sampler)
      list.Emit<hw::LoadRegisterImm>(BoundSamplerHeap, heap.Id(), remap);
  });
}

}  // namespace

void SetDescriptorHeaps(CommandList& list, uint32_t count, const D3D12DDI_HDESCRIPTORHEAP* heaps) {
  HeapState& state = list.Heaps;
  // Nothing is emitted and the GPU keeps its heaps. With a count of 0 remembered, the next call
  // that names heaps cannot pass for a repeat.
  if (count == 0) {
    state.Handles = {};
    state.HandleCount = 0;
    return;
  }
  const HeapHandles handles(&Required(heaps), count);
  // Calls that the driver makes for its own passes are neither compared nor remembered, so the
  // handles kept are the application's last choice, while Bound follows both.
  const bool forApplication = list.IsRecordingForApplication();
  if (forApplication && RepeatsLastCall(state, handles)) return;

  // Must be filled before EmitHeapChangePredicate, which takes the new ids from it.
  state.Bound = {};
  ForEachHeap(handles,
              [&](const DescriptorHeap& heap) { state.Bound[ToUnderlying(heap.Type())] = &heap; });
  EmitHeapChangePredicate(list);
  const StreamPosition command = EmitBindlessBaseAddresses(list, handles);
  EmitHeapChangeFlush(list);
  RecordBoundHeaps(list, handles);

  if (!forApplication) return;
  list.Mode.BaseAddress = command;
  // Both places are written, so a call with one heap leaves no second handle from an earlier call.
  state.Handles = {handles[0], count > 1 ? handles[1] : D3D12DDI_HDESCRIPTORHEAP{}};
  state.HandleCount = count;
}

}  // namespace TORVA
