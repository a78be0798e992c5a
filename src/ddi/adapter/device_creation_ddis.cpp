// The adapter functions that size, create and destroy devices.

#include "base/exception.h"
#include "ddi/adapter/adapter_ddis.h"
#include "device/device.h"
#include "device/option_context.h"

namespace TORVA {
namespace {

constexpr uint32_t SupportedMajorVersion = 12;

// Unless the runtime alone manages the GPU's addresses, the layout library reaches the kernel-mode
// driver through the device's escape callback.
void SetUpLayoutLibraryForDevice(const Adapter& adapter, const CreateDeviceArgs& args) {
  const AdapterInfo& info = adapter.Info;
  // Both parts matter: with TileMappingInBatch set, the setup goes ahead even in GpuMappedMode.
  if (info.Features.GpuMappedMode && !info.Features.TileMappingInBatch) return;

  const auto escape = Required(args.pKTCallbacks)[KernelCallback::Escape];
  // The callback is demanded before the per-device condition is tested, so a missing one fails
  // device creation even where SetUpDevice would not be called.
  Require(escape, E_FAIL);
  if (info.Features.PerDeviceLayoutSetup &&
      info.CoreFamily >= AdapterTraits_Vela2::CoreFamilyPerDeviceSetup) {
    Require(adapter.Layout().SetUpDevice(reinterpret_cast<RuntimeHandle>(info.AdapterHandle),
                                         args.hRTDevice, reinterpret_cast<AnyFunction>(escape)),
            E_OUTOFMEMORY);
  }
}

}  // namespace

// Sums the handle area, the subobjects and the rounded option context. A null adapter yields 0,
// since this DDI has no error result.
uint64_t DdiAdapter::CalcPrivateDeviceSize(D3D12DDI_HADAPTER hAdapter,
                                           const CreateDeviceArgs*) noexcept {
  const Adapter* const adapter = hAdapter.ObjectOrNull();
  if (!adapter) return 0;
  // The option context is allocated apart, but counts all the same.
  const size_t optionContext =
      adapter->Info.Ddi.HasOptionContext() ? DeviceOptionContext::GetPrivateSize() : 0;
  return sizeof(DdiHandleArea) + SubObjects::PrivateSize(*adapter) +
         AlignUp(optionContext, ObjectAlignment);
}

HRESULT DdiAdapter::CreateDevice(D3D12DDI_HADAPTER hAdapter,
                                 const CreateDeviceArgs* args) noexcept {
  return Guard([&] {
    Adapter& adapter = Required(hAdapter);
    const DdiVersion version{Required(args).Interface, args->Version};
    // Stored before the major version is checked, so a refused version still remains in the
    // adapter.
    adapter.SetVersion(version);
    Require(version.Major() == SupportedMajorVersion);
    SetUpLayoutLibraryForDevice(adapter, *args);

    const Device& device = Device::Create(args->hDrvDevice, adapter, *args);
    // Older interfaces are finished here, with a device but no option context.
    if (version.Interface < Interface12_30) return;
    // The device already exists at this point. If installing the hooks throws, it is destroyed
    // again; Dismiss keeps it once everything has succeeded.
    ScopeExit undo([&] { DestroyObject(args->hDrvDevice); });
    DeviceOptionContext::CreateAndInstallHooks(adapter, *args, DeviceDescription::Of(device));
    undo.Dismiss();
  });
}

void DdiAdapter::DestroyDevice(D3D12DDI_HDEVICE hDevice) noexcept {
  // Goes before the device and is called even for a null handle, which only the second step tests.
  DeviceOptionContext::Destroy(hDevice);
  if (hDevice) DestroyObject(hDevice);
}

}  // namespace TORVA
