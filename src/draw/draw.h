// Direct draws, and the steps before a draw that indirect execution shares with them. This is the
// driver's hottest path: a step that has nothing to do costs one test, and no call.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {

// Both drop a draw of nothing, and one without a graphics pipeline state.
void DrawInstanced(CommandList& list, uint32_t vertexCount, uint32_t instanceCount,
                   uint32_t startVertex, uint32_t startInstance);
void DrawIndexedInstanced(CommandList& list, uint32_t indexCount, uint32_t instanceCount,
                          uint32_t startIndex, int32_t baseVertex, uint32_t startInstance);

// Counts the draw, and puts back the state that the driver's own passes have overwritten.
void BeginDraw(CommandList& list);

void FlushStreamOutputBuffers(CommandList& list);

// Some adapters must not be preempted in the middle of a strip.
void ApplyTopologyWorkaround(CommandList& list);

// Some adapters lose the hull stage's state between draws.
void ReemitHullShader(CommandList& list, const GraphicsPipelineState& pipeline);

// For AilForceSOLForceRenderingOn.
void ForceRenderingOn(CommandList& list);

// Tells a performance tool, which must be enabled, of the draw that follows.
void NotifyDraw(CommandList& list, const PipelineState& pipeline);

}  // namespace TORVA
