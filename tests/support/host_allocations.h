// Counts and fails the driver's host allocations: those made by `operator new` while a thread is
// inside the driver (see sim::CallDriver). One watch can exist at a time, and it sees all threads.

#pragma once

#include <cstddef>

#include "base/memory.h"

namespace TORVA::test {

class HostAllocationWatch : Immovable {
 public:
  HostAllocationWatch();
  ~HostAllocationWatch();

  // Lets `after` more allocations pass and fails the next one.
  void Fail(size_t after);
  bool HasFailed() const;

  // Allocations attempted since the watch began, and those of them not yet freed.
  size_t Count() const;
  size_t Live() const;
};

}  // namespace TORVA::test
