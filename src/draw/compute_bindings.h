// Some kernels come from outside the shader compiler and do not read descriptors from the heap.
// Before each dispatch of one, its root parameters after the first are turned into what it does
// read: descriptor indices, surface addresses, or a binding table.

#pragma once

#include "base/bytes.h"
#include "commandlist/command_list.h"
#include "pipeline/compute/compute_pipeline_state.h"

namespace TORVA {

// Answers the root arguments in the kernel's form, which last until the next call, and completes
// the current interface descriptor. The list's own block stays as the application set it.
Bytes PrepareComputeBindings(CommandList& list, const ComputeKernel& kernel);

}  // namespace TORVA
