// Puts the pre-encoded state of a graphics pipeline into a batch stream.

#pragma once

#include "commandlist/command_list.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {

// Null when the bound pipeline state is a compute one, or there is none.
inline GraphicsPipelineState* BoundGraphicsPipeline(const CommandList& list) {
  PipelineState* const bound = list.Pipeline.Bound;
  return bound && bound->IsGraphics() ? &bound->AsGraphics() : nullptr;
}

// The pipeline's replication command, with the view mask that the list has last set for it.
const hw::PrimitiveReplication& ReplicationFor(const CommandList& list,
                                               const GraphicsPipelineState& pipeline);

// `extent` says whether the no-ops between the set's pieces come along.
void CopyPacketSet(ChunkList& batch, const PacketSet& set, Bytes PacketSet::Piece::*extent);

// Copies the state into the list's dynamic state, and points the hardware at the copy.
void EmitBlendState(CommandList& list, ChunkList& batch, const hw::BlendState& state);

// Writes the pipeline's depth and stencil tests with the list's stencil references.
void EmitWmDepthStencil(CommandList& list, ChunkList& batch, const DepthStencilCommands& commands);

// Sends the bound pipeline state again when the 3D pipeline returns from other work.
void CopyPipelineStatePackets(CommandList& list, ChunkList& batch, GraphicsPipelineState& pipeline);

}  // namespace TORVA
