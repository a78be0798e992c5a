// The GPU memory of one command queue: its pools, and the streams into which it writes commands of
// its own. The queue's thread is their only user.

#pragma once

#include <cstdint>
#include <vector>

#include "commandlist/segment.h"
#include "device/memory/chunk_list.h"
#include "device/memory/gpu_memory_pool.h"

namespace TORVA {

struct QueuePools {
  explicit QueuePools(Device& device)
      : Placed(device, StreamChunkPoolPolicy),
        Chunks(device, BatchPoolPolicy),
        Scratch(device, {.Usage = RlmUsage::AlignedState}),
        Configuration(device, DynamicStatePoolPolicy) {}

  GpuMemoryPool Placed;
  GpuMemoryPool Chunks;
  GpuMemoryPool Scratch;
  GpuMemoryPool Configuration;
};

// The tables that the queue's set-up commands point at.
struct QueueConfigStream : ChunkList {
  explicit QueueConfigStream(QueuePools& pools) : ChunkList(pools.Configuration, {}) {}
};

// A stream for the queue's own batches, and the fence that tells when it can be written over.
struct QueueRingEntry {
  explicit QueueRingEntry(QueuePools& pools) { Stream.Init(pools.Placed); }

  PlacedMemoryStream Stream;
  std::vector<Segment> Segments;
  KernelHandle Fence = 0;
  const volatile uint64_t* FenceValue = nullptr;
  uint64_t LastFenceValue = 0;
};

}  // namespace TORVA
