#include "ddi/device/fence_ddis.h"

#include "ddi/frames.h"
#include "descriptor/fence.h"

namespace TORVA {

uint64_t DdiDeviceFence::CalcPrivateFenceSize(D3D12DDI_HDEVICE hDevice,
                                              const CreateFenceArgs* args) noexcept {
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateFenceSize, args));
}

HRESULT DdiDeviceFence::CreateFence(D3D12DDI_HDEVICE hDevice, D3D12DDI_HFENCE hFence,
                                    const CreateFenceArgs* args) noexcept {
  return ResultFrame(hDevice, Sibling(DeviceDdi::CreateFence, hFence, args),
                     [&](Device&) { CreateObject<Fence>(hFence, Required(args)); });
}

void DdiDeviceFence::DestroyFence(D3D12DDI_HDEVICE hDevice, D3D12DDI_HFENCE hFence) noexcept {
  DestroyFrame(DeviceDdi::DestroyFence, hDevice, hFence);
}

}  // namespace TORVA
