// Short command sequences that several encoders share and that need nothing of a list but a stream.

#pragma once

#include <cstdint>

#include "adapter/adapter.h"
#include "device/memory/chunk_list.h"
#include "device/pipeline_select.h"
#include "hw/mi_commands.h"

namespace TORVA {

// Selects a pipeline, whichever was selected, and partitions the cache for it.
void EmitPipelineSelect(ChunkList& batch, const AdapterInfo& info, PipelineSelectKind kind);
// The cache partition of a block, without its selection.
void EmitPipelineSelectRegisters(ChunkList& batch, const PipelineSelectCommands& commands);

// The command with every cache policy, and as yet no base address.
hw::StateBaseAddress& EmitStateBaseAddress(ChunkList& batch, const Adapter& adapter);
// Moves the base of the surface states and leaves every other base address as it is.
StreamPosition EmitSurfaceStateBase(ChunkList& batch, const Adapter& adapter, GpuAddress base);

// Gives the vertex stage `entryCount` entries of `entrySize` units, and the other stages none.
void EmitUrbAllocation(ChunkList& batch, const UrbGeometry& urb, uint32_t entrySize,
                       uint32_t entryCount);
// The partition for the driver's own draws.
void EmitBlitUrbAllocation(ChunkList& batch, const AdapterInfo& info);

// From here on, predicated commands run when the 64-bit value at `address` compares with 0 so.
void EmitPredicationCommands(ChunkList& batch, const AdapterInfo& info, GpuAddress address,
                             hw::PredicateWhen runWhen);
// From here on they always run.
void EmitPredicationOff(ChunkList& batch, const AdapterInfo& info);

// Follows a pipeline state that overrides the preemption level, or one that ceases to.
void EmitPreemptionOverride(ChunkList& batch, bool overridden);
void EmitObjectPreemption(ChunkList& batch, bool allowed);

}  // namespace TORVA
