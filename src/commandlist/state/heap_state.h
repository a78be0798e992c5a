// The descriptor heaps that are bound.

#pragma once

#include <array>

#include "descriptor/descriptor_heap.h"
#include "hw/field.h"

namespace TORVA {

struct HeapState {
  const DescriptorHeap* Resources() const {
    return Bound[ToUnderlying(DescriptorHeapType::CbvSrvUav)];
  }
  // In the form in which shaders read it from their constants. 0 without a heap.
  GpuAddress ResourceBase() const {
    return Resources() ? hw::CanonicalAddress(Resources()->Store().GpuVa) : 0;
  }

  std::array<const DescriptorHeap*, DescriptorHeapTypeCount> Bound{};  // By type.

  // What the application's last call passed.
  std::array<D3D12DDI_HDESCRIPTORHEAP, 2> Handles{};
  uint32_t HandleCount = 0;
};

}  // namespace TORVA
