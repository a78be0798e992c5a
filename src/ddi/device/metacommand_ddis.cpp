#include "ddi/device/metacommand_ddis.h"

#include <algorithm>

#include "ml/metacommand/metacommand.h"
#include "ml/metacommand/parameters.h"

namespace TORVA {
namespace {

using enum MetaCommandKind;

bool IsStorage(std::optional<MetaCommandKind> kind) {
  return kind == DStorage || kind == DStorageStreams;
}

// Answers a parameter query of a kind that has tables.
HRESULT AnswerParameters(MetaCommandKind kind, MetaCommandStage stage, uint32_t* count,
                         MetaCommandParameterDesc* records) {
  const auto table = MetaCommandParameters(kind, stage);
  if (!table) return DXGI_ERROR_UNSUPPORTED;
  // The storage kinds take a mismatch, and a stage without parameters, for nothing to answer.
  const HRESULT mismatch = IsStorage(kind) ? S_OK : DXGI_ERROR_UNSUPPORTED;
  if (IsStorage(kind) && stage == MetaCommandStage::Initialization) return S_OK;
  if (!count) return mismatch;
  if (!records) {
    *count = static_cast<uint32_t>(table->size());
    return S_OK;
  }
  if (*count != table->size()) return mismatch;
  std::ranges::copy(*table, records);
  return S_OK;
}

}  // namespace

HRESULT DdiDeviceMetaCommand::EnumerateMetaCommands(D3D12DDI_HDEVICE hDevice, uint32_t* count,
                                                    MetaCommandDescRecord* records) noexcept {
  if (!hDevice) return E_INVALIDARG;
  Device& device = *hDevice.Object();
  device.MetaCommandsEnumerated.store(true);
  if (!device.Info().Ddi.HasMetaCommands()) {
    if (!count) return DXGI_ERROR_UNSUPPORTED;
    *count = 0;
    return S_OK;
  }
  if (!count && !records) return E_INVALIDARG;

  const auto sibling = Sibling(DeviceDdi::EnumerateMetaCommands, count, records);
  return ResultFrame(hDevice, sibling, [&](Device&) {
    const uint32_t interface = device.GetAdapter().Version().Interface;
    if (!count) return;
    if (!records) {
      *count = ListedMetaCommandCount(interface);
      return;
    }
    // The answered count leaves out the refused entry, which a larger count lists too.
    uint32_t written = 0;
    for (const CatalogueEntry& entry : MetaCommandCatalogue()) {
      if (written == *count) break;
      if (entry.ListedFrom > interface) continue;
      records[written++] = {entry.Id, entry.Name, MetaCommandDirtyState, MetaCommandDirtyState};
    }
  });
}

HRESULT DdiDeviceMetaCommand::EnumerateMetaCommandParameters(
    D3D12DDI_HDEVICE hDevice, Guid id, MetaCommandStage stage, uint32_t* count,
    MetaCommandParameterDesc* records) noexcept {
  const auto sibling =
      Sibling(DeviceDdi::EnumerateMetaCommandParameters, id, stage, count, records);
  return ResultFrame(hDevice, sibling, [&](Device& device) {
    Require(device.Info().Ddi.HasMetaCommands(), DXGI_ERROR_UNSUPPORTED);
    const std::optional<MetaCommandKind> kind = KindFromGuid(id);
    if (!kind || kind == Refused) return S_OK;
    return AnswerParameters(*kind, stage, count, records);
  });
}

uint64_t DdiDeviceMetaCommand::CalcPrivateMetaCommandSize(D3D12DDI_HDEVICE hDevice, Guid id,
                                                          uint32_t nodeMask, const void* creation,
                                                          uint64_t size) noexcept {
  const auto sibling = Sibling(DeviceDdi::CalcPrivateMetaCommandSize, id, nodeMask, creation, size);
  return SizeFrame(hDevice, NoSibling, [&](Device& device) -> uint64_t {
    Require(creation);
    const std::optional<MetaCommandKind> kind = KindFromGuid(id);
    // The storage kinds can be created without the capability, so their size is answered too.
    if (!kind || !(device.Info().Ddi.HasMetaCommands() || IsStorage(kind))) return 0;
    return PrivateMetaCommandSize(*kind) + sibling(hDevice);
  });
}

HRESULT DdiDeviceMetaCommand::CreateMetaCommand(D3D12DDI_HDEVICE hDevice, Guid id,
                                                uint32_t nodeMask, const void* creation,
                                                uint64_t size, D3D12DDI_HMETACOMMAND hMetaCommand,
                                                RuntimeHandle hRuntimeMetaCommand) noexcept {
  if (!hDevice) return E_INVALIDARG;
  const std::optional<MetaCommandKind> kind = KindFromGuid(id);
  if (!IsStorage(kind) && !hDevice.Object()->Info().Ddi.HasMetaCommands()) {
    return DXGI_ERROR_UNSUPPORTED;
  }
  const auto sibling = Sibling(DeviceDdi::CreateMetaCommand, id, nodeMask, creation, size,
                               hMetaCommand, hRuntimeMetaCommand);
  return ResultFrame(hDevice, sibling, [&](Device& device) {
    // Nothing is created, and the sibling still hears of the call.
    if (!kind || kind == Refused) return DXGI_ERROR_UNSUPPORTED;
    MetaCommand::Create(hMetaCommand, device, id, BytesAt(creation, creation ? size : 0));
    return S_OK;
  });
}

void DdiDeviceMetaCommand::DestroyMetaCommand(D3D12DDI_HDEVICE hDevice,
                                              D3D12DDI_HMETACOMMAND hMetaCommand) noexcept {
  DestroyFrame(DeviceDdi::DestroyMetaCommand, hDevice, hMetaCommand);
}

void DdiDeviceMetaCommand::GetMetaCommandRequiredParameterInfo(D3D12DDI_HMETACOMMAND hMetaCommand,
                                                               MetaCommandStage stage,
                                                               uint32_t index,
                                                               uint64_t* size) noexcept {
  // Nothing here can be reported, so a failure leaves the size as it was.
  try {
    const MetaCommand& metaCommand = Required(hMetaCommand);
    uint64_t& answer = Required(size);
    if (const RequiredSize required = metaCommand.RequiredParameterSize(stage, index)) {
      answer = *required;
    }
    answer = AlignUp(answer, 4);
  } catch (...) {
  }
}

}  // namespace TORVA
