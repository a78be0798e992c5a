// The build of a pipeline state's variants: pipeline states compiled for known values of some of
// their constants. A list asks for a variant when it first sees its values; the build runs in a
// task that the runtime runs on a thread of its own choosing, and the variant belongs to its base.
//
// The base's variant mutex guards its map. A task holds the holder's mutex for its whole build, and
// takes the variant mutex only to publish the variant; the base's teardown clears the holder's
// owner under the holder's mutex, so that no task builds for a base that is gone.

#pragma once

#include <cstdint>

#include "pipeline/pipeline_state.h"

namespace TORVA {

// Enters `hash` into the base's map as a variant being built, and queues its build. The caller
// holds the base's variant mutex and has checked that the hash is absent. When the device takes no
// task, the entry stays empty for good.
void RequestVariant(PipelineState& base, uint64_t hash, const GraphicsKey& key);
void RequestVariant(PipelineState& base, uint64_t hash, const ComputeKey& key);

}  // namespace TORVA
