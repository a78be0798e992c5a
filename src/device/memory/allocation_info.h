// The description of one GPU allocation, or of one surface in it. It is copied freely; whoever made
// the allocation decides which copy releases it.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/callbacks.h"
#include "platform/layout_library.h"

namespace TORVA {

struct AllocationInfo {
  KernelHandle Handle = 0;          // 0 for host memory.
  RlmHandle LibraryAllocation = 0;  // Not 0 when the layout library owns the memory.
  GpuAddress GpuVa = 0;             // Counts from the base of a pool that has one.
  uint64_t ReservedAfterGpuVa = 0;
  uint64_t SecondAddress = 0;  // Placement offsets are added to it as well.
  std::byte* CpuVa = nullptr;  // Where the CPU writes: the mapping, or its shadow in host memory.
  std::byte* ShadowedCpuVa = nullptr;  // The mapping, while there is a shadow.
  RlmLayout* LayoutResource = nullptr;
  uint64_t PagingFenceValue = 0;  // Of the latest mapping or residency request.
  uint64_t Size = 0;              // 0 in an empty record.
  uint64_t ShadowSize = 0;
  uint64_t Reserved = 0;

  bool IsEmpty() const { return Size == 0; }

  bool IsSameAllocation(const AllocationInfo& other) const {
    return Handle == other.Handle && GpuVa == other.GpuVa && CpuVa == other.CpuVa &&
           LayoutResource == other.LayoutResource && PagingFenceValue == other.PagingFenceValue &&
           Size == other.Size;
  }
};
static_assert(sizeof(AllocationInfo) == 96);

}  // namespace TORVA
