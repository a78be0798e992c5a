// A flush as an encoder asks for it. Adapters normally track cache work and combine it; those set
// to immediate barriers write fixed commands instead. A request describes both forms, and
// CommandList::RequestFlush makes the choice:
//
//   inline constexpr FlushRequest BindingTableFlush{
//       FlushPreset::BindingTableChange,
//       PipeControls<hw::Pipe::PixelScoreboardStall | hw::Pipe::RenderTargetCacheFlush>};
//
//   list.RequestFlush(BindingTableFlush);

#pragma once

#include "commandlist/flush_work.h"
#include "device/memory/chunk_list.h"
#include "hw/common_commands.h"

namespace TORVA {

class CommandList;

enum class FlushTiming {
  Now,       // Written together with all that is pending.
  Deferred,  // Left pending until the next draw, dispatch or flush.
  Isolated,  // Written by itself. What is pending stays so.
};

struct FlushRequest {
  FlushWork Tracked;
  void (*Immediate)(CommandList&, ChunkList& batch) = nullptr;  // Null writes nothing.
  FlushTiming Timing = FlushTiming::Now;
  FlushWork ThenTracked;  // Asked for next, with the same timing.
};

// Writes a PIPE_CONTROL where the chunk has room for a second one, which a workaround may add.
template <class... Args>
hw::PipeControl& WritePipeControl(ChunkList& batch, hw::Pipe flags, Args... postSync) {
  batch.EnsureRoom(2 * sizeof(hw::PipeControl));
  return batch.Emit<hw::PipeControl>(flags, postSync...);
}

// The same with a write to the device's scratch address, by which the GPU waits for the flush.
hw::PipeControl& WriteCompletedPipeControl(CommandList& list, ChunkList& batch, hw::Pipe flags);

// The stall that some adapters need ahead of a render flush.
void WriteStallBeforeFlush(CommandList& list, ChunkList& batch);

// Brings what a resolve pass has rendered to memory, as the immediate form of a request.
void EmitTransitionRenderFlush(CommandList& list, ChunkList& batch);

// Some adapters need a register bit held while commands invalidate state caches.
void SetInvalidationGuard(CommandList& list, ChunkList& batch, bool held);

// Immediate forms: one command for each set of flags, and one command that completes.
template <hw::Pipe... Flags>
void PipeControls(CommandList&, ChunkList& batch) {
  (batch.Emit<hw::PipeControl>(Flags), ...);
}

template <hw::Pipe Flags>
void CompletedPipeControl(CommandList& list, ChunkList& batch) {
  WriteCompletedPipeControl(list, batch, Flags);
}

}  // namespace TORVA
