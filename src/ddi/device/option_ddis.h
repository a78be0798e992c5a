// The DDIs through which the runtime finds and sets device options. Where other DDIs call the video
// sibling, these call the adapter's option hooks, and drop their results in the same way.

#pragma once

#include <cstdint>

#include "platform/ddi/small_table_ddis.h"

namespace TORVA {

struct DdiDeviceOption {
  static HRESULT EnumerateOptions(D3D12DDI_HDEVICE, uint32_t* count, DeviceOption* list) noexcept;
  static HRESULT EnumerateOptions_Type27(D3D12DDI_HDEVICE, uint64_t, uint32_t* count,
                                         DeviceOption* list) noexcept;
  static HRESULT QueryOptionSupport(D3D12DDI_HDEVICE, DeviceOption, uint32_t* count,
                                    uint32_t* versions) noexcept;
  static HRESULT SetOptionValue(D3D12DDI_HDEVICE, DeviceOption, uint32_t version) noexcept;
  static HRESULT SetOptionData(D3D12DDI_HDEVICE, DeviceOption, const void* data,
                               uint64_t size) noexcept;
};

}  // namespace TORVA
