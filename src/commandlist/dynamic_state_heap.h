// Binding tables and the surface states that they name. The hardware finds both by their offset
// from a base, so a heap that moves to a new chunk has to drain the pipeline and send its base
// again.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"

namespace TORVA {

// The offset of a surface state in its heap, in units of its size.
using BindingTableEntry = uint16_t;

constexpr BindingTableEntry BindingTableEntryFor(const StreamPosition& surfaceState) {
  return static_cast<BindingTableEntry>(surfaceState.Offset / sizeof(hw::SurfaceState));
}

// A view of one list's two heaps. After either allocation, the surface states that it made room for
// can be reserved in `Streams.SurfaceStates` without another move.
class DynamicStateHeap {
 public:
  // For the driver's own draws, whose stream takes the base commands. A block that no chunk can
  // hold is E_OUTOFMEMORY and changes nothing.
  static StreamPosition Allocate(CommandList& list, uint32_t tableBytes, uint32_t surfaceBytes);

  // For the application's work: a table of `count` entries, with room for as many surface states.
  static StreamPosition AllocateBindingTable(CommandList& list, uint32_t count);

  // For a surface state of the application's work that no table names.
  static StreamPosition AllocateSurfaceState(CommandList& list);

 private:
  enum class User { Blit, Application };

  DynamicStateHeap(CommandList& list, User user);

  StreamPosition Reserve(uint32_t tableBytes, uint32_t surfaceBytes);
  void EnsureSurfaceRoom(uint32_t bytes);
  void EnsureTableRoom(uint32_t bytes);
  void FlushBeforeMove();
  void EmitImmediateFlush();

  CommandList& m_list;
  const User m_user;
  ChunkList& m_batch;
  bool m_flushed = false;
};

}  // namespace TORVA
