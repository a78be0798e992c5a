// Direct dispatches, and the steps that indirect execution shares with them.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"
#include "pipeline/compute/compute_pipeline_state.h"

namespace TORVA {

// Drops a dispatch of no groups, and one without a compute pipeline state that has a shader.
void Dispatch(CommandList& list, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ);

// Copies what the kernel reads into new constant data, unless the last copy is still right.
void FlushComputeRootArguments(CommandList& list, const ComputeKernel& kernel);

// Loads the list's table of descriptors again where a kernel was added to it.
void EmitPendingDescriptorLoad(CommandList& list);

// Writes a walker for the current descriptor and constant data, whose group counts the caller sets.
hw::GpgpuWalker& EmitWalker(CommandList& list, const ComputeKernel& kernel);

}  // namespace TORVA
