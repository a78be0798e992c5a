// The root-signature DDIs.

#pragma once

#include "base/result.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/root_signature.h"

namespace TORVA {

// For one signature the order is size, create, destroy: the size is asked for before the runtime
// sets aside the memory that the handle stands for.
struct DdiDeviceRootSignature {
  static uint64_t CalcPrivateRootSignatureSize(D3D12DDI_HDEVICE,
                                               const CreateRootSignatureArgs*) noexcept;
  static HRESULT CreateRootSignature(D3D12DDI_HDEVICE, const CreateRootSignatureArgs*,
                                     D3D12DDI_HROOTSIGNATURE) noexcept;
  static void DestroyRootSignature(D3D12DDI_HDEVICE, D3D12DDI_HROOTSIGNATURE) noexcept;

  // Has its own argument record and calls no sibling.
  static HRESULT CreateRootSignature_Ddi12_2(D3D12DDI_HDEVICE,
                                             const CreateRootSignatureArgs_Ddi12_2*,
                                             D3D12DDI_HROOTSIGNATURE) noexcept;
};

}  // namespace TORVA
