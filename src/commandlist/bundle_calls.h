// The calls that a bundle has recorded, and the clean-up of the arguments that were copied for
// them.

#pragma once

#include <functional>
#include <vector>

#include "base/memory.h"
#include "platform/ddi/handles.h"

namespace TORVA {

struct BundleCalls : Immovable {
  ~BundleCalls() { RunResetCallbacks(); }

  // Leaves the bundle empty, but keeps the storage for its next recording.
  void RunResetCallbacks() {
    for (const auto& callback : ResetCallbacks) callback();
    Calls.clear();
    ResetCallbacks.clear();
  }

  std::vector<std::function<void(D3D12DDI_HCOMMANDLIST executingList)>> Calls;
  std::vector<std::function<void()>> ResetCallbacks;
};

}  // namespace TORVA
