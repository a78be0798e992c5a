// Makes a pipeline state of either kind the one that a list draws or dispatches with.

#pragma once

#include "commandlist/command_list.h"
#include "pipeline/pipeline_state.h"

namespace TORVA {

// Binds the state, or the replacement that has been built for it. Binding the one that is bound
// writes nothing. A graphics state that cannot be sent leaves none bound.
void ResolvePipelineState(CommandList& list, PipelineState& requested);

}  // namespace TORVA
