// Lets a performance tool run kernels of its own in a draw: the stage commands of the bound
// pipeline state are written again for the draw, and the tool may give each of their kernels
// another start. Nothing outlasts the draw, since the next one writes the commands again.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {

// Does nothing unless the adapter's tool interface is enabled. `drawIndex` is the one that the
// tool is told the draw by.
void EmitInstrumentedStageState(CommandList& list, const GraphicsPipelineState& pipeline,
                                uint64_t drawIndex);

}  // namespace TORVA
