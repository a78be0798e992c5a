// Where the driver's own compute kernels get shader-visible descriptors: from small heaps that are
// built inside the list's blit streams, the heap objects in BlitObjects and their descriptors in
// BlitDescriptors. Each command list owns one, and its heaps last until the list is reset.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/handles.h"

namespace TORVA {

class CommandStreams;
class DescriptorHeap;
class Device;

struct BlitDescriptorPool {
  struct Place {
    std::byte* Cpu;
    D3D12DDI_GPU_DESCRIPTOR_HANDLE Gpu;
  };

  explicit BlitDescriptorPool(Device& device);

  // Makes room for `count` more descriptors, beginning a new heap when the one that is being filled
  // lacks it. Answers whether it began one, which must then be bound before its descriptors are
  // used. More than a heap holds is E_INVALIDARG.
  bool Reserve(Device& device, CommandStreams& streams, uint32_t count);

  // The next descriptor, for which Reserve made room.
  Place Take();

  D3D12DDI_HDESCRIPTORHEAP Heap() { return {&HeapHandle}; }

  const uint32_t DescriptorSize;
  const CreateDescriptorHeapArgs HeapDescription;
  const uint64_t HeapPrivateSize;
  DdiHandleArea HeapHandle{};  // Of the heap that is being filled.
  uint32_t Used = 0;           // Of its descriptors.
  uint32_t Capacity = 0;
  Place Next{};
};

}  // namespace TORVA
