#include "commandlist/segment.h"

namespace TORVA {
namespace {

// A segment that was opened before its stream had memory begins in the stream's first real chunk.
void SkipEmptyChunk(ChunkList::Iterator& chunk) {
  if (!chunk->CpuBase) ++chunk;
}

}  // namespace

Segment Segment::Open(ChunkList& stream, PipelineKind kind) {
  const ChunkList::Iterator chunk = stream.CurrentIterator();
  return {&stream, chunk, chunk, chunk->Used, chunk->Used, kind};
}

void Segment::Close() {
  // The slot may use the stream's head-room, but must leave enough for the jump to the next chunk.
  const MemoryChunk& chunk = Stream->Current();
  if (chunk.Limit - chunk.Used < sizeof(ChainSlot) + sizeof(hw::BatchBufferStart)) {
    Stream->Grow(sizeof(ChainSlot));
  }
  new (Stream->Advance(sizeof(ChainSlot))) ChainSlot{};

  SkipEmptyChunk(StartChunk);
  EndChunk = Stream->CurrentIterator();
  EndOffset = EndChunk->Used;
}

void Segment::Discard() {
  if (!Stream->Current().CpuBase) return;
  SkipEmptyChunk(StartChunk);
  Stream->Rewind(StartChunk, StartOffset);
}

void Segment::LinkTo(const Segment& next) const {
  new (SlotPosition().Cpu) hw::BatchBufferStart(next.StartAddress());
}

void Segment::Unlink() const { new (SlotPosition().Cpu) ChainSlot{}; }

void ChainSegments(std::span<Segment> history) {
  size_t head = 0;
  for (size_t next = 1; next < history.size(); ++next) {
    const Segment& previous = history[next - 1];
    if (SameEngineClass(previous.Kind, history[next].Kind)) {
      previous.LinkTo(history[next]);
      history[head].FlushesAtEnd |= history[next].FlushesAtEnd;
    } else {
      head = next;
    }
  }
}

}  // namespace TORVA
