/*
 * Writes a graphics pipeline's state into a batch stream, partly by copying pre-encoded commands
 * and partly by building them from what the list has last set. CopyPipelineStatePackets runs the
 * whole sequence: the fixed packets, the stage constants, then blend, depth-stencil and
 * replication. The list's stencil references, depth bounds and view masks take precedence over the
 * pipeline's own values.
 */
#include "commandlist/pipeline_packets.h"

#include <cstring>

#include "commandlist/stage_constant_upload.h"

namespace TORVA {
namespace {

void EmitDepthStencilPackets(CommandList& list, ChunkList& batch,
                             const DepthStencilCommands& commands) {
  EmitWmDepthStencil(list, batch, commands);
  auto& bounds = batch.Emit<hw::DepthBounds>(commands.DepthBounds);
  // Until the list has a depth bounds command of its own, the pipeline's range stands.
  if (const auto& last = list.Draw.LastDepthBounds) {
    bounds.Set(bounds.Min, last->Get(bounds.Min));
    bounds.Set(bounds.Max, last->Get(bounds.Max));
  }
}

const PacketSet& ModeChangePackets(GraphicsPipelineState& pipeline) {
  constexpr uint64_t Key = StatePacketStream::ModeChangeSetKey;
  // The lookup comes first, so the set is added only when the pipeline has none under this key.
  if (const PacketSet* set = pipeline.Packets.Find(Key)) return *set;
  // Other work leaves these two alone.
  return pipeline.AddPacketSet(Key, {.SoDeclList = true, .SamplePattern = true});
}

}  // namespace

void CopyPacketSet(ChunkList& batch, const PacketSet& set, Bytes PacketSet::Piece::*extent) {
  for (const PacketSet::Piece& piece : set.Pieces) {
    // The caller's member pointer picks which of a piece's two byte ranges is copied.
    const Bytes commands = piece.*extent;
    if (!commands.empty())
      std::memcpy(batch.Reserve(commands.size()), commands.data(), commands.size());
  }
}

void EmitBlendState(CommandList& list, ChunkList& batch, const hw::BlendState& state) {
  const StreamPosition copy =
      list.Streams.DynamicState.ReserveAligned(sizeof state, state.Alignment);
  // The pointer command carries only an address, so the state itself has to lie in the dynamic
  // state stream.
  new (copy.Cpu) hw::BlendState(state);
  batch.Emit<hw::BlendStatePointers>(copy.GpuVa);
}

void EmitWmDepthStencil(CommandList& list, ChunkList& batch, const DepthStencilCommands& commands) {
  hw::WmDepthStencil command = commands.WmDepthStencil;
  if (const auto& last = list.Draw.LastDepthStencil) {
    const uint32_t front = last->Get(command.FrontReference);
    const uint32_t back = last->Get(command.BackReference);
    command.Set(command.FrontReference, front);
    command.Set(command.BackReference, back);
    // With these references the stencil cannot change, so writes go off. A shader that computes
    // its own reference rules that out, since the values here would not decide the result.
    if (!commands.ShaderComputesStencil && commands.StencilUnchangedBy(front, back))
      command.Set(command.StencilWrite, false);
  }
  batch.Emit<hw::WmDepthStencil>(command);
  // The next call takes only the references from this. It starts again from its pipeline's
  // command, so a write bit cleared here does not carry over.
  list.Draw.LastDepthStencil = command;
}

void CopyPipelineStatePackets(CommandList& list, ChunkList& batch,
                              GraphicsPipelineState& pipeline) {
  CopyPacketSet(batch, ModeChangePackets(pipeline), &PacketSet::Piece::WithPadding);
  UploadPipelineStageConstants(list, pipeline);
  list.StageConstants.PreviousStages = StageConstantState::EveryStage;
  EmitBlendState(list, batch, pipeline.Blend.State);
  EmitDepthStencilPackets(list, batch, pipeline.DepthStencil);
  batch.Emit<hw::PrimitiveReplication>(ReplicationFor(list, pipeline));
}

const hw::PrimitiveReplication& ReplicationFor(const CommandList& list,
                                               const GraphicsPipelineState& pipeline) {
  // The result refers into the list's map or the pipeline itself, and lasts no longer than that
  // entry.
  const auto& masked = list.Pipeline.MaskedReplications;
  const auto found = masked.find(pipeline.Id);
  return found != masked.end() ? found->second : pipeline.Views.Replication;
}

}  // namespace TORVA
