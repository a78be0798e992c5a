/*
 * Answers gamma and present-duration queries and hands display-mode changes to the kernel-mode
 * driver through the device's callbacks. The work runs in Guard, which turns an exception into the
 * returned HRESULT.
 */
#include "ddi/queue/dxgi_ddis.h"

#include "device/device.h"

namespace TORVA {

HRESULT DdiDxgi::GetGammaCaps(GetGammaCapsArgs* args) noexcept {
  // A null record counts as success, whereas a record without caps fails inside the guard.
  if (!args) return S_OK;
  return Guard([&] {
    constexpr uint32_t PointCount = 256;
    GammaCaps& caps = Required(args->pCaps);
    caps.ScaleAndOffsetSupported = false;
    caps.MaxConvertedValue = 1;
    caps.MinConvertedValue = 0;
    caps.ControlPointCount = PointCount;
    for (uint32_t i = 0; i < PointCount; ++i) {
      // The positions are spread evenly from 0 to 1 with both ends included: 0 gives 0, 51 gives
      // 51/255 = 0.2 and 255 gives 1. The cast comes before the division, which would otherwise be
      // done in integers.
      caps.ControlPointPositions[i] = static_cast<float>(i) / (PointCount - 1);
    }
  });
}

HRESULT DdiDxgi::SetDisplayMode(SetDisplayModeArgs* args) noexcept {
  return Guard([&] {
    const Device& device = Required(Required(args).pDevice);
    const DdiHandleArea& primary = Required(args->hResource.Area);
    D3DDDICB_SETDISPLAYMODE request{Low32(reinterpret_cast<uintptr_t>(primary.OptionContext))};
    return device.Callbacks.Kernel(KernelCallback::SetDisplayMode, &request);
  });
}

// A kernel-mode driver that does not know the question supports no duration.
HRESULT DdiDxgi::CheckPresentDurationSupport(CheckPresentDurationSupportArgs* args) noexcept {
  return Guard([&] {
    const Device& device = Required(Required(args).pDevice);
    PresentDurations& durations = args->Durations;
    PresentDurationEscape escape{.Durations = {durations.SourceId, durations.Desired}};
    const HRESULT result =
        device.Callbacks.Escape(device.Info().AdapterHandle, &escape, sizeof escape);
    // On failure both neighbours become zero, and the call below still returns S_OK.
    durations.ClosestSmaller = Failed(result) ? 0 : escape.Durations.ClosestSmaller;
    durations.ClosestLarger = Failed(result) ? 0 : escape.Durations.ClosestLarger;
    return Failed(result) ? S_OK : result;
  });
}

}  // namespace TORVA
