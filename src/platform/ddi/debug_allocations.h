// What the runtime's debug layers learn of the GPU memory behind a driver object.

#pragma once

#include <cstdint>

#include "platform/callbacks.h"

namespace TORVA {

// The handle types of the objects that the driver answers for.
enum class DebugObjectKind : uint32_t {
  CommandQueue = 19,
  CommandAllocator = 20,
  PipelineState = 21,
  CommandList = 22,
  Fence = 23,
  DescriptorHeap = 24,
  Heap = 25,
  QueryHeap = 27,
  CommandSignature = 28,
  Resource = 34,
  CommandPool = 40,
};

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
