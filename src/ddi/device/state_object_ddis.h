// The state-object DDIs, the device-information DDIs and the background-processing option.

#pragma once

#include "base/result.h"
#include "platform/ddi/device_ddis.h"

namespace TORVA {

// An addition has size and create calls of its own but shares DestroyStateObject with the objects
// that are made from scratch.
struct DdiDeviceStateObject {
  static uint64_t CalcPrivateStateObjectSize(D3D12DDI_HDEVICE, const StateObjectDesc*,
                                             const void* further) noexcept;
  static HRESULT CreateStateObject(D3D12DDI_HDEVICE, const StateObjectDesc*, D3D12DDI_HSTATEOBJECT,
                                   RuntimeHandle) noexcept;
  static void DestroyStateObject(D3D12DDI_HDEVICE, D3D12DDI_HSTATEOBJECT) noexcept;
  static uint64_t CalcPrivateAddToStateObjectSize(D3D12DDI_HDEVICE, const AddToStateObjectDesc*,
                                                  const void* further) noexcept;
  // The description must name an existing state object; the result is a further object under its
  // own handle.
  static HRESULT AddToStateObject(D3D12DDI_HDEVICE, const AddToStateObjectDesc*,
                                  D3D12DDI_HSTATEOBJECT, RuntimeHandle) noexcept;

  // Forwarded to the sibling; the driver itself writes nothing to info.
  static void GetRaytracingAccelerationStructurePrebuildInfo(D3D12DDI_HDEVICE, const void* inputs,
                                                             void* info) noexcept;
  // Forwarded as well, and the driver returns 0.
  static uint32_t CheckDriverMatchingIdentifier(D3D12DDI_HDEVICE, uint32_t kind,
                                                const void* identifier) noexcept;

  // A state object has no shaders to identify and no stack to size.
  static uint64_t GetShaderIdentifier(D3D12DDI_HSTATEOBJECT, WideName, void*) noexcept;
  static uint32_t GetShaderStackSize(D3D12DDI_HSTATEOBJECT, WideName) noexcept;
  static uint32_t GetPipelineStackSize(D3D12DDI_HSTATEOBJECT) noexcept;
  // Checks the handle and keeps nothing of the size.
  static void SetPipelineStackSize(D3D12DDI_HSTATEOBJECT, uint64_t) noexcept;
};

struct DdiDevice {
  // The adapter drives one node.
  static uint32_t GetImplicitPhysicalAdapterMask(D3D12DDI_HDEVICE) noexcept;
  static uint32_t GetPresentPrivateDriverDataSize(D3D12DDI_HDEVICE) noexcept;
  // The map must have room for physicalAdapterCount entries, and may be null if that count is 0.
  static void QueryNodeMap(D3D12DDI_HDEVICE, uint32_t physicalAdapterCount,
                           uint32_t* nodeMap) noexcept;

  // Sets the device's background-processing mode.
  static void SetDeviceOption64(D3D12DDI_HDEVICE, uint32_t option, uint64_t value) noexcept;
  // The driver does not read args but hands it to the sibling.
  static void ForwardOnlySlot121(D3D12DDI_HDEVICE, const void* args) noexcept;
};

}  // namespace TORVA
