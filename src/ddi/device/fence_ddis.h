// The fence DDIs.

#pragma once

#include "base/result.h"
#include "platform/ddi/fence.h"
#include "platform/ddi/handles.h"

namespace TORVA {

struct DdiDeviceFence {
  static uint64_t CalcPrivateFenceSize(D3D12DDI_HDEVICE, const CreateFenceArgs*) noexcept;
  static HRESULT CreateFence(D3D12DDI_HDEVICE, D3D12DDI_HFENCE, const CreateFenceArgs*) noexcept;
  static void DestroyFence(D3D12DDI_HDEVICE, D3D12DDI_HFENCE) noexcept;
};

}  // namespace TORVA
