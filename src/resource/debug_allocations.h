// One answer to the runtime's debug layers: the allocations behind an object, counted when the
// runtime gives no room for records, and otherwise written into the room that it gives.

#pragma once

#include <cstdint>

#include "device/memory/allocation_info.h"
#include "platform/ddi/debug_allocations.h"

namespace TORVA {

class DebugAllocationList {
 public:
  DebugAllocationList(uint32_t& rangeCount, DebugAddressRange* ranges, uint32_t& allocationCount,
                      DebugAllocation* allocations);

  // An allocation counts when the runtime or the layout library has a handle for it. The
  // allocation record names `owner`, which is the record's own handle unless the object lies in
  // another allocation, at `offset`.
  void Add(const AllocationInfo& record, GpuAddress start);
  void Add(const AllocationInfo& record, GpuAddress start, KernelHandle owner, uint64_t offset);

  // Sets the runtime's counts.
  void Finish() const;

 private:
  bool Counts() const { return m_counting; }

  uint32_t& m_rangeCount;
  uint32_t& m_allocationCount;
  DebugAddressRange* const m_ranges;
  DebugAllocation* const m_allocations;
  const uint32_t m_rangeRoom;
  const uint32_t m_allocationRoom;
  const bool m_counting;
  uint32_t m_rangesListed = 0;
  uint32_t m_allocationsListed = 0;
};

}  // namespace TORVA
