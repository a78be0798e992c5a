/*
 * Writes short command sequences into a stream, in the order in which the GPU has to run them.
 * Nothing here reaches the hardware directly: each function appends to the batch, and the effect
 * comes when the batch executes. The pipeline, cache partition, base addresses, URB, predication
 * and preemption level stay in force for later commands, so callers choose the place in the stream
 * with care. Two functions hand back the command or its position, which lets the caller fill in or
 * find it afterwards.
 */
#include "commandlist/state_commands.h"

#include <array>

#include "commandlist/flush_request.h"
#include "hw/common_commands.h"
#include "hw/stage_commands.h"
#include "pipeline/urb_sizing.h"

namespace TORVA {

void EmitPipelineSelect(ChunkList& batch, const AdapterInfo& info, PipelineSelectKind kind) {
  // The flush must come ahead of the selection, and only the switch to GPGPU asks for it. A switch
  // to another kind gets no flush here, whatever the adapter.
  if (kind == PipelineSelectKind::Gpgpu && info.Workarounds.FlushBeforeGpgpuSelect) {
    WritePipeControl(batch, hw::Pipe::RenderTargetCacheFlush | hw::Pipe::CsStall);
  }
  const PipelineSelectCommands commands(kind, info);
  batch.Emit<hw::PipelineSelect>(commands.Select);
  EmitPipelineSelectRegisters(batch, commands);
}

void EmitPipelineSelectRegisters(ChunkList& batch, const PipelineSelectCommands& commands) {
  // All engines share these two registers, so they are never remapped.
  static_assert(!hw::IsRemappable(hw::Register::L3Allocation) &&
                !hw::IsRemappable(hw::Register::L3AllocationExtra));
  batch.Emit<hw::LoadRegisterImm>(commands.Registers.L3Allocation);
  batch.Emit<hw::LoadRegisterImm>(commands.Registers.L3AllocationExtra);
}

hw::StateBaseAddress& EmitStateBaseAddress(ChunkList& batch, const Adapter& adapter) {
  // Only cache policies are set. A caller adds the bases that it wants to move, as
  // EmitSurfaceStateBase does with one of them. Both bindless heaps share a single policy.
  auto& sba = batch.Emit<hw::StateBaseAddress>();
  sba.Set(sba.GeneralState.Mocs, adapter.CacheControl(CachePolicy::GeneralState));
  sba.Set(sba.StatelessMocs, adapter.CacheControl(CachePolicy::StatelessDataPort));
  sba.Set(sba.SurfaceState.Mocs, adapter.CacheControl(CachePolicy::SurfaceState));
  sba.Set(sba.DynamicState.Mocs, adapter.CacheControl(CachePolicy::DynamicState));
  sba.Set(sba.IndirectObject.Mocs, adapter.CacheControl(CachePolicy::IndirectObjects));
  sba.Set(sba.Instruction.Mocs, adapter.CacheControl(CachePolicy::Instructions));
  sba.Set(sba.BindlessSurfaces.Mocs, adapter.CacheControl(CachePolicy::Bindless));
  sba.Set(sba.BindlessSamplers.Mocs, adapter.CacheControl(CachePolicy::Bindless));
  return sba;
}

StreamPosition EmitSurfaceStateBase(ChunkList& batch, const Adapter& adapter, GpuAddress base) {
  // Room is secured before the position is read. Otherwise the command could open a new chunk, and
  // the position would name the end of the old one.
  batch.EnsureRoom(sizeof(hw::StateBaseAddress));
  const StreamPosition position = batch.Position();
  hw::StateBaseAddress& sba = EmitStateBaseAddress(batch, adapter);
  sba.SetBase(sba.SurfaceState, base);
  return position;
}

void EmitUrbAllocation(ChunkList& batch, const UrbGeometry& urb, uint32_t entrySize,
                       uint32_t entryCount) {
  // Offsets count in chunks, behind the push constants and the reserved part. With 32 KiB of push
  // constants, nothing reserved and chunks of 8 KiB, the vertex stage starts at 4. If 100 entries
  // take 128 bytes each, their 12,800 bytes round up to 2 chunks, and the other stages start at 6.
  const uint32_t start = (urb.PushConstantBytes + urb.ReservedBytes) / urb.ChunkBytes;
  const uint32_t chunks = DivideRoundingUp(urb.BlitEntryBytes * entryCount, urb.ChunkBytes);

  auto& vertex = batch.Emit<hw::UrbAlloc>(hw::Stage::Vertex);
  vertex.SetStart(start);
  vertex.SetEntries(entrySize, entryCount);
  // These stages get a start but no entries.
  for (const hw::Stage stage : {hw::Stage::Hull, hw::Stage::Domain, hw::Stage::Geometry}) {
    batch.Emit<hw::UrbAlloc>(stage).SetStart(start + chunks);
  }
}

void EmitBlitUrbAllocation(ChunkList& batch, const AdapterInfo& info) {
  EmitUrbAllocation(batch, info.Urb, 1, BlitUrbEntryCount(info));
}

void EmitPredicationCommands(ChunkList& batch, const AdapterInfo& info, GpuAddress address,
                             hw::PredicateWhen runWhen) {
  using enum hw::Register;
  const bool remap = info.Workarounds.RemapRegisters;
  // The 64-bit value is loaded as two 32-bit halves, low half first, and the second source becomes
  // 0 in the same way. All four loads must precede the predicate command, which compares the two
  // sources.
  batch.Emit<hw::LoadRegisterMem>(PredicateSource0, address, remap);
  batch.Emit<hw::LoadRegisterMem>(HighHalf(PredicateSource0), address + sizeof(uint32_t), remap);
  batch.Emit<hw::LoadRegisterImm>(PredicateSource1, 0u, remap);
  batch.Emit<hw::LoadRegisterImm>(HighHalf(PredicateSource1), 0u, remap);
  batch.Emit<hw::Predicate>(runWhen);
  batch.Emit<hw::LoadRegisterReg>(PredicateResult, SavedPredicateResult, remap);
}

void EmitPredicationOff(ChunkList& batch, const AdapterInfo& info) {
  // Sets the result by hand instead of comparing, and the saved result with it, so that both say
  // "run".
  const bool remap = info.Workarounds.RemapRegisters;
  batch.Emit<hw::LoadRegisterImm>(hw::Register::PredicateResult, 1u, remap);
  batch.Emit<hw::LoadRegisterImm>(hw::Register::SavedPredicateResult, 1u, remap);
}

void EmitPreemptionOverride(ChunkList& batch, bool overridden) {
  batch.Emit<hw::LoadRegisterImm>(hw::Register::PreemptionControl,
                                  hw::PreemptionControl::OverrideValue(overridden));
  // Only the return to the normal level needs the stall and the padding below.
  if (overridden) return;

  // No command may be fetched under the old level.
  batch.Emit<hw::PipeControl>(hw::Pipe::CsStall);
  batch.Emit<std::array<hw::Noop, 250>>();
}

void EmitObjectPreemption(ChunkList& batch, bool allowed) {
  // Earlier work finishes under the old level before the register changes.
  WritePipeControl(batch, hw::Pipe::CsStall);
  batch.Emit<hw::LoadRegisterImm>(hw::Register::PreemptionControl,
                                  hw::MaskedWrite(hw::PreemptionControl::ObjectLevel, allowed));
}

}  // namespace TORVA
