/*
 * Replaces the global allocation operators so that a watch can count, fail and track what the
 * driver allocates. All forms of new lead to one function and all forms of delete to another, and
 * these share a tally under a mutex. With no watch, or outside the driver, an allocation goes
 * straight to the C library.
 */
#include "tests/support/host_allocations.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>

#include "sim/common/calls.h"

namespace TORVA::test {
namespace {

struct Tally {
  size_t Count = 0;
  std::optional<size_t> FailAt;
  bool HasFailed = false;
  std::unordered_set<void*> Live;
};

// Without a watch no lock is taken, which would hide races from the thread sanitizer.
std::atomic<bool> watching = false;
std::mutex tallyMutex;
// While the set is changed, its own allocations and frees must bypass the tally, or they would
// lock a mutex that this thread already holds. Being per thread, the flag leaves other threads
// counted.
thread_local bool insideHook = false;  // The set of live blocks allocates too.
Tally tally;

void* AllocateRaw(size_t size, size_t alignment) {
  void* block = nullptr;
  // A size of zero is raised to one, so that null can only mean failure.
  return posix_memalign(&block, alignment, std::max<size_t>(size, 1)) == 0 ? block : nullptr;
}

void* TryAllocate(size_t size, std::align_val_t alignment = std::align_val_t{ObjectAlignment}) {
  const size_t bytes = std::max(static_cast<size_t>(alignment), ObjectAlignment);
  if (!watching.load(std::memory_order_relaxed) || insideHook || !sim::InsideDriver()) {
    return AllocateRaw(size, bytes);
  }
  std::scoped_lock lock(tallyMutex);
  // Compares the count before this attempt, and an empty FailAt equals no count. After 10
  // attempts, Fail(2) sets 12: two more pass and the next fails. The count then moves on, so just
  // one fails.
  if (tally.Count++ == tally.FailAt) {
    tally.HasFailed = true;
    return nullptr;
  }
  void* const block = AllocateRaw(size, bytes);
  insideHook = true;
  if (block) tally.Live.insert(block);
  insideHook = false;
  return block;
}

void* OrThrow(void* block) { return block ? block : throw std::bad_alloc(); }

void Free(void* block) {
  // Does not ask whether the thread is inside the driver, since a driver's block may be freed
  // elsewhere. Erasing a block that was not recorded does nothing.
  if (watching.load(std::memory_order_relaxed) && !insideHook) {
    std::scoped_lock lock(tallyMutex);
    insideHook = true;
    // Must come before the block is freed, or another thread could be given the same address and
    // have its new entry erased.
    tally.Live.erase(block);
    insideHook = false;
  }
  std::free(block);
}

}  // namespace

HostAllocationWatch::HostAllocationWatch() {
  // Cleared before the hooks are turned on, so freeing the old set's nodes does not reach the
  // tally.
  tally = {};
  watching = true;
}

HostAllocationWatch::~HostAllocationWatch() { watching = false; }

void HostAllocationWatch::Fail(size_t after) {
  std::scoped_lock lock(tallyMutex);
  tally.FailAt = tally.Count + after;
  tally.HasFailed = false;
}

bool HostAllocationWatch::HasFailed() const {
  std::scoped_lock lock(tallyMutex);
  return tally.HasFailed;
}

size_t HostAllocationWatch::Count() const {
  std::scoped_lock lock(tallyMutex);
  return tally.Count;
}

size_t HostAllocationWatch::Live() const {
  std::scoped_lock lock(tallyMutex);
  return tally.Live.size();
}

}  // namespace TORVA::test

// Every form is replaced, because a sanitizer supplies its own for any that is not.
using std::align_val_t, std::nothrow_t;
using TORVA::test::Free, TORVA::test::OrThrow, TORVA::test::TryAllocate;

void* operator new(size_t size) { return OrThrow(TryAllocate(size)); }
void* operator new[](size_t size) { return OrThrow(TryAllocate(size)); }
void* operator new(size_t size, align_val_t to) { return OrThrow(TryAllocate(size, to)); }
void* operator new[](size_t size, align_val_t to) { return OrThrow(TryAllocate(size, to)); }
// The nothrow forms hand a failure back as null instead of throwing.
void* operator new(size_t size, const nothrow_t&) noexcept { return TryAllocate(size); }
void* operator new[](size_t size, const nothrow_t&) noexcept { return TryAllocate(size); }
void* operator new(size_t size, align_val_t to, const nothrow_t&) noexcept {
  return TryAllocate(size, to);
}
void* operator new[](size_t size, align_val_t to, const nothrow_t&) noexcept {
  return TryAllocate(size, to);
}

// Every block comes from posix_memalign, whose memory free() takes whatever its alignment, so size
// and alignment can be ignored in all forms.
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, size_t) noexcept { Free(block); }
void operator delete[](void* block, size_t) noexcept { Free(block); }
void operator delete(void* block, align_val_t) noexcept { Free(block); }
void operator delete[](void* block, align_val_t) noexcept { Free(block); }
void operator delete(void* block, size_t, align_val_t) noexcept { Free(block); }
void operator delete[](void* block, size_t, align_val_t) noexcept { Free(block); }
