/*
 * Lends out buffers and keeps returned ones for reuse. The first m_freeCount entries of the idle
 * list may be handed out; buffers returned later wait behind them until Recycle moves that
 * boundary to the end. Where buffers are shadowed, a companion pool of host memory supplies the
 * shadow blocks and goes through the same steps as this pool. The idle mutex guards the list and
 * its counts, and is not held while a buffer is created or destroyed.
 */
#include "device/memory/gpu_memory_pool.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "device/device.h"
#include "device/memory/pool_buffer.h"

namespace TORVA {
namespace {

// Takes a record's shadow block out into a record of its own, which is empty if there was none.
AllocationInfo DetachShadow(AllocationInfo& record) {
  if (record.ShadowSize == 0) return {};
  // The mapping moves back into CpuVa, ShadowedCpuVa becomes null, and the old CpuVa, which is the
  // shadow block, comes out.
  std::byte* const block = std::exchange(record.CpuVa, std::exchange(record.ShadowedCpuVa, {}));
  return HostBlockRecord(block, std::exchange(record.ShadowSize, 0));
}

}  // namespace

GpuMemoryPool::GpuMemoryPool(Device& device, const PoolPolicy& policy, AllocationRegister* owners)
    : m_device(device),
      m_policy(policy),
      m_register(!policy.Tracking ? nullptr
                 : owners         ? owners
                                  : &m_ownRegister) {
  const PoolWindow window = WindowOf(device, policy.Memory);
  m_base = window.Base;
  m_windowSize = window.Size;
  if (policy.Shadowed && device.Info().Features.LocalMemory) {
    m_companion = std::make_unique<GpuMemoryPool>(device, HostPoolPolicy.WithTracking());
  }
}

AllocationInfo GpuMemoryPool::Allocate(uint64_t size) {
  AllocationInfo record;
  if (size == 0) return record;
  if (m_policy.Memory == PoolMemory::Host) {
    size = AlignUp(size, m_policy.HostAlignment);
    // Rounding up a size close to the 64-bit limit wraps to 0, which must fail and not pass for an
    // empty request.
    Require(size != 0, E_OUTOFMEMORY);
  }

  try {
    if (!TryReuse(size, record)) {
      record = Create(size);
      Track(record);
    }
    if (m_companion) AttachShadow(record);
  } catch (...) {
    // If the creation failed, the record is empty and this does nothing. If tracking or the shadow
    // failed, it destroys the new buffer.
    Release(record);
    Throw(E_OUTOFMEMORY);
  }
  return record;
}

bool GpuMemoryPool::TryReuse(uint64_t size, AllocationInfo& record) {
  std::scoped_lock lock(m_idleMutex);
  const auto freeEnd = m_idle.begin() + m_freeCount;
  auto best = freeEnd;
  // Finds the smallest free buffer that is large enough: of 64, 16 and 32 KiB, a request for 20
  // KiB takes the 32. Because of this starting value, a buffer of 4 GiB or more is taken only on
  // an exact match.
  uint64_t bestSize = std::numeric_limits<uint32_t>::max();
  for (auto candidate = m_idle.begin(); candidate != freeEnd && bestSize != size; ++candidate) {
    if (candidate->Size == size || (candidate->Size > size && candidate->Size < bestSize)) {
      best = candidate;
      bestSize = candidate->Size;
    }
  }
  if (best == freeEnd) return false;

  record = *best;
  // Erasing in order keeps the free buffers in front of those that still wait.
  m_idle.erase(best);
  --m_freeCount;
  return true;
}

AllocationInfo GpuMemoryPool::Create(uint64_t size) {
  AllocationInfo record = CreateBuffer(m_device, m_policy, m_base, size);
  ScopeExit undo([&] { DestroyBuffer(m_device, m_policy, record); });

  std::scoped_lock lock(m_idleMutex);
  // The idle list keeps room for every buffer in existence, so that Return, which is noexcept, can
  // add one without allocating. With three buffers and a capacity of 3, the room grows to 7.
  if (m_bufferCount == m_idle.capacity()) m_idle.reserve(2 * m_bufferCount + 1);
  ++m_bufferCount;
  undo.Dismiss();
  return record;
}

void GpuMemoryPool::AttachShadow(AllocationInfo& record) {
  const AllocationInfo shadow = m_companion->Allocate(record.Size);
  record.ShadowedCpuVa = std::exchange(record.CpuVa, shadow.CpuVa);
  // The shadow's own size is kept because the companion may have rounded it up or reused a larger
  // block.
  record.ShadowSize = shadow.Size;
}

void GpuMemoryPool::Release(AllocationInfo& record) noexcept {
  if (record.IsEmpty()) return;
  // The shadow must come off first. The record was tracked before it had one, and Untrack compares
  // CpuVa, so the mapping has to be back in place to match.
  if (AllocationInfo shadow = DetachShadow(record); m_companion) m_companion->Release(shadow);

  Untrack(record);
  DestroyBuffer(m_device, m_policy, record);
  std::scoped_lock lock(m_idleMutex);
  --m_bufferCount;
}

void GpuMemoryPool::Return(AllocationInfo& record) noexcept {
  if (record.IsEmpty()) return;
  if (AllocationInfo shadow = DetachShadow(record); m_companion) m_companion->Return(shadow);

  std::unique_lock lock(m_idleMutex);
  // The flag is read under the lock that also covers the push, so a buffer is either parked in
  // time for Retire's Clear to find it or destroyed here. Release takes the same mutex, hence the
  // unlock.
  if (m_retired) {
    lock.unlock();
    return Release(record);
  }
  m_idle.push_back(std::exchange(record, {}));
}

void GpuMemoryPool::Recycle() noexcept {
  if (m_companion) m_companion->Recycle();
  std::scoped_lock lock(m_idleMutex);
  m_freeCount = m_idle.size();
}

void GpuMemoryPool::Clear() noexcept {
  if (m_companion) m_companion->Clear();
  // An owner's register loses the buffers one by one as they are destroyed, for the owner's other
  // pools list theirs there too.
  if (m_register == &m_ownRegister) m_ownRegister.Clear();

  // Newest first, and one at a time, so that the room kept for buffers still in use stays.
  for (;;) {
    std::unique_lock lock(m_idleMutex);
    if (m_idle.empty()) return;
    AllocationInfo record = m_idle.back();
    m_idle.pop_back();
    // Waiting buffers are popped before free ones, so the count drops only when the free ones are
    // reached: with five idle and three free, it stays 3 for two rounds.
    m_freeCount = std::min(m_freeCount, m_idle.size());
    lock.unlock();
    Release(record);
  }
}

void GpuMemoryPool::Retire() noexcept {
  if (m_companion) m_companion->Retire();
  {
    std::scoped_lock lock(m_idleMutex);
    // Must be set before Clear, or a buffer returned after the list was emptied would be parked
    // and stay there.
    m_retired = true;
  }
  Clear();
}

void GpuMemoryPool::Track(const AllocationInfo& record) {
  if (m_register) m_register->Add(record, m_base + record.GpuVa);
}

void GpuMemoryPool::Untrack(const AllocationInfo& record) noexcept {
  if (m_register) m_register->Remove(record);
}

size_t GpuMemoryPool::FreeCount() const {
  std::scoped_lock lock(m_idleMutex);
  return m_freeCount;
}

size_t GpuMemoryPool::ReturnedCount() const {
  std::scoped_lock lock(m_idleMutex);
  return m_idle.size() - m_freeCount;
}

size_t GpuMemoryPool::TrackedCount() const { return m_register ? m_register->Count() : 0; }

}  // namespace TORVA
