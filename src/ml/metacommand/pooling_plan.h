// The pooling metacommand's decisions: windows over the height and width of a four-dimensional
// tensor, reduced by average, L2 norm or maximum.

#pragma once

#include "ml/metacommand/descriptions.h"
#include "ml/metacommand/kernel_plan.h"
#include "platform/adapter_info.h"

namespace TORVA {

PoolingDesc CopyPoolingDesc(const PoolingDesc& desc);  // Fills the missing strides.
void ValidatePooling(const PoolingDesc& desc, const AdapterInfo& info);
KernelPlan PlanPooling(const PoolingDesc& desc);
// Whether a window can reach past the input, so that the kernel has to test each position.
bool NeedsBoundaryCheck(const PoolingDesc& desc);

}  // namespace TORVA
