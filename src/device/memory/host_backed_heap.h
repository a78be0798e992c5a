// In host-backed mode the GPU uses CPU addresses, so buffers that must lie within 4 GiB of a common
// base are cut from one reservation of host memory. The device owns two such heaps. The mutex
// guards the block lists and is always the innermost lock.

#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "base/memory.h"

namespace TORVA {

class HostBackedHeap : Immovable {
 public:
  // The regions follow one another, each rounded up to whole pages.
  explicit HostBackedHeap(std::initializer_list<uint64_t> regionSizes);

  std::byte* Start() const { return m_memory.get(); }
  uint64_t Size() const { return m_memory.get_deleter().Size; }

  // Whole pages of a region, or null when it has no room.
  std::byte* Suballocate(uint64_t size, uint32_t region);

  // Ignores an address at which no used block starts.
  void Free(const std::byte* address) noexcept;

 private:
  struct Block {
    std::byte* Address;
    uint64_t Size;
    bool Free;
  };
  using Region = std::list<Block>;  // In ascending order and without gaps.

  struct Unreserve {
    uint64_t Size;
    void operator()(std::byte* memory) const;
  };

  std::unique_ptr<std::byte, Unreserve> m_memory;
  std::vector<Region> m_regions;
  std::mutex m_mutex;
};

}  // namespace TORVA
