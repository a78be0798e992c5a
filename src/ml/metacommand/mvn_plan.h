// The normalisation metacommand's decisions: each batch and channel plane of a four-dimensional
// tensor loses its mean, optionally its variance, and is scaled, biased and activated.

#pragma once

#include "ml/metacommand/descriptions.h"
#include "ml/metacommand/kernel_plan.h"
#include "platform/adapter_info.h"

namespace TORVA {

// Checks the stride alignments, then fills the missing strides.
MvnDesc CopyMvnDesc(const MvnDesc& desc);
void ValidateMvn(const MvnDesc& desc);
KernelPlan PlanMvn(const MvnDesc& desc, const AdapterInfo& info);

// The work-group size and the items that each worker adds up.
struct MvnWork {
  uint32_t GroupSize, ItemsPerWorker, Leftovers;
};
MvnWork MvnWorkSizes(uint32_t planeSize, uint32_t limit);
uint32_t MvnGroupLimit(const AdapterInfo& info, bool half);

// The managed bias first, then the managed scale, each on 64 bytes.
struct MvnPlacement {
  uint64_t ScaleOffset = 0;  // In elements.
  uint64_t PersistentBytes = 0;
};
MvnPlacement PlaceManagedMvnTensors(const MvnDesc& desc);

}  // namespace TORVA
