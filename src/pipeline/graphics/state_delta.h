// What has to be sent to get from one graphics pipeline state to another.

#pragma once

#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {

// Writes the packet set of the commands in which `pipeline` differs from `previous`.
[[gnu::cold]] const PacketSet& BuildStateDelta(GraphicsPipelineState& pipeline,
                                               const GraphicsPipelineState& previous);

// That set, which is built once for each pair. Without a previous state it is the complete one.
inline const PacketSet& StateDelta(GraphicsPipelineState& pipeline,
                                   const GraphicsPipelineState* previous) {
  if (!previous) return *pipeline.Packets.Find(StatePacketStream::CompleteSetKey);
  const PacketSet* set = pipeline.Packets.Find(previous->Id);
  return set ? *set : BuildStateDelta(pipeline, *previous);
}

}  // namespace TORVA
