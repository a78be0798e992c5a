// The opening of an adapter, and its eight functions. There is no device to report through at this
// level, so a failure is the function's result or is dropped.

#pragma once

#include <cstdint>

#include "adapter/adapter.h"
#include "platform/ddi/adapter_ddis.h"
#include "platform/ddi/caps.h"

namespace TORVA {

struct DdiAdapter {
  static HRESULT OpenAdapter(OpenAdapterArgs* args, const AdapterConfig& config) noexcept;
  static HRESULT CloseAdapter(D3D12DDI_HADAPTER hAdapter) noexcept;

  static uint64_t CalcPrivateDeviceSize(D3D12DDI_HADAPTER hAdapter,
                                        const CreateDeviceArgs* args) noexcept;
  static HRESULT CreateDevice(D3D12DDI_HADAPTER hAdapter, const CreateDeviceArgs* args) noexcept;
  static void DestroyDevice(D3D12DDI_HDEVICE hDevice) noexcept;

  static HRESULT GetSupportedVersions(D3D12DDI_HADAPTER hAdapter, uint32_t* count,
                                      uint64_t* versions) noexcept;
  static HRESULT GetOptionalDdiTables(D3D12DDI_HADAPTER hAdapter, uint32_t* count) noexcept;
  static HRESULT FillDdiTable(D3D12DDI_HADAPTER hAdapter, DdiTableType type, void* table,
                              uint64_t sizeInBytes, CommandListTableVariant variant,
                              RuntimeHandle runtimeTable) noexcept;

  static HRESULT GetCaps(D3D12DDI_HADAPTER hAdapter, const GetCapsArgs* args) noexcept;

  // Answers the questions about protected sessions in the video sibling's place, until the sibling
  // is loaded and brings an answerer of its own.
  static HRESULT GetSiblingCapsDefault(D3D12DDI_HADAPTER hAdapter,
                                       const GetCapsArgs* args) noexcept;

 private:
  static void FillAdapterTables(AdapterFuncs& funcs, Adapter& adapter);
  static void InstallSiblingCapsDefault(SharedTable<VideoAdapterFuncs>& table);
};

}  // namespace TORVA
