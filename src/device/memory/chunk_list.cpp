/*
 * Carries a stream of bytes across buffers of a pool. When the current chunk lacks room, the
 * policy decides how it ends and how large a new one must be, and writing moves on to the chunk
 * behind it. Chunks that a rewind leaves behind the current one are used again if they are large
 * enough and replaced if not. Nodes move between the chunks and the spares by splicing, so no
 * chunk is ever copied.
 */
#include "device/memory/chunk_list.h"

#include <algorithm>
#include <cstring>

#include "device/device.h"
#include "device/memory/gpu_memory_pool.h"
#include "hw/mi_commands.h"

namespace TORVA {

void MemoryChunk::Init(GpuMemoryPool& pool, uint64_t size, uint32_t index) {
  if (size != 0) Record = pool.Allocate(size);
  Pool = &pool;
  Index = index;
  CpuBase = Record.CpuVa;
  Limit = Record.Size;
  Used = 0;
}

void MemoryChunk::ReleaseRecord() noexcept {
  if (!Record.IsEmpty()) Pool->Release(Record);
  CpuBase = nullptr;
  Limit = Used = 0;
}

void MemoryChunk::ReturnRecord() noexcept {
  // Once the pool has parked the buffer the record is empty, and ReleaseRecord only clears the
  // write state.
  if (!Record.IsEmpty()) Pool->Return(Record);
  ReleaseRecord();
}

uint64_t ChunkPolicy::ChunkSize(uint64_t needed, uint64_t previous, uint64_t pageSize) const {
  const uint64_t unit = RoundsToPages ? pageSize : 1;
  const uint64_t grown = std::min(GrowthFactor * previous, AlignUp(GrowthCap, unit));
  // The cap binds growth but not requests. With the default policy and 4 KiB pages, small requests
  // double the chunks from 4 KiB up to 128 KiB, while a need of 100 KiB after a 4 KiB chunk gives
  // 200 KiB.
  const uint64_t size = std::max({RequestFactor * needed, grown, AlignUp(MinimumSize, unit)});
  return std::min(size, MaximumSize);
}

void ChunkList::Init(GpuMemoryPool& pool, uint64_t size, uint32_t count, const void* tag) {
  Reset();
  m_pool = &pool;
  m_tag = tag;
  m_current = count == 0 ? Insert(end(), 0, 0) : Insert(end(), ChunkSize(size, 0), 1);
  for (uint32_t index = 2; index <= count; ++index) {
    Insert(end(), ChunkSize(0, m_chunks.back().Capacity()), index);
  }
}

void ChunkList::Reset() noexcept {
  std::scoped_lock lock(m_mutex);
  for (MemoryChunk& chunk : m_chunks) chunk.ReturnRecord();
  m_spareNodes.splice(m_spareNodes.begin(), m_chunks);
}

void ChunkList::GiveSpareNodes(std::list<MemoryChunk>& to) noexcept {
  std::scoped_lock lock(m_mutex);
  to.splice(to.end(), m_spareNodes);
}

void ChunkList::TakeSpareNodes(std::list<MemoryChunk>& from) noexcept {
  std::scoped_lock lock(m_mutex);
  m_spareNodes.splice(m_spareNodes.end(), from);
}

void ChunkList::Grow(uint64_t request) {
  const uint64_t needed = request + m_policy.HeadRoom;
  const uint32_t index = m_current->Index + 1;
  auto next = std::next(m_current);
  if (next == end()) {
    next = Insert(end(), ChunkSize(needed, m_current->Capacity()), index);
  } else if (next->Capacity() < needed) {
    const uint64_t size = ChunkSize(needed, next->Capacity());
    // Erasing destroys the small chunk's buffer instead of parking it, so its capacity is read
    // beforehand. The new chunk takes over its index, and those behind it keep theirs.
    next = Insert(m_chunks.erase(next), size, index);
  }
  // A jump needs the next chunk's address and is written through m_current, so this comes after
  // the insertion and before the move.
  EndCurrentChunk(*next);
  m_current = next;
}

void ChunkList::Rewind(Iterator chunk, uint64_t offset) {
  // Grow keeps the write position of a chunk it comes to, so the chunks left here must be marked
  // empty. The given chunk must not lie behind the current one, or the walk would run off the
  // front of the list.
  for (; m_current != chunk; --m_current) m_current->Used = 0;
  m_current->Used = offset;
}

void ChunkList::MakeRoom(uint64_t size, uint64_t alignment) {
  // No chunk could hold a larger request, and the loop below would never end.
  Require(size <= m_policy.MaximumSize - m_policy.HeadRoom, E_OUTOFMEMORY);
  // A chunk that is kept also keeps its write position, so one step may not be enough.
  do {
    Grow(Gap(alignment) + size);
  } while (!HasRoom(Gap(alignment) + size));
}

ChunkList::Iterator ChunkList::Insert(Iterator before, uint64_t size, uint32_t index) {
  try {
    if (m_spareNodes.empty()) m_spareNodes.emplace_back();
  } catch (const std::bad_alloc&) {
    Throw(E_OUTOFMEMORY);
  }
  const Iterator chunk = m_spareNodes.begin();
  // The chunk gets its buffer while it is still a spare node, so an allocation that throws adds
  // nothing to the chunks.
  chunk->Init(*m_pool, size, index);
  chunk->Limit = std::min(chunk->Limit, m_policy.MaximumSize);
  chunk->Tag = m_tag;
  m_chunks.splice(before, m_spareNodes, chunk);
  return chunk;
}

uint64_t ChunkList::ChunkSize(uint64_t needed, uint64_t previous) const {
  return m_policy.ChunkSize(needed, previous, m_pool->GetDevice().Info().PageSize());
}

void ChunkList::EndCurrentChunk(const MemoryChunk& next) {
  const MemoryChunk& chunk = *m_current;
  if (!chunk.CpuBase) return;
  switch (m_policy.Ending) {
    case ChunkEnding::None: break;
    case ChunkEnding::Jump:
      // The jump goes into the head-room that reservations leave free, so it needs no check for
      // room.
      new (Advance(sizeof(hw::BatchBufferStart))) hw::BatchBufferStart(next.Record.GpuVa);
      break;
    case ChunkEnding::ZeroFill:
      std::memset(chunk.CpuBase + chunk.Used, 0, chunk.Capacity() - chunk.Used);
      break;
  }
}

}  // namespace TORVA
