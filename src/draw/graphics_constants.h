// Points each graphics stage at its constants. Buffer 0 is the root-argument block and buffer 1 the
// stage's block of driver constants; root constant-buffer views that the compiler has promoted take
// the other two, and then those.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {

// The views that a pipeline state renders by drawing each instance once for every view.
struct ActiveViews {
  static constexpr uint32_t IndexBits = 2;

  ActiveViews(const CommandList& list, const ViewInstancingState& views);
  ActiveViews(uint32_t count, uint32_t indices) : Count(count), Indices(indices) {}

  uint32_t Count = 0;
  uint32_t Indices = 0;  // Packed from bit 0 up.
};

// Writes them into the vertex stage's current block, if its kernel reads them.
void StoreViewConstants(CommandList& list, const ViewInstancingState& views, ActiveViews active);
// Gives the vertex stage a new block if an earlier draw has other views in the current one.
void RefreshViewConstants(CommandList& list, const GraphicsPipelineState& pipeline,
                          ActiveViews active);

// Gives new blocks to the stages that an earlier draw has left with another heap's address.
void RefreshHeapBaseConstants(CommandList& list, const GraphicsPipelineState& pipeline);

// From here on, a block that the commands point at is not changed in place.
void EmitStageConstants(CommandList& list, const GraphicsPipelineState& pipeline);

// Before every draw. It writes nothing when no constant has changed.
[[gnu::always_inline]] inline void FlushGraphicsRootArguments(
    CommandList& list, const GraphicsPipelineState& pipeline) {
  if (pipeline.Views.Replays()) [[unlikely]]
    RefreshViewConstants(list, pipeline, {list, pipeline.Views});
  if (pipeline.ReadsHeapBase) RefreshHeapBaseConstants(list, pipeline);
  if (list.GraphicsArguments.Dirty) EmitStageConstants(list, pipeline);
}

}  // namespace TORVA
