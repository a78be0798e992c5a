// Pages heaps, descriptor heaps and query heaps in and out. A list of any length goes to the
// runtime in batches that lie on the stack, and no lock is taken.
//
// Each operation answers S_OK, or E_PENDING when any batch was pending. It throws on any other
// result; the batches before that one stay done.

#pragma once

#include "base/result.h"
#include "device/memory/allocation_info.h"
#include "platform/ddi/residency.h"

namespace TORVA::Residency {

// Finds the memory behind a listed descriptor heap, which may be an empty record. The caller
// supplies it, because descriptor heaps are not known on this floor; heaps and query heaps, most of
// what the runtime pages, are resolved here without a call.
using Resolver = const AllocationInfo&(const Pageable&);

HRESULT MakeResident(Device& device, MakeResidentArgs& args, Resolver& resolve);
HRESULT Evict(Device& device, const EvictArgs& args, Resolver& resolve);
HRESULT OfferResources(Device& device, const OfferResourcesArgs& args, Resolver& resolve);
HRESULT ReclaimResources(Device& device, ReclaimResourcesArgs& args, Resolver& resolve);

}  // namespace TORVA::Residency
