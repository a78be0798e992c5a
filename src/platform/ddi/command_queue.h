// The arguments of the DDIs that create and drive command queues.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/flags.h"
#include "platform/ddi/command_list.h"
#include "platform/ddi/handles.h"

namespace TORVA {

enum class QueueCreationFlags : uint32_t {
  None = 0,
  MarkContexts = 0x1,  // Handed to the kernel-mode driver with each of the queue's contexts.
};
TORVA_FLAG_OPERATORS(QueueCreationFlags);

struct CreateCommandQueueArgs_Ddi12_2 {
  D3D12DDI_HCOMMANDQUEUE hQueue;
  RuntimeHandle hRTQueue;
  QueueFlags Queue;
};

struct CreateCommandQueueArgs {
  QueueFlags Queue;
  uint32_t NodeMask;
  QueueCreationFlags Creation;
};
static_assert(offsetof(CreateCommandQueueArgs, Creation) == 8);

// The runtime's request to signal or wait for one of its own fences.
struct FenceOperation {
  static constexpr uint32_t EveryNode = 0xFFFFFFFF;

  D3D12DDI_HFENCE hFence;
  uint64_t Value;
  uint32_t NodeMask;  // Out.
};
static_assert(offsetof(FenceOperation, NodeMask) == 16);

}  // namespace TORVA
