#include "draw/view_instancing.h"

#include <span>

#include "commandlist/pipeline_packets.h"

namespace TORVA {
namespace {

hw::PrimitiveReplication EncodeMaskedReplication(const ViewInstancingState& views, uint32_t mask) {
  const std::span<const ViewInstanceLocation> locations = views.Desc.View();
  const uint32_t lastReplica = views.Replication.Get(hw::PrimitiveReplication::ReplicaCountMinus1);

  hw::PrimitiveReplication command;
  command.Set(command.ReplicaCountMinus1, lastReplica);
  command.Set(command.ReplicaMask, mask);
  ForEachSetBit(mask, [&](uint32_t view) {
    if (view > lastReplica || view >= locations.size()) return;
    command.Set(command.ViewportIndex[view], locations[view].ViewportArrayIndex);
    command.Set(command.RenderTargetIndex[view], locations[view].RenderTargetArrayIndex);
  });
  return command;
}

}  // namespace

void SetViewInstanceMask(CommandList& list, uint32_t mask) {
  list.Draw.ViewInstanceMask = mask;
  const GraphicsPipelineState* const pipeline = BoundGraphicsPipeline(list);
  if (!pipeline) return;
  const ViewInstancingState& views = pipeline->Views;
  if (views.VertexMode != ViewInstancingMode::Replication || !views.UsesListMask()) return;

  constexpr auto MaskField = hw::PrimitiveReplication::ReplicaMask;
  if (ReplicationFor(list, *pipeline).Get(MaskField) == (mask & MaskField.Max)) return;
  const hw::PrimitiveReplication command = EncodeMaskedReplication(views, mask);
  list.Batch(PipelineKind::Graphics).Emit<hw::PrimitiveReplication>(command);
  list.Pipeline.MaskedReplications[pipeline->Id] = command;
}

}  // namespace TORVA
