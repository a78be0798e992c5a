// The bodies of the DXGI table.

#pragma once

#include "base/result.h"
#include "platform/ddi/dxgi.h"

namespace TORVA {

struct DdiDxgi {
  static HRESULT GetGammaCaps(GetGammaCapsArgs*) noexcept;
  static HRESULT SetDisplayMode(SetDisplayModeArgs*) noexcept;
  static HRESULT CheckPresentDurationSupport(CheckPresentDurationSupportArgs*) noexcept;
};

}  // namespace TORVA
