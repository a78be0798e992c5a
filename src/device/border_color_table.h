// The border colours of a device's samplers, in dynamic-state memory. Colours are never removed.
// The chunk list's mutex guards the table.

#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "device/memory/chunk_list.h"
#include "device/memory/gpu_memory_pool.h"

namespace TORVA {

class BorderColorTable {
 public:
  using Color = std::array<float, 4>;

  // Starts with the sixteen colours whose channels are 0 or 1, which FindOrAdd does not match.
  explicit BorderColorTable(Device& device);

  // The colour's offset from the dynamic-state base, a multiple of 64.
  uint64_t FindOrAdd(const Color& color);

 private:
  using ColorBits = std::array<uint32_t, 4>;

  uint64_t Append(const Color& color);

  GpuMemoryPool m_pool;
  ChunkList m_chunks;
  std::map<ColorBits, uint64_t> m_offsets;
};

}  // namespace TORVA
