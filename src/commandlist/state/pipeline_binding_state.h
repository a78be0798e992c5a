// The pipeline state that was bound last, and what binding has left in force.

#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "hw/raster_commands.h"
#include "platform/ddi/pipeline_state.h"

namespace TORVA {

class PipelineState;

struct DepthBias {
  float Constant;
  float SlopeScaled;
  float Clamp;
};

struct PipelineBindingState {
  PipelineState* Bound = nullptr;  // Of either kind. Only ResolvePipelineState changes it.

  // These take the place of a graphics pipeline state's own values, the next time one is applied.
  std::optional<StripCutValue> PendingStripCut;
  std::optional<DepthBias> PendingDepthBias;

  uint32_t PushConstantStages = 0;  // A stage that has a share of the space never loses it.
  uint64_t ScratchSize = 0;         // The most that a thread of any bound kernel needs.
  bool RunsPerSample = false;       // Pixel-shader invocations are then counted elsewhere.
  // Compute work has written a pipeline selection of its own. Some GPUs can then run the list only
  // on the render engine.
  bool SelectedComputePipeline = false;

  // Pipeline states are shared between lists, so their replication commands with this list's view
  // mask are kept here, by pipeline id.
  std::map<uint64_t, hw::PrimitiveReplication> MaskedReplications;

  StateObject* BoundStateObject = nullptr;
};

}  // namespace TORVA
