// The DDIs that create and destroy command lists. Lists for video queues are the sibling's.

#pragma once

#include "base/result.h"
#include "platform/ddi/command_list.h"

namespace TORVA {

struct DdiDeviceCommandList {
  static uint64_t CalcPrivateCommandListSize_Ddi12_2(D3D12DDI_HDEVICE,
                                                     const CreateCommandListArgs_Ddi12_2*) noexcept;
  static uint64_t CalcPrivateCommandListSize(D3D12DDI_HDEVICE,
                                             const CreateCommandListArgs*) noexcept;
  static HRESULT CreateCommandList_Ddi12_2(D3D12DDI_HDEVICE,
                                           const CreateCommandListArgs_Ddi12_2*) noexcept;
  static HRESULT CreateCommandList(D3D12DDI_HDEVICE, const CreateCommandListArgs*,
                                   D3D12DDI_HCOMMANDLIST, RuntimeHandle) noexcept;
  static void DestroyCommandList(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDLIST) noexcept;
};

}  // namespace TORVA
