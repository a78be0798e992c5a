/*
 * Keeps compute configuration cheap by letting successive kernels share one thread configuration
 * and one descriptor table. FlushComputeState asks CanExtendTable whether the last pair of
 * commands can serve the next kernel; ExtendTable then edits them in place or repeats the load,
 * and otherwise BeginTable reserves a fresh table. The kernel's descriptor is copied into the slot
 * chosen that way. ComputeState links the calls through pointers to the last two commands in the
 * batch.
 */
#include "commandlist/compute_commands.h"

#include <algorithm>

namespace TORVA {
namespace {

constexpr FlushRequest StallForComputeState{FlushPreset::BeforeComputeState,
                                            PipeControls<hw::Pipe::CsStall>};
constexpr FlushRequest StallForRepeatedComputeState{
    FlushPreset::BeforeComputeState, PipeControls<hw::Pipe::CsStall>, FlushTiming::Isolated};

bool CanExtendTable(const ComputeState& state, const hw::MediaVfeState& vfe) {
  const hw::MediaVfeState* last = state.LastVfeState;
  // The index is that of the slot in use, so the next one must lie below the capacity: with four
  // slots, index 2 may move to 3, but index 3 needs a new table.
  return last && !state.Rebuild && state.DescriptorIndex + 1 < state.TableCapacity &&
         last->Get(vfe.PerThreadScratch) == vfe.Get(vfe.PerThreadScratch) &&
         last->Get(vfe.MaxThreads) == vfe.Get(vfe.MaxThreads);
}

// Entries that are large enough for both kernels, and so no more of them than either can have.
void ShareUrb(hw::MediaVfeState& shared, const hw::MediaVfeState& vfe) {
  // Both values are edited in the command already recorded: sizes 2 and 3 with counts 32 and 16
  // become size 3 and count 16.
  shared.Set(vfe.UrbEntrySize, std::max(shared.Get(vfe.UrbEntrySize), vfe.Get(vfe.UrbEntrySize)));
  shared.Set(vfe.UrbEntryCount,
             std::min(shared.Get(vfe.UrbEntryCount), vfe.Get(vfe.UrbEntryCount)));
}

// The record changes only once all three commands have their room.
void EmitComputeConfiguration(ComputeState& state, ChunkList& batch, const hw::MediaVfeState& vfe,
                              const hw::InterfaceDescriptorLoad& load) {
  auto& written = batch.Emit<hw::MediaVfeState>(vfe);
  batch.Emit<hw::MediaStateFlush>();
  state.LastDescriptorLoad = &batch.Emit<hw::InterfaceDescriptorLoad>(load);
  state.LastVfeState = &written;
}

void Reconfigure(CommandList& list, ComputeState& state, const hw::MediaVfeState& vfe,
                 const hw::InterfaceDescriptorLoad& load) {
  ChunkList& batch = list.Batch(state.Kind);
  list.RequestFlush(StallForComputeState, batch, state.Kind);
  EmitComputeConfiguration(state, batch, vfe, load);
}

void ExtendTable(CommandList& list, ComputeState& state, const hw::MediaVfeState& vfe) {
  if (state.LastVfeState->Get(vfe.ScratchBase) == vfe.Get(vfe.ScratchBase)) {
    ShareUrb(*state.LastVfeState, vfe);
  } else {
    // A new scratch base needs its own command. The old load is repeated with it, so the table
    // goes on, and LastDescriptorLoad moves to the copy before its size is raised below.
    Reconfigure(list, state, vfe, *state.LastDescriptorLoad);
  }
  // The index goes up before it is counted: from 0 it becomes 1, and the load then covers 2
  // descriptors.
  const uint32_t count = ++state.DescriptorIndex + 1;
  state.LastDescriptorLoad->Set(hw::InterfaceDescriptorLoad::TableBytes,
                                count * sizeof(hw::InterfaceDescriptor));
}

void BeginTable(CommandList& list, ComputeState& state, const hw::MediaVfeState& vfe) {
  const StreamPosition table = list.Streams.DynamicState.ReserveAligned(
      state.TableCapacity * sizeof(hw::InterfaceDescriptor),
      hw::InterfaceDescriptor::TableAlignment);
  Reconfigure(list, state, vfe, {table.GpuVa, 1});
  state.DescriptorTable = table;
  state.DescriptorIndex = 0;
}

}  // namespace

void FlushComputeState(CommandList& list, ComputeState& state, const ComputeKernel& kernel,
                       uint32_t kernelOffset) {
  const bool onComputeEngine = list.IsComputeByDefault();
  const hw::MediaVfeState& vfe = onComputeEngine ? kernel.ComputeEngineVfeState : kernel.VfeState;
  if (CanExtendTable(state, vfe)) {
    ExtendTable(list, state, vfe);
  } else {
    BeginTable(list, state, vfe);
  }

  // This has to follow the table step, which chooses the slot. The reference is to the slot, so
  // the offset below changes the list's copy.
  hw::InterfaceDescriptor& descriptor = state.CurrentDescriptor() = kernel.InterfaceDescriptor;
  if (onComputeEngine && list.Workarounds().OffsetKernelStart)
    descriptor.Set(descriptor.KernelStart, descriptor.Get(descriptor.KernelStart) + kernelOffset);
  state.DescriptorInUse = state.BindingsPrepared = state.Rebuild = false;
}

void EmitComputeStateHeader(CommandList& list, ChunkList& batch, const ComputeKernel& kernel) {
  ComputeState& state = list.Compute;
  if (state.Rebuild || !state.LastVfeState) {
    // Either condition makes CanExtendTable refuse, so this begins a new table and writes its
    // load, and none is left pending.
    FlushComputeState(list, state, kernel, 0);
    state.DescriptorLoadPending = false;
    return;
  }
  list.RequestFlush(StallForRepeatedComputeState, batch, state.Kind);
  EmitComputeConfiguration(state, batch, *state.LastVfeState, *state.LastDescriptorLoad);
}

}  // namespace TORVA
