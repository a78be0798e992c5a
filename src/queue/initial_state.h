// The commands that put a new engine context into the state that every command list expects.

#pragma once

#include "device/device.h"
#include "queue/slice_hashing.h"

namespace TORVA {

// `scratch` is where preempted threads are saved, or 0.
void EmitComputeContextState(ChunkList& batch, const Device& device, GpuAddress scratch);
void EmitRenderContextState(ChunkList& batch, Device& device, GpuAddress scratch,
                            const SliceHashing& hashing);

}  // namespace TORVA
