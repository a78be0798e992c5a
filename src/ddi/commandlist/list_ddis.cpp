#include "ddi/commandlist/list_ddis.h"

#include "commandlist/command_list.h"
#include "ddi/frames.h"

namespace TORVA {
namespace {

// Replaces the list with a new one, so that nothing of a recording can outlive it. A failure leaves
// the handle without a list through which the frame could report it.
CommandList& Recreate(CommandList& list, uint64_t toolId, MarkerTracking markers,
                      CommandAllocator* allocator) {
  const D3D12DDI_HCOMMANDLIST hList = list.Handle();
  Device& device = list.GetDevice();
  CommandListDesc desc = list.Desc();
  desc.ToolId = toolId;
  desc.Markers = markers;

  DestroyObject(hList);
  try {
    return CommandList::Create(hList, device, desc, allocator);
  } catch (...) {
    CommandList::ReportError(device, desc, CurrentExceptionResult());
    throw;
  }
}

// For the DDIs that the runtime still calls after a reset has failed.
template <class Work>
void FrameIfListExists(D3D12DDI_HCOMMANDLIST hList, Work work) noexcept {
  if (hList.ObjectOrNull()) ListFrame(hList, work);
}

}  // namespace

void DdiCommandList::CloseCommandList(D3D12DDI_HCOMMANDLIST hList) noexcept {
  FrameIfListExists(hList, [](CommandList& list) {
    list.SetProtectedSession({});
    list.Close();
  });
}

void DdiCommandList::ResetCommandList_Ddi12_2(D3D12DDI_HCOMMANDLIST hList,
                                              const ResetCommandListArgs_Ddi12_2* args) noexcept {
  FrameIfListExists(hList, [&](CommandList& list) {
    Require(args);
    Recreate(list, args->ToolId, args->Markers, args->hAllocator.ObjectOrNull());
  });
}

void DdiCommandList::ResetCommandList(D3D12DDI_HCOMMANDLIST hList,
                                      const ResetCommandListArgs* args) noexcept {
  FrameIfListExists(hList, [&](CommandList& list) {
    CommandRecorder& recorder = Required(Required(args).hRecorder);
    // A list that has never recorded keeps the tool id and the markers that it was created with.
    CommandList& fresh =
        list.IsBound() ? Recreate(list, args->ToolId, args->Markers, nullptr) : list;
    fresh.Reset(recorder);
  });
}

void DdiCommandList::SetMarker(D3D12DDI_HCOMMANDLIST hList, uint64_t marker) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    ++list.Work.Markers;
    if (!list.Markers) return;
    list.SelectPipeline(PipelineKind::Graphics);
    list.Markers->EmitMarker(marker);
  });
}

void DdiCommandList::SetProtectedResourceSession(
    D3D12DDI_HCOMMANDLIST hList, D3D12DDI_HPROTECTEDRESOURCESESSION hSession) noexcept {
  ListFrame(hList, [&](CommandList& list) { list.SetProtectedSession(hSession); });
}

void DdiCommandList::ExecuteBundle(D3D12DDI_HCOMMANDLIST hList,
                                   D3D12DDI_HCOMMANDLIST hBundle) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    list.FlushBarrierBatch();
    const CommandList& bundle = Required(hBundle);
    list.Draw.ViewInstanceMask = 0;
    // A bundle numbers its markers from the list's last.
    if (list.Markers) list.Markers->MarkerBase = list.Markers->LastSlotId();
    bundle.Bundle.Replay(hList);
    if (list.Markers) list.Markers->MarkerBase = 0;
  });
}

void DdiCommandList::ResetCommandList_Bundle(D3D12DDI_HCOMMANDLIST hBundle,
                                             const ResetCommandListArgs*) noexcept {
  ListFrame(hBundle, [](CommandList& bundle) { bundle.Bundle.Reset(); });
}

}  // namespace TORVA
