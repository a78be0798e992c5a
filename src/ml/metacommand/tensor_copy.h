// The small kernel that copies a tensor into its place in a persistent resource, for operands that
// the metacommand keeps there.

#pragma once

#include "ml/metacommand/kernel_plan.h"
#include "ml/metacommand/tensor.h"

namespace TORVA {

// Copies the tensor's span from element 0 of its binding to `destination` elements into the
// persistent resource. The options depend only on the data type.
KernelPlan PlanTensorCopy(const MetaCommandTensorDesc& tensor, uint32_t destination = 0);

}  // namespace TORVA
