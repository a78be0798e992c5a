// A list's work lies in one batch stream for each pipeline kind, and runs in the order in which it
// was recorded: each switch of kind ends a segment of one stream and goes on in another. A closed
// segment ends in a slot that either ends the batch or jumps to the next segment.

#pragma once

#include <cstdint>
#include <span>

#include "commandlist/pipeline_kind.h"
#include "device/memory/chunk_list.h"
#include "hw/mi_commands.h"

namespace TORVA {

// Ends the batch, and has the room to become a jump.
struct ChainSlot {
  hw::BatchBufferEnd End;
  hw::Noop Padding[2];
};
static_assert(sizeof(ChainSlot) == sizeof(hw::BatchBufferStart));

struct Segment {
  // Begins at the stream's write position.
  static Segment Open(ChunkList& stream, PipelineKind kind);

  // Ends the segment with a slot that ends the batch.
  void Close();
  // Takes back all that was written since the segment was opened.
  void Discard();

  // These are for closed segments.
  GpuAddress StartAddress() const { return StartChunk->At(StartOffset).GpuVa; }
  StreamPosition SlotPosition() const { return EndChunk->At(EndOffset - sizeof(ChainSlot)); }
  void LinkTo(const Segment& next) const;
  void Unlink() const;

  ChunkList* Stream = nullptr;
  ChunkList::Iterator StartChunk;
  ChunkList::Iterator EndChunk;
  uint64_t StartOffset = 0;
  uint64_t EndOffset = 0;
  PipelineKind Kind = PipelineKind::None;
  // It ends with the end-of-work flush. The first segment of a run answers for all of the run.
  bool FlushesAtEnd = false;
};

// Links each segment to the next, unless that one runs on the other class of engine.
void ChainSegments(std::span<Segment> history);

}  // namespace TORVA
