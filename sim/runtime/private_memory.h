// The memory that the runtime puts behind a handle: exactly the size that the driver asked for, and
// not zeroed, so that a driver which relies on more is caught.

#pragma once

#include <cstddef>

#include "base/memory.h"
#include "platform/ddi/handles.h"

namespace TORVA::sim {

class PrivateMemory {
 public:
  PrivateMemory() = default;
  explicit PrivateMemory(size_t size);

  size_t Size() const { return m_size; }
  DdiHandleArea* Area() const { return reinterpret_cast<DdiHandleArea*>(m_block.get()); }

  // Whether the driver has put an object into the handle and not taken it out again.
  bool HoldsObject() const;

 private:
  HostBlock m_block;
  size_t m_size = 0;
};

}  // namespace TORVA::sim
