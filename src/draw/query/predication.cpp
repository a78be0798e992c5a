// SetPredication.

#include "commandlist/state_commands.h"
#include "draw/query/queries.h"

namespace TORVA {

void SetPredication(CommandList& list, bool enable, GpuAddress address, PredicationOp operation) {
  // Flushes that earlier work still owes must not come under the new predicate.
  if (!list.UsesImmediateBarriers()) {
    for (const PipelineKind kind :
         {PipelineKind::Graphics, PipelineKind::Compute, PipelineKind::Blit})
      list.Coherency.EmitPendingPipeControl(kind, list.Batch(kind));
  }
  if (!list.IsCopyList()) {
    if (list.CurrentKind() == PipelineKind::None) list.SelectPipeline(list.DefaultKind());
    if (enable) {
      // EQUAL_ZERO lets work run while the value is not 0.
      EmitPredicationCommands(list.Batch(), list.Info(), address,
                              operation == PredicationOp::EqualZero ? hw::PredicateWhen::Different
                                                                    : hw::PredicateWhen::Equal);
    } else {
      EmitPredicationOff(list.Batch(), list.Info());
    }
  }
  list.Draw.PredicationActive = enable;
}

}  // namespace TORVA
