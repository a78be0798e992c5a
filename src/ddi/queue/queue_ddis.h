// The bodies of the command-queue table.

#pragma once

#include <cstdint>

#include "platform/ddi/command_queue.h"

namespace TORVA {

struct DdiCommandQueue {
  static void ExecuteCommandLists(D3D12DDI_HCOMMANDQUEUE, uint32_t count,
                                  const D3D12DDI_HCOMMANDLIST*) noexcept;

  // The runtime signals and waits for its fences itself. It asks only on which nodes to signal.
  static void QueueSlot5(D3D12DDI_HCOMMANDQUEUE, FenceOperation*) noexcept;
  static void QueueSlot6(D3D12DDI_HCOMMANDQUEUE, FenceOperation*) noexcept;
};

}  // namespace TORVA
