// The GPU memory of one command queue: its pools, and the streams into which it writes commands of
// its own. The queue's thread is their only user, but for the register of their buffers, which the
// runtime's debug layers may read from any thread under the register's mutex.

#pragma once

#include <cstdint>
#include <iterator>

#include "commandlist/segment.h"
#include "device/memory/allocation_register.h"
#include "device/memory/chunk_list.h"
#include "device/memory/gpu_memory_pool.h"
#include "queue/monitored_fence.h"

namespace TORVA {

struct QueuePools {
  explicit QueuePools(Device& device)
      : Placed(device, StreamChunkPoolPolicy.WithTracking(), &Allocations),
        Scratch(device, {.Usage = RlmUsage::AlignedState, .Tracking = true}, &Allocations),
        Configuration(device, DynamicStatePoolPolicy.WithTracking(), &Allocations) {}

  // Every buffer that the three pools have made and not destroyed, in the order they were made.
  AllocationRegister Allocations;
  GpuMemoryPool Placed;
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

  // Starts again at the first chunk that has memory, if there is one.
  void Rewind() {
    if (Stream.Current().CpuBase) Stream.Rewind(std::next(Stream.begin()), 0);
  }

  PlacedMemoryStream Stream;
  Segment OpenSegment;
  MonitoredFence Fence;
  uint64_t LastFenceValue = 0;
};

}  // namespace TORVA
