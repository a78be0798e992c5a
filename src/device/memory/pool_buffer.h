// The making and the destruction of one pool buffer, as a policy row describes it. No lock is held.

#pragma once

#include <cstddef>
#include <cstdint>

#include "device/memory/allocation_info.h"
#include "device/memory/pool_policy.h"

namespace TORVA {

class Device;

struct PoolWindow {
  GpuAddress Base;
  uint64_t Size;
};

PoolWindow WindowOf(const Device& device, PoolMemory memory);

// The record's GpuVa counts from `base`. Nothing is left behind when this throws.
AllocationInfo CreateBuffer(Device& device, const PoolPolicy& policy, GpuAddress base,
                            uint64_t size);

// Empties the record.
void DestroyBuffer(Device& device, const PoolPolicy& policy, AllocationInfo& record) noexcept;

inline AllocationInfo HostBlockRecord(std::byte* block, uint64_t size) {
  return {.GpuVa = reinterpret_cast<uintptr_t>(block), .CpuVa = block, .Size = size};
}

}  // namespace TORVA
