// What a device of interface 12.30 or later keeps for the options that lie beyond the driver's
// core. It hangs on the device's handle area, where the adapter's option hooks find it. It has no
// lock.

#pragma once

#include <cstddef>
#include <cstdint>

#include "adapter/adapter.h"
#include "platform/ddi/adapter_ddis.h"
#include "platform/ddi/small_table_ddis.h"

namespace TORVA {

// Enough of a device to work with it from outside.
struct DeviceDescription {
  static DeviceDescription Of(const Device& device);

  uint32_t VersionWord;
  D3D12DDI_HDEVICE hDevice;
  const AdapterVersionTable* VersionTable;
  uint64_t ReservedAfterVersionTable;
  KernelHandle PagingQueue;
  KernelHandle PagingSyncObject;
  void* PagingFenceCpuAddress;
  const CoreLayerCallbacks* CoreLayerTable;
  LayoutContext* Layout;
  uint64_t RuntimeAdapterData;
  uint64_t Reserved;
};

class DeviceOptionContext : Immovable {
 public:
  static size_t GetPrivateSize() { return sizeof(DeviceOptionContext); }

  // Leaves the adapter's hooks as they were when it throws.
  static void CreateAndInstallHooks(Adapter& adapter, const CreateDeviceArgs& args,
                                    const DeviceDescription& description);

  // Both accept a device without a context.
  static void Destroy(D3D12DDI_HDEVICE hDevice) noexcept;
  static DeviceOptionContext* Of(D3D12DDI_HDEVICE hDevice);

  // The runtime's data for the context takes the place of the table's last entry.
  uint64_t OptionDataWord() const;

  const Adapter& Owner;
  const RuntimeHandle hRTDevice;
  const DeviceDescription Description;
  D3DDDI_DEVICECALLBACKS Callbacks;

 private:
  DeviceOptionContext(const Adapter& adapter, const CreateDeviceArgs& args,
                      const DeviceDescription& description);

  static HRESULT EnumerateOptionsHook(D3D12DDI_HDEVICE, uint32_t* count, DeviceOption* list);
  static HRESULT QueryOptionSupportHook(D3D12DDI_HDEVICE, DeviceOption, uint32_t* count,
                                        uint32_t* versions);
  static HRESULT SetOptionValueHook(D3D12DDI_HDEVICE, DeviceOption, uint32_t) { return S_OK; }
  static HRESULT SetOptionDataHook(D3D12DDI_HDEVICE, DeviceOption, const void* data, uint64_t size);
};

}  // namespace TORVA
