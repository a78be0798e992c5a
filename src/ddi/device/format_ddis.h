// The DDIs that ask about a format.

#pragma once

#include <cstdint>

#include "platform/ddi/format.h"
#include "platform/ddi/handles.h"

namespace TORVA {

struct DdiDeviceFormat {
  static void CheckFormatSupport(D3D12DDI_HDEVICE, Format, FormatSupport*) noexcept;
  static void CheckMultisampleQualityLevels(D3D12DDI_HDEVICE, Format, uint32_t sampleCount,
                                            MultisampleQueryFlags, uint32_t* levels) noexcept;
};

}  // namespace TORVA
