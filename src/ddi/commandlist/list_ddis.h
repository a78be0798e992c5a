// The command-list DDIs that concern a recording as a whole.

#pragma once

#include <cstdint>

#include "platform/ddi/command_list.h"
#include "platform/ddi/present.h"

namespace TORVA {

struct DdiCommandList {
  static void CloseCommandList(D3D12DDI_HCOMMANDLIST) noexcept;
  static void ResetCommandList_Ddi12_2(D3D12DDI_HCOMMANDLIST,
                                       const ResetCommandListArgs_Ddi12_2*) noexcept;
  static void ResetCommandList(D3D12DDI_HCOMMANDLIST, const ResetCommandListArgs*) noexcept;

  static void SetMarker(D3D12DDI_HCOMMANDLIST, uint64_t marker) noexcept;
  static void SetProtectedResourceSession(D3D12DDI_HCOMMANDLIST,
                                          D3D12DDI_HPROTECTEDRESOURCESESSION) noexcept;

  static void ExecuteBundle(D3D12DDI_HCOMMANDLIST, D3D12DDI_HCOMMANDLIST hBundle) noexcept;
  // Reads no arguments, and so serves every version.
  static void ResetCommandList_Bundle(D3D12DDI_HCOMMANDLIST, const ResetCommandListArgs*) noexcept;

  // The runtime does its own blits, so this has nothing to do.
  static void Blt(D3D12DDI_HCOMMANDLIST) noexcept;
  static void Present_V1(D3D12DDI_HCOMMANDLIST, D3D12DDI_HCOMMANDQUEUE, const PresentArgs*,
                         PresentOutput_Ddi12_2*) noexcept;
  static void Present_V2(D3D12DDI_HCOMMANDLIST, D3D12DDI_HCOMMANDQUEUE, const PresentArgs*,
                         PresentOutput_Ddi12_20*) noexcept;
  static void Present(D3D12DDI_HCOMMANDLIST, D3D12DDI_HCOMMANDQUEUE, const PresentArgs*,
                      PresentOutput*, PresentContexts*, PresentHardwareQueues*) noexcept;
};

}  // namespace TORVA
