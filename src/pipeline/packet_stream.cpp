/*
 * Keeps encoded commands in host memory for readers that take no lock. Add runs the caller's
 * writer under the mutex, then Publish cuts the written run at the chunk borders and links the
 * finished set into its bucket.
 */
#include "pipeline/packet_stream.h"

#include <iterator>
#include <utility>

namespace TORVA {
namespace {

constexpr PoolPolicy PacketPoolPolicy{.Memory = PoolMemory::Host, .HostAlignment = 32};

constexpr ChunkPolicy PacketChunks = [] {
  ChunkPolicy policy = SteadyChunks(2 * KiB, /*headRoom=*/24);
  policy.Ending = ChunkEnding::ZeroFill;
  return policy;
}();

}  // namespace

StatePacketStream::StatePacketStream(Device& device)
    : m_pool(device, PacketPoolPolicy), m_chunks(PacketChunks) {
  m_chunks.Init(m_pool, PacketChunks.MinimumSize, 1);
}

const PacketSet& StatePacketStream::Publish(uint64_t key, ChunkList::Iterator first,
                                            uint64_t start) {
  std::vector<PacketSet::Piece> pieces;
  const auto last = m_chunks.CurrentIterator();
  for (auto chunk = first; chunk != std::next(last); ++chunk, start = 0) {
    // The last chunk ends at Used because the next set continues there. From byte 1800 of a
    // 2048-byte chunk used to 2000, a set that runs on has 200 bytes of commands, 248 with
    // padding.
    const uint64_t end = chunk == last ? chunk->Used : chunk->Capacity();
    const Bytes padded = BytesAt(chunk->CpuBase + start, end - start);
    if (!padded.empty()) pieces.push_back({padded.first(chunk->Used - start), padded});
  }

  auto& bucket = m_buckets[key % BucketCount];
  m_sets.push_front({key, bucket.load(std::memory_order_relaxed), std::move(pieces)});
  // The set is complete before this store, which pairs with the acquire in Find.
  bucket.store(&m_sets.front(), std::memory_order_release);
  return m_sets.front();
}

}  // namespace TORVA
