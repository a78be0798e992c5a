// The bodies of the extension table, which a runtime gets by asking for the device option of that
// name. The video sibling hears of none of them.

#pragma once

#include <cstdint>

#include "base/result.h"
#include "platform/ddi/handles.h"

namespace TORVA {

struct DdiDeviceExtension {
  static HRESULT CreateExtensionObject(D3D12DDI_HDEVICE, const void* args,
                                       ExtensionObjectHandle) noexcept;
  static void DestroyExtensionObject(D3D12DDI_HDEVICE, ExtensionObjectHandle) noexcept;
  static void EnumerateExtensionModes(D3D12DDI_HDEVICE, uint64_t, uint32_t* count,
                                      uint64_t* modes) noexcept;
  static uint32_t GetExtensionVersion(D3D12DDI_HDEVICE) noexcept;
};

// Both take a list off the copy engine.
struct DdiCommandListExtension {
  static void ExtensionSlot4(D3D12DDI_HCOMMANDLIST, const void* args, uint32_t) noexcept;
  static void ExtensionSlot5(D3D12DDI_HCOMMANDLIST, const void* args) noexcept;
};

}  // namespace TORVA
