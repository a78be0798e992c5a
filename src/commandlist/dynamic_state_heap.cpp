/*
 * Makes room in the list's surface and table heaps, then reserves from them. Each static entry
 * point builds a short-lived object whose user picks the batch for the base commands. When a chunk
 * is too full, FlushBeforeMove runs first, the heap grows, and the new chunk's address is sent, so
 * that the reservation that follows lands in the chunk the hardware was told of.
 */
#include "commandlist/dynamic_state_heap.h"

#include <utility>

#include "commandlist/state_commands.h"
#include "hw/stage_commands.h"

namespace TORVA {
namespace {

constexpr uint32_t BindingTableAlignment = hw::BindingTablePointers::TableAlignment;

constexpr FlushRequest FlushForBindingTable{
    FlushPreset::BindingTableChange,
    PipeControls<hw::Pipe::PixelScoreboardStall | hw::Pipe::RenderTargetCacheFlush>};

}  // namespace

StreamPosition DynamicStateHeap::Allocate(CommandList& list, uint32_t tableBytes,
                                          uint32_t surfaceBytes) {
  return DynamicStateHeap(list, User::Blit).Reserve(tableBytes, surfaceBytes);
}

StreamPosition DynamicStateHeap::AllocateBindingTable(CommandList& list, uint32_t count) {
  if (count != 0 && AdapterTraits_Vela2::IsComputeFlushFamily(list.Info().ProductFamily))
    list.RequestFlush(FlushForBindingTable);
  // An entry takes two bytes: 8 entries ask for a 16-byte table and room for 8 surface states.
  return DynamicStateHeap(list, User::Application)
      .Reserve(count * sizeof(BindingTableEntry), count * sizeof(hw::SurfaceState));
}

StreamPosition DynamicStateHeap::AllocateSurfaceState(CommandList& list) {
  // The room asked for includes the alignment gap, so the reservation below stays in the chunk
  // whose base was sent.
  DynamicStateHeap(list, User::Application).EnsureSurfaceRoom(sizeof(hw::SurfaceState));
  return list.Streams.SurfaceStates.ReserveAligned(sizeof(hw::SurfaceState),
                                                   hw::SurfaceState::Alignment);
}

DynamicStateHeap::DynamicStateHeap(CommandList& list, User user)
    : m_list(list),
      m_user(user),
      m_batch(user == User::Blit ? list.Batch(PipelineKind::Blit) : list.Batch()) {}

StreamPosition DynamicStateHeap::Reserve(uint32_t tableBytes, uint32_t surfaceBytes) {
  CommandStreams& streams = m_list.Streams;
  const uint64_t surfaceLimit =
      streams.SurfaceStates.Policy().MaximumSize - 2 * SurfaceStateHeap::NullSurfaceBytes;
  // Both sizes are tested before either heap can move, so a refused request leaves the two chunks
  // as they were.
  Require(tableBytes <= streams.BindingTables.Policy().MaximumSize && surfaceBytes <= surfaceLimit,
          E_OUTOFMEMORY);

  EnsureSurfaceRoom(surfaceBytes);
  EnsureTableRoom(tableBytes);
  return streams.BindingTables.ReserveAligned(tableBytes, BindingTableAlignment);
}

void DynamicStateHeap::EnsureSurfaceRoom(uint32_t bytes) {
  SurfaceStateHeap& heap = m_list.Streams.SurfaceStates;
  const uint64_t needed = heap.Gap(hw::SurfaceState::Alignment) + bytes;
  if (heap.HasRoom(needed)) return;

  FlushBeforeMove();
  const MemoryChunk& full = heap.Current();
  // With 950 used, 200 needed, a head room of 100 and a limit of 1000, the shortfall is 250: the
  // application asks for 500, the driver's draws for 400.
  const uint64_t shortfall = full.Used + needed + heap.Policy().HeadRoom - full.Limit;
  heap.GrowSurfaceHeap(2 * (m_user == User::Blit ? needed : shortfall));

  const StreamPosition command =
      EmitSurfaceStateBase(m_batch, m_list.GetAdapter(), heap.Current().Record.GpuVa);
  if (m_user == User::Application && !m_list.IsInternalStateCurrent())
    m_list.Mode.BaseAddress = command;
}

void DynamicStateHeap::EnsureTableRoom(uint32_t bytes) {
  ChunkList& heap = m_list.Streams.BindingTables;
  const uint64_t needed = heap.Gap(BindingTableAlignment) + bytes;
  if (heap.HasRoom(needed)) return;

  FlushBeforeMove();
  // The smallest chunk holds any table of the application's.
  heap.Grow(m_user == User::Blit ? 2 * needed : 0);
  const MemoryChunk& chunk = heap.Current();
  m_batch.Emit<hw::BindingTablePoolAlloc>(
      chunk.Record.GpuVa, chunk.Capacity(),
      m_list.GetAdapter().CacheControl(CachePolicy::BindingTablePool));
}

void DynamicStateHeap::FlushBeforeMove() {
  // A reservation that moves both heaps comes here twice, but the first pass has drained the
  // pipeline for both, so the second writes nothing.
  if (std::exchange(m_flushed, true)) return;
  // The tables that are in force will be left behind.
  m_list.Compute.BindingsPrepared = false;
  if (m_list.Targets.NullTargetEntry) m_list.Restore.Mask |= RestoreMask::RenderTargets;

  if (m_list.UsesImmediateBarriers()) return EmitImmediateFlush();
  m_list.RequestFlush({FlushPreset::StateHeapSwitch});
}

void DynamicStateHeap::EmitImmediateFlush() {
  using hw::Pipe;
  m_list.Emit<hw::PipeControl>(Pipe::CsStall);
  // The invalidation goes into the batch that takes the base commands, ahead of them, so that
  // nothing cached from the old chunk is used under the new base.
  m_batch.Emit<hw::PipeControl>(Pipe::StateCacheInvalidate | Pipe::TextureCacheInvalidate |
                                Pipe::CsStall);
}

}  // namespace TORVA
