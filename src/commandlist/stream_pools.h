// The memory pools of one command pool: one for each kind of stream that a list has.

#pragma once

#include <array>
#include <cstddef>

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

class StreamPools {
 public:
  static constexpr size_t Count = static_cast<size_t>(StreamPool::SpareCommands) + 1;

  explicit StreamPools(Device& device);

  GpuMemoryPool& operator[](StreamPool pool) { return m_pools[static_cast<size_t>(pool)]; }

  // Makes the parked chunks reusable, except those of command data.
  void Recycle() noexcept;
  // Gives the parked and the free chunks back to the runtime, and from then on any that come back.
  void Retire() noexcept;

 private:
  std::array<GpuMemoryPool, Count> m_pools;
};

}  // namespace TORVA
