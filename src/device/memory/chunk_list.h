// A linear stream over chunks of a pool: batch buffers, state heaps, border colours and every other
// memory that is written front to back. A policy row says how the chunks grow and how one ends.
//
// Writers serialize among themselves. Those that share a list between threads hold Mutex(), which
// comes before any pool mutex.

#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <mutex>
#include <new>
#include <utility>

#include "base/bits.h"
#include "base/memory.h"
#include "device/memory/allocation_info.h"

namespace TORVA {

class GpuMemoryPool;

// A place in a stream, kept so that what was written there can be pointed at or patched.
struct StreamPosition {
  std::byte* Cpu = nullptr;
  GpuAddress GpuVa = 0;
  uint64_t Offset = 0;
  uint32_t ChunkIndex = 0;
};

// One buffer of a pool with a write position. It owns the buffer. Without one, its limit is 0.
struct MemoryChunk : Immovable {
  MemoryChunk() = default;
  MemoryChunk(GpuMemoryPool& pool, uint64_t size) { Init(pool, size); }
  ~MemoryChunk() { ReleaseRecord(); }

  // The chunk must be without a buffer. A size of 0 leaves it so.
  void Init(GpuMemoryPool& pool, uint64_t size, uint32_t index = 0);

  // Both leave the chunk without a buffer: one destroys it, the other parks it in its pool.
  void ReleaseRecord() noexcept;
  void ReturnRecord() noexcept;

  uint64_t Capacity() const { return Record.Size; }

  StreamPosition At(uint64_t offset) const {
    return {CpuBase ? CpuBase + offset : nullptr, Record.GpuVa + offset, offset, Index};
  }

  std::byte* CpuBase = nullptr;
  uint64_t Used = 0;
  uint64_t Limit = 0;
  uint32_t Index = 0;         // Counts from 1 along a list; 0 in its empty first chunk.
  const void* Tag = nullptr;  // That of its list.
  GpuMemoryPool* Pool = nullptr;
  AllocationInfo Record;
};

enum class ChunkEnding : uint8_t {
  None,
  Jump,      // MI_BATCH_BUFFER_START to the next chunk.
  ZeroFill,  // No-ops up to the chunk's end.
};

// A new chunk for a request of n bytes has the size
//
//   max(RequestFactor * (n + HeadRoom), min(GrowthFactor * previous, GrowthCap), MinimumSize)
//
// but at most MaximumSize, where `previous` is the capacity of the chunk that it follows or
// replaces.
struct ChunkPolicy {
  static constexpr uint64_t Unlimited = std::numeric_limits<uint64_t>::max() / 2;

  uint32_t HeadRoom = 0;  // Stays free behind every reservation.
  uint32_t RequestFactor = 2;
  uint32_t GrowthFactor = 2;
  uint64_t GrowthCap = 128 * KiB;
  uint64_t MinimumSize = 4 * KiB;
  uint64_t MaximumSize = Unlimited;  // Also caps the limit of a larger chunk that is reused.
  bool RoundsToPages = true;         // GrowthCap and MinimumSize go up to the adapter's page size.
  ChunkEnding Ending = ChunkEnding::None;

  uint64_t ChunkSize(uint64_t needed, uint64_t previous, uint64_t pageSize) const;
};

// For streams of commands. The head-room covers the command streamer's prefetch and the jump.
inline constexpr ChunkPolicy BatchChunks{
    .HeadRoom = 4096 + 24, .MinimumSize = 8 * KiB, .Ending = ChunkEnding::Jump};

// For streams whose chunks keep their size instead of doubling.
constexpr ChunkPolicy SteadyChunks(uint64_t minimumSize, uint32_t headRoom = 0,
                                   uint64_t maximumSize = ChunkPolicy::Unlimited) {
  return {.HeadRoom = headRoom,
          .RequestFactor = 1,
          .GrowthFactor = 1,
          .GrowthCap = ChunkPolicy::Unlimited,
          .MinimumSize = minimumSize,
          .MaximumSize = maximumSize,
          .RoundsToPages = false};
}

class ChunkList : Immovable {
 public:
  using Iterator = std::list<MemoryChunk>::iterator;

  // Nothing can be written before Init. Destruction destroys the chunks' buffers.
  explicit ChunkList(const ChunkPolicy& policy = {}) : m_policy(policy) {}
  ChunkList(GpuMemoryPool& pool, const ChunkPolicy& policy) : ChunkList(policy) { Init(pool); }

  // Resets the list and binds it to a pool. It gets `count` chunks, the first of them sized for
  // `size` bytes, or else one empty chunk that the first write leaves behind.
  void Init(GpuMemoryPool& pool, uint64_t size = 0, uint32_t count = 0, const void* tag = nullptr);

  // Parks the buffers in their pools, and leaves the list without chunks.
  void Reset() noexcept;

  // The list nodes that it keeps for chunks to come, which hold no buffer: handed over to a list
  // that outlives this one, and taken back by the next that writes the same stream.
  void GiveSpareNodes(std::list<MemoryChunk>& to) noexcept;
  void TakeSpareNodes(std::list<MemoryChunk>& from) noexcept;

  // Ends the current chunk and moves on to one with the capacity for `request` bytes and the
  // head-room. A following chunk that is large enough is kept, with its write position.
  void Grow(uint64_t request);

  bool HasRoom(uint64_t size) const {
    return m_current->Used + size + m_policy.HeadRoom <= m_current->Limit;
  }

  // Makes sure that the next `size` bytes lie in one chunk.
  void EnsureRoom(uint64_t size) {
    if (!HasRoom(size)) [[unlikely]]
      MakeRoom(size, 1);
  }

  std::byte* Reserve(uint64_t size) {
    EnsureRoom(size);
    return Advance(size);
  }

  // For room that is known to be there.
  std::byte* Advance(uint64_t size) {
    MemoryChunk& chunk = *m_current;
    return chunk.CpuBase + std::exchange(chunk.Used, chunk.Used + size);
  }

  // The bytes that bring the write position to `alignment`, a power of two.
  uint64_t Gap(uint64_t alignment) const { return -m_current->Used & (alignment - 1); }

  StreamPosition ReserveAligned(uint64_t size, uint64_t alignment) {
    if (!HasRoom(Gap(alignment) + size)) [[unlikely]]
      MakeRoom(size, alignment);
    const uint64_t offset = m_current->Used + Gap(alignment);
    m_current->Used = offset + size;
    return m_current->At(offset);
  }

  // Constructs a command in the stream.
  template <class Command, class... Args>
  Command& Emit(Args&&... args) {
    return *new (Reserve(sizeof(Command))) Command(std::forward<Args>(args)...);
  }

  // Where the next byte goes, unless the list has to grow for it.
  StreamPosition Position() const { return m_current->At(m_current->Used); }

  MemoryChunk& Current() const { return *m_current; }
  Iterator CurrentIterator() const { return m_current; }
  Iterator begin() { return m_chunks.begin(); }
  Iterator end() { return m_chunks.end(); }
  auto begin() const { return m_chunks.begin(); }
  auto end() const { return m_chunks.end(); }
  size_t Count() const { return m_chunks.size(); }

  // Discards all that was written from an earlier place on. The chunks stay in the list.
  void Rewind(Iterator chunk, uint64_t offset);

  GpuMemoryPool* Pool() const { return m_pool; }
  const void* Tag() const { return m_tag; }
  const ChunkPolicy& Policy() const { return m_policy; }
  std::mutex& Mutex() { return m_mutex; }

 private:
  [[gnu::cold]] void MakeRoom(uint64_t size, uint64_t alignment);
  Iterator Insert(Iterator before, uint64_t size, uint32_t index);
  uint64_t ChunkSize(uint64_t needed, uint64_t previous) const;
  void EndCurrentChunk(const MemoryChunk& next);

  Iterator m_current;
  const ChunkPolicy m_policy;
  std::list<MemoryChunk> m_chunks;
  std::list<MemoryChunk> m_spareNodes;  // So that a list that is reset and refilled allocates none.
  GpuMemoryPool* m_pool = nullptr;
  const void* m_tag = nullptr;
  std::mutex m_mutex;
};

// Commands in memory that has no host shadow.
struct PlacedMemoryStream : ChunkList {
  PlacedMemoryStream() : ChunkList(BatchChunks) {}
};

// The private memory of objects that the driver creates for itself, in a host-memory pool.
struct DeviceGpuPool : ChunkList {
  DeviceGpuPool() : ChunkList({.GrowthFactor = 0}) {}
  explicit DeviceGpuPool(GpuMemoryPool& pool) : DeviceGpuPool() { Init(pool); }
};

}  // namespace TORVA
