/*
 * Sizes, creates and destroys root signatures for the runtime, each call inside a frame that gets
 * the device handle. The two creating calls differ in their argument record and in whether a
 * sibling is called, and both end in the same CreateObject call.
 */
#include "ddi/device/root_signature_ddis.h"

#include "ddi/frames.h"
#include "descriptor/root_signature.h"

namespace TORVA {

uint64_t DdiDeviceRootSignature::CalcPrivateRootSignatureSize(
    D3D12DDI_HDEVICE hDevice, const CreateRootSignatureArgs* args) noexcept {
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateRootSignatureSize, args));
}

HRESULT DdiDeviceRootSignature::CreateRootSignature(D3D12DDI_HDEVICE hDevice,
                                                    const CreateRootSignatureArgs* args,
                                                    D3D12DDI_HROOTSIGNATURE hSignature) noexcept {
  return ResultFrame(
      hDevice, Sibling(DeviceDdi::CreateRootSignature, args, hSignature), [&](Device& device) {
        // The arguments and the description inside them are both checked before the object is
        // made.
        CreateObject<RootSignature>(hSignature, device, Required(Required(args).Desc));
      });
}

void DdiDeviceRootSignature::DestroyRootSignature(D3D12DDI_HDEVICE hDevice,
                                                  D3D12DDI_HROOTSIGNATURE hSignature) noexcept {
  DestroyFrame(DeviceDdi::DestroyRootSignature, hDevice, hSignature);
}

HRESULT DdiDeviceRootSignature::CreateRootSignature_Ddi12_2(
    D3D12DDI_HDEVICE hDevice, const CreateRootSignatureArgs_Ddi12_2* args,
    D3D12DDI_HROOTSIGNATURE hSignature) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    CreateObject<RootSignature>(hSignature, device, Required(Required(args).Desc));
  });
}

}  // namespace TORVA
