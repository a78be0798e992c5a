// Which pipeline state a draw or dispatch runs: the bound one, or a variant of it that was compiled
// for the values that the constants of its shaders hold now. Finding the values also feeds the
// profiles that choose them. A variant that is not built yet is asked for, and the draw runs the
// base pipeline state meanwhile.
//
// Only the recording thread touches the list's cache of the last variant found.

#pragma once

#include "commandlist/command_list.h"
#include "pipeline/pipeline_state.h"

namespace TORVA {

PipelineState& ResolveProfiledVariant(CommandList& list, PipelineState& pipeline);

// Answers the pipeline state to bind in place of the bound one, of either kind. Most pipeline
// states are not profiled, and cost a test.
inline PipelineState& ResolveShaderVariant(CommandList& list, PipelineState& pipeline) {
  if (!pipeline.Parent && !pipeline.Variants.Specializes()) [[likely]]
    return pipeline;
  return ResolveProfiledVariant(list, pipeline);
}

}  // namespace TORVA
