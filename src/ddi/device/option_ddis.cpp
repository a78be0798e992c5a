/*
 * Answers the runtime's option queries with two core options and passes the calls on to the
 * adapter's option hooks. In both queries a call without an output array asks for the count, and a
 * call with one fills it. Of the setters, only SetOptionData keeps anything on the device, namely
 * the shader cache callbacks.
 */
#include "ddi/device/option_ddis.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"
#include "ddi/frames.h"

namespace TORVA {
namespace {

constexpr std::array CoreOptions{DeviceOption::ExtensionTable, DeviceOption::ShaderCaching};
constexpr uint32_t CoreOptionVersion = 1;

// Params is deduced from the slot alone, because type_identity_t keeps args out of deduction and
// lets them convert to the slot's types. The lambda copies the arguments, looks the hook up only
// when it runs, and skips an empty slot.
template <class... Params>
auto OptionHook(Slot<HRESULT(D3D12DDI_HDEVICE, Params...)> slot,
                std::type_identity_t<Params>... args) {
  return [=](D3D12DDI_HDEVICE hDevice) {
    if (const auto hook = hDevice.Object()->GetAdapter().OptionHooks[slot]) hook(hDevice, args...);
  };
}

}  // namespace

HRESULT DdiDeviceOption::EnumerateOptions(D3D12DDI_HDEVICE hDevice, uint32_t* count,
                                          DeviceOption* list) noexcept {
  return ResultFrame(hDevice, OptionHook(OptionDdi::EnumerateOptions, count, list), [&](Device&) {
    if (list) {
      Require(count);
      std::ranges::copy(CoreOptions, list);
    } else if (count) {
      *count = CoreOptions.size();
    }
  });
}

HRESULT DdiDeviceOption::EnumerateOptions_Type27(D3D12DDI_HDEVICE hDevice, uint64_t,
                                                 uint32_t* count, DeviceOption* list) noexcept {
  return EnumerateOptions(hDevice, count, list);
}

HRESULT DdiDeviceOption::QueryOptionSupport(D3D12DDI_HDEVICE hDevice, DeviceOption option,
                                            uint32_t* count, uint32_t* versions) noexcept {
  const auto hook = OptionHook(OptionDdi::QueryOptionSupport, option, count, versions);
  return ResultFrame(hDevice, hook, [&](Device&) {
    const bool isCoreOption = std::ranges::count(CoreOptions, option) != 0;
    if (versions) {
      Require(count);
      // A core option has one version, which agrees with the count of 1 given below. For other
      // options versions is left untouched.
      if (isCoreOption) *versions = CoreOptionVersion;
    } else if (count) {
      *count = isCoreOption ? 1 : 0;
    }
  });
}

HRESULT DdiDeviceOption::SetOptionValue(D3D12DDI_HDEVICE hDevice, DeviceOption option,
                                        uint32_t version) noexcept {
  // Must come before OptionHook, which copies its arguments: a request for version 3 of
  // ShaderCaching reaches the hook as version 1.
  if (option == DeviceOption::ShaderCaching) version = CoreOptionVersion;
  return ResultFrame(hDevice, OptionHook(OptionDdi::SetOptionValue, option, version),
                     [](Device&) {});
}

HRESULT DdiDeviceOption::SetOptionData(D3D12DDI_HDEVICE hDevice, DeviceOption option,
                                       const void* data, uint64_t size) noexcept {
  const auto hook = OptionHook(OptionDdi::SetOptionData, option, data, size);
  return ResultFrame(hDevice, hook, [&](Device& device) {
    if (option != DeviceOption::ShaderCacheCallbacks) return;
    // The size must match exactly, since the whole struct is read from data. The read is
    // unaligned, so data may start at any address.
    Require(data && size == sizeof(ShaderCacheCallbacks));
    device.OptionData.Set(LoadUnaligned<ShaderCacheCallbacks>(data));
  });
}

}  // namespace TORVA
