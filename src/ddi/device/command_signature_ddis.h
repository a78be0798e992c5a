// The command-signature DDIs. They hand their arguments on to the sibling in every interface
// version, also in the oldest, whose table holds them in other slots.

#pragma once

#include "ddi/frames.h"
#include "draw/indirect/command_signature.h"

namespace TORVA {

struct DdiDeviceCommandSignature {
  static uint64_t CalcPrivateCommandSignatureSize(D3D12DDI_HDEVICE hDevice,
                                                  const CreateCommandSignatureArgs* args) noexcept {
    return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateCommandSignatureSize, args));
  }

  static HRESULT CreateCommandSignature(D3D12DDI_HDEVICE hDevice,
                                        const CreateCommandSignatureArgs* args,
                                        D3D12DDI_HCOMMANDSIGNATURE hSignature) noexcept {
    return ResultFrame(hDevice, Sibling(DeviceDdi::CreateCommandSignature, args, hSignature),
                       [&](Device& device) {
                         CreateObject<CommandSignature>(hSignature, device, Required(args));
                       });
  }

  static void DestroyCommandSignature(D3D12DDI_HDEVICE hDevice,
                                      D3D12DDI_HCOMMANDSIGNATURE hSignature) noexcept {
    DestroyFrame(DeviceDdi::DestroyCommandSignature, hDevice, hSignature);
  }
};

}  // namespace TORVA
