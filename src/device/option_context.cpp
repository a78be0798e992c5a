#include "device/option_context.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/bytes.h"
#include "device/device.h"

namespace TORVA {
namespace {

// The table grew with these interface versions, yet it is the version word that is held to them.
size_t CallbackCopySize(uint32_t versionWord) {
  if (versionWord >= Interface12_60 || versionWord < Interface12_20) return 528;
  if (versionWord >= Interface12_50) return 512;
  return versionWord >= Interface12_40 ? 504 : 496;
}

// The versions of an option that the GPU supports, newest first.
struct OptionVersions {
  uint32_t Count = 0;
  std::array<uint32_t, 3> Versions{};
};

OptionVersions SupportedVersions(DeviceOption option, const DdiCapabilities& ddi) {
  switch (option) {
    case DeviceOption::Video:
      if (ddi.Ddi12_80Build99) return {3, {25, 24, 22}};
      if (ddi.Ddi12_80) return {2, {22, 17}};
      if (ddi.Ddi12_70) return {1, {17}};
      if (ddi.Ddi12_60) return {1, {15}};
      if (ddi.Ddi12_50) return {1, {13}};
      if (ddi.Ddi12_40) return {1, {12}};
      if (ddi.Ddi12_30) return {1, {8}};
      return {};
    case DeviceOption::ProtectedResources:
      if (ddi.Ddi12_70) return {1, {3}};
      if (ddi.Ddi12_50) return {1, {2}};
      return {};
    default: return {1, {1}};
  }
}

}  // namespace

DeviceDescription DeviceDescription::Of(const Device& device) {
  return {.VersionWord = device.Version.VersionWord,
          .hDevice = device.Handle(),
          .VersionTable = &device.GetAdapter().VersionTable,
          .PagingQueue = device.PagingQueue.Handle,
          .PagingSyncObject = device.PagingQueue.SyncObject,
          .PagingFenceCpuAddress = device.PagingQueue.FenceCpuAddress,
          .CoreLayerTable = &device.Callbacks.CoreLayerTable,
          .Layout = &device.Layout(),
          .RuntimeAdapterData = device.GetAdapter().RuntimeAdapterData};
}

DeviceOptionContext::DeviceOptionContext(const Adapter& adapter, const CreateDeviceArgs& args,
                                         const DeviceDescription& description)
    : Owner(adapter), hRTDevice(args.hRTDevice), Description(description) {
  std::memcpy(Callbacks.Entries.data(), args.pKTCallbacks,
              CallbackCopySize(description.VersionWord));
  Callbacks.Entries.back() = nullptr;
}

void DeviceOptionContext::CreateAndInstallHooks(Adapter& adapter, const CreateDeviceArgs& args,
                                                const DeviceDescription& description) {
  args.hDrvDevice.Area->OptionContext = new DeviceOptionContext(adapter, args, description);

  DeviceOptionFuncs hooks;
  hooks.Set(OptionDdi::EnumerateOptions, EnumerateOptionsHook);
  hooks.Set(OptionDdi::QueryOptionSupport, QueryOptionSupportHook);
  hooks.Set(OptionDdi::SetOptionValue, SetOptionValueHook);
  hooks.Set(OptionDdi::SetOptionData, SetOptionDataHook);
  adapter.OptionHooks.Publish(hooks);
}

void DeviceOptionContext::Destroy(D3D12DDI_HDEVICE hDevice) noexcept {
  delete Of(hDevice);
  if (hDevice) hDevice.Area->OptionContext = nullptr;
}

DeviceOptionContext* DeviceOptionContext::Of(D3D12DDI_HDEVICE hDevice) {
  return hDevice ? static_cast<DeviceOptionContext*>(hDevice.Area->OptionContext) : nullptr;
}

uint64_t DeviceOptionContext::OptionDataWord() const {
  return LoadUnaligned<uint64_t>(&Callbacks.Entries.back());
}

// Adds to the answer that the DDI has already given for its own options.
HRESULT DeviceOptionContext::EnumerateOptionsHook(D3D12DDI_HDEVICE hDevice, uint32_t* count,
                                                  DeviceOption* list) {
  const DeviceOptionContext* const context = Of(hDevice);
  if (!context) return E_INVALIDARG;

  constexpr std::array Options{DeviceOption::Video, DeviceOption::ProtectedResources};
  const uint32_t ownCount = context->Owner.Info.Ddi.Ddi12_50 ? 2 : 1;
  if (!list) {
    if (count) *count += ownCount;
    return S_OK;
  }
  if (!count || *count < ownCount) return E_INVALIDARG;
  std::copy_n(Options.begin(), ownCount, list + *count - ownCount);
  return S_OK;
}

HRESULT DeviceOptionContext::QueryOptionSupportHook(D3D12DDI_HDEVICE hDevice, DeviceOption option,
                                                    uint32_t* count, uint32_t* versions) {
  const DeviceOptionContext* const context = Of(hDevice);
  if (!context) return E_INVALIDARG;
  if (option != DeviceOption::Video && option != DeviceOption::ProtectedResources &&
      option != DeviceOption::Scheduling) {
    return S_OK;
  }

  const OptionVersions supported = SupportedVersions(option, context->Owner.Info.Ddi);
  if (versions) {
    std::copy_n(supported.Versions.begin(), supported.Count, versions);
  } else if (count) {
    *count = std::max(supported.Count, 1u);
  }
  return S_OK;
}

HRESULT DeviceOptionContext::SetOptionDataHook(D3D12DDI_HDEVICE hDevice, DeviceOption option,
                                               const void* data, uint64_t size) {
  if (option != DeviceOption::ContextData) return E_NOTIMPL;
  DeviceOptionContext* const context = Of(hDevice);
  if (!context || !data || size != sizeof(uint64_t)) return E_INVALIDARG;
  std::memcpy(&context->Callbacks.Entries.back(), data, size);
  return S_OK;
}

}  // namespace TORVA
