/*
 * Repeats the application's saved calls for the states that are marked in the restore mask,
 * through the adapter's internal function table. Restoring is set meanwhile, which keeps
 * OMSetRenderTargets from saving its own arguments again. Targets go before scissors, because
 * binding targets marks the scissors, and the mask is read anew at each step.
 */
#include "draw/restore.h"

#include "platform/ddi/command_list_ddis.h"

namespace TORVA {
namespace {

void RestoreTargets(CommandList& list) {
  TargetState& targets = list.Targets;
  const auto renderTargets = targets.RenderTargetHandles();
  const auto depthStencil = targets.DepthStencilHandle();
  // The handles are passed as an array with one for each slot, hence no single range. Absent
  // targets or depth become null pointers.
  list.GetAdapter().InternalCommandListFuncs[ListDdi::OMSetRenderTargets](
      list.Handle(), targets.RenderTargetCount,
      targets.RenderTargetCount != 0 ? renderTargets.data() : nullptr, /*singleRange=*/false,
      targets.HasDepthStencil ? &depthStencil : nullptr);
}

}  // namespace

void RestoreApplicationState(CommandList& list) {
  using enum RestoreMask;
  RestoreState& saved = list.Restore;
  const CommandListFuncs& ddi = list.GetAdapter().InternalCommandListFuncs;
  const D3D12DDI_HCOMMANDLIST hList = list.Handle();
  // Asked anew each time, because binding targets marks the scissors.
  const auto marked = [&](RestoreMask state) { return HasAny(saved.Mask, state); };

  saved.Restoring = true;
  if (marked(Topology)) ddi[ListDdi::IaSetTopology](hList, saved.Topology);
  if (marked(VertexBuffer0)) ddi[ListDdi::IASetVertexBuffers](hList, 0, 1, &saved.VertexBuffer0);
  if (marked(RenderTargets | DepthStencil)) RestoreTargets(list);
  if (marked(Scissors))
    ddi[ListDdi::RsSetScissorRects](hList, saved.ScissorCount, saved.Scissors.data());
  if (marked(Viewports))
    ddi[ListDdi::RsSetViewports](hList, saved.ViewportCount, saved.Viewports.data());
  if (marked(BlendFactor)) ddi[ListDdi::OmSetBlendFactor](hList, &saved.BlendFactor);
  saved.Restoring = false;
}

}  // namespace TORVA
