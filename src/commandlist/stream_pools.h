// The memory pools of one command pool: one for each kind of stream that a list has.

#pragma once

#include <array>
#include <cstddef>
#include <list>
#include <mutex>

#include "device/memory/chunk_list.h"
#include "device/memory/gpu_memory_pool.h"

namespace TORVA {

enum class StreamPool {
  Batches,
  DynamicState,
  Templates,
  Markers,
  SurfaceStates,
  BindingTables,
  RootArguments,
  DynamicMemory,
  ComputeRootArguments,
  Vertices,
  Placed,
  BlitObjects,
  BlitDescriptors,
  SpareBatches,
  SpareHostMemory,
  CommandData,
  SpareCommands,
};

// Marks a chunk of commands with the stream that took it.
enum class ChunkTag { Graphics, Compute, Blit, CopyEngine, Placed, MetaCommand = 6 };

class StreamPools {
 public:
  static constexpr size_t Count = static_cast<size_t>(StreamPool::SpareCommands) + 1;

  explicit StreamPools(Device& device);

  GpuMemoryPool& operator[](StreamPool pool) { return m_pools[static_cast<size_t>(pool)]; }
  const GpuMemoryPool& operator[](StreamPool pool) const {
    return m_pools[static_cast<size_t>(pool)];
  }

  const void* Tag(ChunkTag tag) const { return &m_tags[static_cast<size_t>(tag)]; }

  // Makes the parked chunks reusable, except those of command data.
  void Recycle() noexcept;
  // Gives the parked and the free chunks back to the runtime, and from then on any that come back.
  void Retire() noexcept;

  // A list is destroyed and made anew at every reset. The list nodes of its streams' chunks stay
  // here, by the stream's place in the list, so that the next list grows each stream as far as
  // the last one did without allocating on the host.
  static constexpr size_t MaxStreams = 24;
  void KeepChunkNodes(size_t stream, ChunkList& list) noexcept;
  void LendChunkNodes(size_t stream, ChunkList& list) noexcept;

 private:
  std::array<GpuMemoryPool, Count> m_pools;
  std::array<std::byte, 8> m_tags{};  // Only their addresses matter.
  // Lists of one pool may be destroyed on several threads.
  std::array<std::list<MemoryChunk>, MaxStreams> m_chunkNodes;
  std::mutex m_chunkNodesMutex;
};

}  // namespace TORVA
