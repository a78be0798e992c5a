#include "device/memory/host_backed_heap.h"

#include <sys/mman.h>

#include <algorithm>

#include "base/bits.h"
#include "base/exception.h"
#include "platform/callbacks.h"

namespace TORVA {

HostBackedHeap::HostBackedHeap(std::initializer_list<uint64_t> regionSizes) {
  uint64_t total = 0;
  for (const uint64_t size : regionSizes) total += AlignUp(size, GpuPageSize);

  // Only address space is taken here; pages are committed as buffers touch them.
  if (total != 0) {
    void* const memory = mmap(nullptr, total, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    Require(memory != MAP_FAILED, E_OUTOFMEMORY);
    m_memory = {static_cast<std::byte*>(memory), {total}};
  }

  std::byte* next = Start();
  for (const uint64_t size : regionSizes) {
    const Block whole{next, AlignUp(size, GpuPageSize), true};
    m_regions.push_back({whole});
    next += whole.Size;
  }
}

void HostBackedHeap::Unreserve::operator()(std::byte* memory) const { munmap(memory, Size); }

std::byte* HostBackedHeap::Suballocate(uint64_t size, uint32_t region) {
  size = AlignUp(size, GpuPageSize);
  if (size == 0) return nullptr;

  std::scoped_lock lock(m_mutex);
  Region& blocks = m_regions[region];
  const auto highestFit = std::find_if(blocks.rbegin(), blocks.rend(), [&](const Block& block) {
    return block.Free && block.Size >= size;
  });
  if (highestFit == blocks.rend()) return nullptr;

  const auto block = std::prev(highestFit.base());
  std::byte* const address = block->Address;
  if (block->Size == size) {
    block->Free = false;
  } else {
    blocks.insert(block, {address, size, false});
    block->Address += size;
    block->Size -= size;
  }
  return address;
}

void HostBackedHeap::Free(const std::byte* address) noexcept {
  if (!address) return;

  std::scoped_lock lock(m_mutex);
  for (Region& blocks : m_regions) {
    const auto block = std::ranges::find(blocks, address, &Block::Address);
    if (block == blocks.end()) continue;

    const auto absorbNextIfFree = [&](Region::iterator first) {
      const auto second = std::next(first);
      if (second == blocks.end() || !first->Free || !second->Free) return;
      first->Size += second->Size;
      blocks.erase(second);
    };
    block->Free = true;
    absorbNextIfFree(block);
    if (block != blocks.begin()) absorbNextIfFree(std::prev(block));
    return;
  }
}

}  // namespace TORVA
