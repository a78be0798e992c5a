// How much memory a resource needs, answered by laying it out as creation would and measuring the
// result. Nothing is kept. When the layout library refuses a surface, the record stays untouched.

#pragma once

#include <cstdint>

#include "platform/layout_library.h"
#include "resource/description.h"

namespace TORVA {

struct AllocationQuery {
  uint64_t AlignmentCap = 0;  // 0 for none.
  bool Presentable = false;
};

// The light computation for a resource placed in a large heap, and the full one for any other. All
// of these take the description as the runtime gave it.
void QueryAllocationInfo(const Device& device, const ResourceDescription& description,
                         const AllocationQuery& query, ResourceAllocation& allocation);

// Honours the thread's pending extension record, and leaves it pending.
void ComputeAllocationInfo(const Device& device, ResourceDescription description,
                           const AllocationQuery& query, ResourceAllocation& allocation);

void ComputeAllocationInfoLight(const Device& device, ResourceDescription description,
                                bool presentable, ResourceAllocation& allocation);

// Measures layouts that were made from light records.
void FillAllocationInfo(const ResourceDescription& description, const RlmLayout& main,
                        const RlmLayout* stencil, ResourceAllocation& allocation);

// The sizes that one application expects. Answers by how much the data size shrank.
uint64_t AdjustAllocationInfo(const Device& device, ResourceDescription description, bool committed,
                              ResourceAllocation& allocation);

// What the image filters keep behind the handle area of a resource.
uint64_t CalcHelperPrivateSize(const Device& device, const ResourceArgs& resource,
                               const HeapArgs* heap);

}  // namespace TORVA
