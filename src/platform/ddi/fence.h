// The runtime's description of a fence: one record for each node.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/flags.h"
#include "platform/ddi/handles.h"

namespace TORVA {

enum class FenceFlags : uint32_t { None = 0, PerInstance = 1 };
TORVA_FLAG_OPERATORS(FenceFlags);

struct FenceRecord {
  GpuAddress ValueAddress;
  GpuAddress MonitoredValueAddress;
  FenceFlags Flags;
};
static_assert(offsetof(FenceRecord, Flags) == 16 && sizeof(FenceRecord) == 24);

struct CreateFenceArgs {
  uint32_t Count;
  const FenceRecord* Records;
};

}  // namespace TORVA
