// Moves descriptors as plain bytes. Nothing here allocates or locks.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ddi/descriptor_heap.h"

namespace TORVA {

// One side of a copy. Without `Sizes`, every range holds one descriptor.
struct DescriptorRanges {
  uint32_t Count;
  const D3D12DDI_CPU_DESCRIPTOR_HANDLE* Starts;
  const uint32_t* Sizes;
};

// Copies until either side runs out, and answers whether there was anything to copy. A null start
// throws E_INVALIDARG when the copy reaches it.
bool CopyDescriptorRanges(const DescriptorRanges& to, const DescriptorRanges& from,
                          size_t descriptorSize);

// Writes a finished descriptor with non-temporal stores, for heaps in write-combined memory.
void StreamDescriptor(std::byte* to, const void* descriptor, size_t size);

}  // namespace TORVA
