// The pipeline state that was bound last, and what binding has left in force.

#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "hw/raster_commands.h"
#include "pipeline/description.h"
#include "platform/ddi/pipeline_state.h"

namespace TORVA {

class PipelineState;

struct DepthBias {
  float Constant;
  float SlopeScaled;
  float Clamp;
};

// The values of the constants that choose a variant, as a draw or dispatch found them: those of all
// stages in one run, and how many each stage has.
struct CollectedValues {
  std::vector<KeyRecord> Records;
  std::array<uint32_t, GraphicsStages.size()> Counts{};
};

// The variant that a draw or dispatch last found, so that the next one with the same values finds
// it without a hash or a lock. It belongs to the pipeline state that was bound when it was last
// reset, and is empty without a variant.
struct VariantCache {
  const PipelineState* Owner = nullptr;
  PipelineState* Variant = nullptr;

  // What the last draw or dispatch collected, and the values of the cached variant. Both are kept
  // to spare an allocation per draw.
  CollectedValues Values;
  CollectedValues CachedValues;
};

struct PipelineBindingState {
  PipelineState* Bound = nullptr;  // Of either kind. Only ResolvePipelineState changes it.
  VariantCache Variants;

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
