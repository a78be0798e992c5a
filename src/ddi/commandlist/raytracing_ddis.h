// The command-list DDIs that build acceleration structures. This GPU traces no rays, so a call only
// counts as work.

#pragma once

#include "platform/ddi/handles.h"

namespace TORVA {

struct DdiCommandListRaytracing {
  // Serves the DDIs that build one, copy one and report on one.
  static void CountAccelerationStructureWork(D3D12DDI_HCOMMANDLIST, const void* args) noexcept;
};

}  // namespace TORVA
