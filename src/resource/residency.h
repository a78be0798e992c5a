// Pages heaps, descriptor heaps and query heaps in and out. A list of any length goes to the
// runtime in batches that lie on the stack, and no lock is taken.
//
// Each operation answers S_OK, or E_PENDING when any batch was pending. It throws on any other
// result; the batches before that one stay done.

#pragma once

#include "base/result.h"
#include "platform/ddi/residency.h"

namespace TORVA::Residency {

HRESULT MakeResident(Device& device, MakeResidentArgs& args);
HRESULT Evict(Device& device, const EvictArgs& args);
HRESULT OfferResources(Device& device, const OfferResourcesArgs& args);
HRESULT ReclaimResources(Device& device, ReclaimResourcesArgs& args);

}  // namespace TORVA::Residency
