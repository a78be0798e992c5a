// Sends a graphics pipeline state: the commands in which it differs from the one that is bound, and
// the state that also depends on the list.

#pragma once

#include "commandlist/command_list.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {

// Also applies the list's pending overrides, for which `pipeline` may be the bound state itself.
void ApplyDynamicPipelineState(CommandList& list, GraphicsPipelineState& pipeline);

}  // namespace TORVA
