// The cache work that a barrier needs on an adapter that tracks its flushes. These functions only
// decide: their caller merges the answer into a list's pending work.

#pragma once

#include "adapter/adapter.h"
#include "commandlist/flush_work.h"
#include "platform/ddi/barrier.h"
#include "resource/resource.h"

namespace TORVA {

FlushWork TransitionCacheWork(const Adapter& adapter, const Resource& resource,
                              ResourceStates before, ResourceStates after);

// `resource` is null for a global barrier.
FlushWork ComputeBarrierMask(const Adapter& adapter, const Resource* resource,
                             BarrierSync syncAfter, BarrierAccess before, BarrierAccess after);

// The resource states that allow these accesses.
ResourceStates StatesOf(BarrierAccess access);

}  // namespace TORVA
