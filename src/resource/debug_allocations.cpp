#include "resource/debug_allocations.h"

namespace TORVA {

DebugAllocationList::DebugAllocationList(uint32_t& rangeCount, DebugAddressRange* ranges,
                                         uint32_t& allocationCount, DebugAllocation* allocations)
    : m_rangeCount(rangeCount),
      m_allocationCount(allocationCount),
      m_ranges(ranges),
      m_allocations(allocations),
      m_rangeRoom(rangeCount),
      m_allocationRoom(allocationCount),
      m_counting(rangeCount == 0 && allocationCount == 0 && !ranges && !allocations) {}

void DebugAllocationList::Add(const AllocationInfo& record, GpuAddress start) {
  Add(record, start, record.Handle, 0);
}

void DebugAllocationList::Add(const AllocationInfo& record, GpuAddress start, KernelHandle owner,
                              uint64_t offset) {
  if (record.Handle == 0 && record.LibraryAllocation == 0) return;
  if (Counts()) {
    ++m_rangesListed;
    m_allocationsListed += owner != 0;
    return;
  }
  if (m_ranges && m_rangesListed < m_rangeRoom) {
    DebugAddressRange& range = m_ranges[m_rangesListed++];
    range.Reserved = 0;
    range.Start = start;
    range.End = start + record.Size;
  }
  if (m_allocations && m_allocationsListed < m_allocationRoom) {
    m_allocations[m_allocationsListed++] = {0, owner, offset, record.Size};
  }
}

void DebugAllocationList::Finish() const {
  m_rangeCount = m_rangesListed;
  m_allocationCount = m_allocationsListed;
}

}  // namespace TORVA
