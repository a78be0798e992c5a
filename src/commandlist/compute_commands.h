// What the GPGPU pipeline needs before it can run a kernel: a thread configuration, and a table of
// descriptors that names the kernel. Changing the configuration drains the pipeline, so kernels
// that can share one only add their descriptor to the table.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"
#include "pipeline/compute/compute_pipeline_state.h"

namespace TORVA {

// Makes the kernel's descriptor the current one of `state`, in that record's own stream. The offset
// is added to the kernel's start where the adapter's compute engine needs it.
void FlushComputeState(CommandList& list, ComputeState& state, const ComputeKernel& kernel,
                       uint32_t kernelOffset);

// Sends the application's compute state again after other work has replaced it.
void EmitComputeStateHeader(CommandList& list, ChunkList& batch, const ComputeKernel& kernel);

}  // namespace TORVA
