// All the memory that a command list writes: a batch stream for each pipeline kind, and the linear
// streams that its commands point into. Only the recording thread uses them.

#pragma once

#include <bit>
#include <cstdint>
#include <memory>

#include "commandlist/pipeline_kind.h"
#include "commandlist/stream_pools.h"
#include "device/memory/chunk_list.h"
#include "hw/surface_state.h"

namespace TORVA {

struct BatchStream : ChunkList {
  BatchStream() : ChunkList(BatchChunks) {}
};

// Each chunk begins with a null surface for each sample count. The hardware finds surface states
// by their offset from one base, so grow this stream only by GrowSurfaceHeap, and move the base.
struct SurfaceStateHeap : ChunkList {
  static constexpr uint32_t NullSurfaceCount = 5;
  static constexpr uint32_t NullSurfaceBytes = NullSurfaceCount * sizeof(hw::SurfaceState);

  // Which of them serves a sample count.
  static constexpr uint16_t NullSurfaceFor(uint32_t sampleCount) {
    return std::bit_width(sampleCount | 1) - 1;
  }

  SurfaceStateHeap()
      : ChunkList({.HeadRoom = NullSurfaceBytes, .GrowthCap = 64 * KiB, .MaximumSize = 64 * MiB}) {}

  void GrowSurfaceHeap(uint64_t request);
};

class CommandStreams {
  std::shared_ptr<StreamPools> m_pools;  // First, so that it outlives the chunks.

 public:
  // Parks the chunks in their pools.
  ~CommandStreams();

  // Leaves every stream with one empty chunk, which its first write replaces.
  void Attach(std::shared_ptr<StreamPools> pools, bool withIndirectPatches);

  // With local memory the CPU writes to shadows in host memory. This copies them to the GPU.
  void UploadShadowChunks();

  // The paging-fence value at which the commands and their states are resident.
  uint64_t HighestPagingFence();

  PerPipelineKind<BatchStream> Batches;
  PlacedMemoryStream Placed;  // Commands that are added at submission.

  ChunkList Markers{SteadyChunks(4 * KiB, /*headRoom=*/16)};  // Each chunk begins with a header.
  SurfaceStateHeap SurfaceStates;
  ChunkList BindingTables{{.MaximumSize = 128 * KiB}};
  ChunkList RootArguments{ChunkPolicy{}};  // Of draws, with the constants of their stages.
  ChunkList DynamicState{SteadyChunks(4 * KiB)};
  ChunkList SecondDynamicState{SteadyChunks(4 * KiB)};
  ChunkList Templates{
      {.HeadRoom = 4 * KiB, .MinimumSize = 8 * KiB}};  // Commands that the GPU patches.
  ChunkList DynamicMemory{ChunkPolicy{}};              // The constants of dispatches.
  ChunkList ComputeRootArguments{ChunkPolicy{}};       // In host memory.
  ChunkList Vertices{ChunkPolicy{}};                   // Of the driver's own draws.
  ChunkList BlitDescriptors{SteadyChunks(64 * KiB, 0, 64 * MiB)};
  DeviceGpuPool BlitObjects;  // The heaps of those descriptors.
  BatchStream IndirectPatches;

  // No encoder writes these.
  BatchStream SpareBatch;
  ChunkList SpareHostMemory{ChunkPolicy{}};
  ChunkList SpareCommands{ChunkPolicy{}};
  ChunkList CommandData{ChunkPolicy{}};  // Its chunks are destroyed with the list, not parked.
};

}  // namespace TORVA
