// Makes GPU buffers, and keeps those that were given back for reuse, because making one takes five
// runtime calls. Every pool of the driver is this class with a row of pool_policy.h.
//
// A buffer goes from Allocate to its user, by Return to the returned records, which the GPU may
// still read, and by Recycle to the free ones. Pools are shared between threads: one mutex guards
// the returned and free records and the register's mutex the tracked ones. They are never held
// together, nor over a call out of the pool.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/memory.h"
#include "device/memory/allocation_info.h"
#include "device/memory/allocation_register.h"
#include "device/memory/pool_policy.h"

namespace TORVA {

class Device;

class GpuMemoryPool : Immovable {
 public:
  // A tracking pool lists its buffers in `owners` when it is given, which must outlive the pool,
  // and otherwise in a register of its own.
  GpuMemoryPool(Device& device, const PoolPolicy& policy, AllocationRegister* owners = nullptr);
  ~GpuMemoryPool() { Clear(); }

  // A buffer of at least `size` bytes, or an empty record for 0. Any failure is E_OUTOFMEMORY.
  AllocationInfo Allocate(uint64_t size);

  // Both empty the record, and accept an empty one. The first destroys the buffer; the second
  // keeps it for after the next Recycle.
  void Release(AllocationInfo& record) noexcept;
  void Return(AllocationInfo& record) noexcept;

  // Call it when the GPU has finished with all that was returned.
  void Recycle() noexcept;

  // Destroys the returned and the free buffers. Those still in use stay their users' to release.
  void Clear() noexcept;

  // Clears a pool that outlives its owner. From then on Return destroys the buffer.
  void Retire() noexcept;

  Device& GetDevice() const { return m_device; }
  const PoolPolicy& Policy() const { return m_policy; }

  // The window from whose base the records' GpuVa counts. The whole address space for a pool that
  // hands out absolute addresses.
  GpuAddress Base() const { return m_base; }
  uint64_t WindowSize() const { return m_windowSize; }

  // Calls `visit` with each buffer of a tracking pool's register and its absolute GPU address,
  // under the register's mutex.
  template <class Visit>
  void VisitTracked(Visit visit) const {
    if (m_register) m_register->ForEach(visit);
  }

  size_t FreeCount() const;
  size_t ReturnedCount() const;
  size_t TrackedCount() const;

  // The pool of the shadow blocks; null when the buffers have none.
  GpuMemoryPool* Companion() const { return m_companion.get(); }

 private:
  bool TryReuse(uint64_t size, AllocationInfo& record);
  AllocationInfo Create(uint64_t size);
  void Track(const AllocationInfo& record);
  void Untrack(const AllocationInfo& record) noexcept;
  void AttachShadow(AllocationInfo& record);

  Device& m_device;
  const PoolPolicy m_policy;
  GpuAddress m_base = 0;
  uint64_t m_windowSize = ~uint64_t{0};

  // The free records, then the returned ones, each oldest first. There is capacity for every buffer
  // that exists, so that giving one back cannot fail.
  std::vector<AllocationInfo> m_idle;
  size_t m_freeCount = 0;
  size_t m_bufferCount = 0;
  bool m_retired = false;
  mutable std::mutex m_idleMutex;

  AllocationRegister m_ownRegister;
  AllocationRegister* const m_register;  // Null when the pool does not track its buffers.

  std::unique_ptr<GpuMemoryPool> m_companion;
};

}  // namespace TORVA
