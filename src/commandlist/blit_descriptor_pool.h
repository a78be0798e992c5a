// Where the driver's own compute kernels get shader-visible descriptors: from small heaps that are
// built inside the list's blit streams. Each command list owns one.

#pragma once

#include <cstdint>

#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/handles.h"

namespace TORVA {

class Device;

struct BlitDescriptorPool {
  explicit BlitDescriptorPool(Device& device);

  const uint32_t DescriptorSize;
  const CreateDescriptorHeapArgs HeapDescription;
  const uint64_t HeapPrivateSize;
  DdiHandleArea HeapHandle{};  // Of the heap that is being filled.
};

}  // namespace TORVA
