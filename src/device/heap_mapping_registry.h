// The heaps of a device that the application has mapped, by GPU address, so that the driver can
// read what the application writes to them. Its mutex guards the map for one operation at a time.

#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "device/memory/allocation_info.h"

namespace TORVA {

class HeapMappingRegistry {
 public:
  // Replaces any entry with the same address.
  void Insert(const AllocationInfo& heap) {
    const std::lock_guard lock(m_mutex);
    m_heaps.insert_or_assign(heap.GpuVa, heap);
  }

  void Remove(GpuAddress address) {
    const std::lock_guard lock(m_mutex);
    m_heaps.erase(address);
  }

  // The mapped heap that `address` lies in.
  std::optional<AllocationInfo> Find(GpuAddress address) const {
    const std::lock_guard lock(m_mutex);
    const auto after = m_heaps.upper_bound(address);
    if (after == m_heaps.begin()) return std::nullopt;
    const AllocationInfo& heap = std::prev(after)->second;
    return address - heap.GpuVa < heap.Size ? std::optional(heap) : std::nullopt;
  }

 private:
  mutable std::mutex m_mutex;
  std::map<GpuAddress, AllocationInfo> m_heaps;
};

}  // namespace TORVA
