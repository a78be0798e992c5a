// What the runtime's debug layers learn of the GPU memory behind a driver object.

#pragma once

#include <cstdint>

#include "platform/callbacks.h"
#include "platform/ddi/residency.h"

namespace TORVA {

// The debug layers name an object by its handle type.
using DebugObjectKind = HandleType;

struct DebugAddressRange {
  uint32_t Reserved;  // 0
  uint32_t Unwritten;
  GpuAddress Start;
  GpuAddress End;
};
static_assert(sizeof(DebugAddressRange) == 24);

struct DebugAllocation {
  uint32_t Reserved;    // 0
  uint32_t Allocation;  // The runtime's handle.
  uint64_t Offset;      // Of the object in the allocation.
  uint64_t Size;
};
static_assert(sizeof(DebugAllocation) == 24);

}  // namespace TORVA
