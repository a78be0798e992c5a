// How the runtime opens the driver, and the functions of an opened adapter.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/result.h"
#include "platform/adapter_info_record.h"
#include "platform/callbacks.h"
#include "platform/ddi/caps.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/tables.h"
#include "platform/slot.h"

namespace TORVA {

struct CreateDeviceArgs {
  RuntimeHandle hRTDevice;
  uint32_t Interface;
  uint32_t Version;  // The build is in the high half.
  const D3DDDI_DEVICECALLBACKS* pKTCallbacks;
  D3D12DDI_HDEVICE hDrvDevice;
  CoreLayerCallbacks* p12UMCallbacks;
  uint32_t Flags;
};
static_assert(offsetof(CreateDeviceArgs, Version) == 12);
static_assert(offsetof(CreateDeviceArgs, hDrvDevice) == 24);

namespace AdapterDdi {
inline constexpr auto CalcPrivateDeviceSize =
    Slot<uint64_t(D3D12DDI_HADAPTER, const CreateDeviceArgs*)>{0};
inline constexpr auto CreateDevice = Slot<HRESULT(D3D12DDI_HADAPTER, const CreateDeviceArgs*)>{1};
inline constexpr auto CloseAdapter = Slot<HRESULT(D3D12DDI_HADAPTER)>{2};
inline constexpr auto GetSupportedVersions =
    Slot<HRESULT(D3D12DDI_HADAPTER, uint32_t* count, uint64_t* versions)>{3};
inline constexpr auto GetCaps = Slot<HRESULT(D3D12DDI_HADAPTER, const GetCapsArgs*)>{4};
inline constexpr auto GetOptionalDdiTables = Slot<HRESULT(D3D12DDI_HADAPTER, uint32_t* count)>{5};
inline constexpr auto FillDdiTable =
    Slot<HRESULT(D3D12DDI_HADAPTER, DdiTableType, void* table, uint64_t sizeInBytes,
                 CommandListTableVariant, RuntimeHandle runtimeTable)>{6};
inline constexpr auto DestroyDevice = Slot<void(D3D12DDI_HDEVICE)>{7};
}  // namespace AdapterDdi

using AdapterFuncs = FunctionTable<8>;

struct AdapterInfoBlock {
  static constexpr uint32_t ExpectedVersion = 20200;

  uint32_t InterfaceVersion;
  uint32_t AdapterCount;  // Written by the driver, which takes the first record only.
  AdapterInfoRecord Record;
};
static_assert(offsetof(AdapterInfoBlock, Record) == 8);

struct OpenAdapterArgs {
  RuntimeHandle hRTAdapter;
  union {
    AdapterInfoBlock* InfoBlock;  // On entry, and after a failure.
    D3D12DDI_HADAPTER hAdapter;   // After success.
  };
  uint64_t RuntimeAdapterData;
  AdapterFuncs* Funcs;
};
static_assert(offsetof(OpenAdapterArgs, hAdapter) == 8 && offsetof(OpenAdapterArgs, Funcs) == 24);

inline constexpr char OpenAdapterSymbol[] = "OpenAdapter_Vela2";
using OpenAdapterFunction = HRESULT(OpenAdapterArgs*);

}  // namespace TORVA
