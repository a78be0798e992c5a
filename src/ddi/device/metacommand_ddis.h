// The metacommand DDIs of the device. The catalogue, the parameter tables and the operators are
// the metacommands' own; these bodies check the handles and call the sibling.

#pragma once

#include <cstdint>

#include "ddi/frames.h"
#include "platform/ddi/metacommand.h"

namespace TORVA {

// Stateless entry points that list metacommands, describe their parameters, and size, create and
// destroy them. The private size is asked for before creation, since the object lives in memory
// that the runtime supplies behind hMetaCommand. The enumerations and the creation report failure
// through an HRESULT, while destruction and the required-parameter query return nothing.
struct DdiDeviceMetaCommand {
  static HRESULT EnumerateMetaCommands(D3D12DDI_HDEVICE hDevice, uint32_t* count,
                                       MetaCommandDescRecord* records) noexcept;
  static HRESULT EnumerateMetaCommandParameters(D3D12DDI_HDEVICE hDevice, Guid id,
                                                MetaCommandStage stage, uint32_t* count,
                                                MetaCommandParameterDesc* records) noexcept;
  // Takes the same id, node mask and creation data as CreateMetaCommand, so the size can be worked
  // out for that very creation.
  static uint64_t CalcPrivateMetaCommandSize(D3D12DDI_HDEVICE hDevice, Guid id, uint32_t nodeMask,
                                             const void* creation, uint64_t size) noexcept;
  static HRESULT CreateMetaCommand(D3D12DDI_HDEVICE hDevice, Guid id, uint32_t nodeMask,
                                   const void* creation, uint64_t size,
                                   D3D12DDI_HMETACOMMAND hMetaCommand,
                                   RuntimeHandle hRuntimeMetaCommand) noexcept;
  static void DestroyMetaCommand(D3D12DDI_HDEVICE hDevice,
                                 D3D12DDI_HMETACOMMAND hMetaCommand) noexcept;
  // Has no device handle, unlike the other entry points, so whatever it needs must be reached
  // through the metacommand handle.
  static void GetMetaCommandRequiredParameterInfo(D3D12DDI_HMETACOMMAND hMetaCommand,
                                                  MetaCommandStage stage, uint32_t index,
                                                  uint64_t* size) noexcept;
};

}  // namespace TORVA
