// The pre-encoded commands of one pipeline state, in host memory. A packet set is a run of them
// that a command list copies; it is written once under its key and then never changes or moves.
//
// Finding a set takes no lock. The mutex, which is the pipeline state's, guards the adding of one.

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <forward_list>
#include <mutex>
#include <vector>

#include "base/bytes.h"
#include "device/memory/chunk_list.h"
#include "device/memory/gpu_memory_pool.h"

namespace TORVA {

struct PacketSet {
  // The part of the set that lies in one chunk.
  struct Piece {
    Bytes Commands;
    Bytes WithPadding;  // In all but the last piece, no-ops follow up to the chunk's end.
  };

  uint64_t Key;
  const PacketSet* NextInBucket;
  std::vector<Piece> Pieces;  // None for an empty set.
};

class StatePacketStream : Immovable {
 public:
  // Every other key is the id of the pipeline state that was bound before.
  static constexpr uint64_t CompleteSetKey = 0;
  static constexpr uint64_t ModeChangeSetKey = 1;

  explicit StatePacketStream(Device& device);

  const PacketSet* Find(uint64_t key) const {
    const PacketSet* set = m_buckets[key % BucketCount].load(std::memory_order_acquire);
    while (set && set->Key != key) set = set->NextInBucket;
    return set;
  }

  // Unless the key has a set by now, `write(ChunkList&)` makes it. If that throws, it has none.
  template <class Write>
  const PacketSet& Add(uint64_t key, Write write) {
    const std::lock_guard lock(Mutex());
    if (const PacketSet* set = Find(key)) return *set;
    const auto first = m_chunks.CurrentIterator();
    const uint64_t start = first->Used;
    write(m_chunks);
    return Publish(key, first, start);
  }

  std::mutex& Mutex() { return m_chunks.Mutex(); }

 private:
  static constexpr size_t BucketCount = 32;

  const PacketSet& Publish(uint64_t key, ChunkList::Iterator first, uint64_t start);

  std::array<std::atomic<const PacketSet*>, BucketCount> m_buckets{};
  GpuMemoryPool m_pool;
  ChunkList m_chunks;
  std::forward_list<PacketSet> m_sets;
};

}  // namespace TORVA
