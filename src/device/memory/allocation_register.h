// The buffers that pools have made and not yet destroyed, for the runtime's debug layers. A pool
// that tracks its buffers keeps a register of its own, or adds to one of its owner's, which all the
// owner's pools then share so that the owner's memory can be read under one lock.
//
// Its mutex guards the records and comes after every other lock, a stream's among them: it is held
// over no call out of the register but the visits of ForEach, which must take no lock.

#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "base/memory.h"
#include "device/memory/allocation_info.h"

namespace TORVA {

class AllocationRegister : Immovable {
 public:
  // `start` is the buffer's absolute GPU address, wherever its record counts from.
  void Add(const AllocationInfo& record, GpuAddress start) {
    std::scoped_lock lock(m_mutex);
    m_entries.push_back({record, start});
  }

  void Remove(const AllocationInfo& record) noexcept {
    std::scoped_lock lock(m_mutex);
    std::erase_if(m_entries,
                  [&](const Entry& entry) { return entry.Record.IsSameAllocation(record); });
  }

  void Clear() noexcept {
    std::scoped_lock lock(m_mutex);
    m_entries.clear();
  }

  // Calls `visit` with each record and its start, oldest first, under the mutex.
  template <class Visit>
  void ForEach(Visit visit) const {
    std::scoped_lock lock(m_mutex);
    for (const Entry& entry : m_entries) visit(entry.Record, entry.Start);
  }

  size_t Count() const {
    std::scoped_lock lock(m_mutex);
    return m_entries.size();
  }

 private:
  struct Entry {
    AllocationInfo Record;
    GpuAddress Start;
  };

  std::vector<Entry> m_entries;
  mutable std::mutex m_mutex;
};

}  // namespace TORVA
