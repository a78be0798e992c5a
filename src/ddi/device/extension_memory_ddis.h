// The entry points through which an outside component shares GPU buffers with a device. No DDI
// table holds them. All but Enable answer E_ACCESSDENIED until that has succeeded.

#pragma once

#include <cstdint>

#include "base/result.h"
#include "platform/ddi/handles.h"
#include "platform/extension_component.h"

namespace TORVA {

struct DdiDeviceExtensionMemory {
  static HRESULT Enable(D3D12DDI_HDEVICE, uint64_t contextValue) noexcept;

  // `object` is what Create stored in its arguments.
  static HRESULT Create(D3D12DDI_HDEVICE, ExtensionMemoryArgs*) noexcept;
  static HRESULT Query(D3D12DDI_HDEVICE, void* object, ExtensionMemoryRequest*) noexcept;
  static HRESULT Destroy(D3D12DDI_HDEVICE, void* object) noexcept;

  static HRESULT RegisterRuntimeHandle(D3D12DDI_HDEVICE, uint64_t* handle) noexcept;
  static HRESULT UnregisterRuntimeHandle(D3D12DDI_HDEVICE, const uint64_t* handle) noexcept;
};

}  // namespace TORVA
