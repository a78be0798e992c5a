/*
 * Flushes pending barriers and counts one dispatch for an acceleration structure call, without
 * reading its arguments or recording a build.
 */
#include "ddi/commandlist/raytracing_ddis.h"

#include "commandlist/command_list.h"
#include "ddi/frames.h"

namespace TORVA {

void DdiCommandListRaytracing::CountAccelerationStructureWork(D3D12DDI_HCOMMANDLIST hList,
                                                              const void*) noexcept {
  ListFrame(hList, [](CommandList& list) {
    ++list.Work.Dispatches;
    list.FlushBarrierBatch();
  });
}

}  // namespace TORVA
