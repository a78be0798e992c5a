/*
 * Fills DDI tables with the functions that serve them, for the runtime or for the driver's own
 * use. FillTable validates the request, clears the caller's memory and hands it to the row
 * function for its type; the two Make functions send tables of their own through the same device
 * and command-list rows. The row functions write through table writers, which skip a row that is
 * too new for the version or lies past the end. Clearing must therefore come first, or skipped
 * slots would keep stale pointers.
 */
#include "ddi/tables.h"

#include <algorithm>

#include "ddi/device/extension_table_ddis.h"
#include "ddi/device/option_ddis.h"
#include "ddi/queue/dxgi_ddis.h"
#include "ddi/queue/queue_ddis.h"
#include "ddi/table_writers.h"
#include "platform/ddi/small_table_ddis.h"

namespace TORVA {
namespace {

// These rows serve both option table types. A table one slot short of the full size is fine,
// because Set compares each position with the table's length.
void FillOptionRows(TableWriter table) {
  table.Set(OptionDdi::EnumerateOptions, DdiDeviceOption::EnumerateOptions);
  table.Set(OptionDdi::QueryOptionSupport, DdiDeviceOption::QueryOptionSupport);
  table.Set(OptionDdi::SetOptionValue, DdiDeviceOption::SetOptionValue);
  table.Set(OptionDdi::SetOptionData, DdiDeviceOption::SetOptionData);
}

void FillOptionRowsType27(TableWriter table) {
  // The shared rows go first. Set overwrites unconditionally, so a later row would win if two
  // named the same slot.
  FillOptionRows(table);
  table.Set(OptionDdi::EnumerateOptions_Type27, DdiDeviceOption::EnumerateOptions_Type27);
}

void FillQueueRows(TableWriter table) {
  table.Set(QueueDdi::ExecuteCommandLists, DdiCommandQueue::ExecuteCommandLists);
  table.Set(QueueDdi::UpdateTileMappings, DdiCommandQueue::UpdateTileMappings);
  table.Set(QueueDdi::CopyTileMappings, DdiCommandQueue::CopyTileMappings);
  table.Set(QueueDdi::QueueSlot5, DdiCommandQueue::QueueSlot5);
  table.Set(QueueDdi::QueueSlot6, DdiCommandQueue::QueueSlot6);
}

void FillDxgiRows(TableWriter table) {
  table.Set(DxgiDdi::GetGammaCaps, DdiDxgi::GetGammaCaps);
  table.Set(DxgiDdi::SetDisplayMode, DdiDxgi::SetDisplayMode);
  table.Set(DxgiDdi::CheckPresentDurationSupport, DdiDxgi::CheckPresentDurationSupport);
}

void FillExtensionRows(TableWriter table) {
  // UnchainedSize is a template whose parameters are deduced from the slot's signature. It answers
  // the size of a DdiHandleArea and adds nothing for the sibling.
  table.Set(ExtensionDdi::CalcPrivateExtensionObjectSize, UnchainedSize);
  table.Set(ExtensionDdi::CreateExtensionObject, DdiDeviceExtension::CreateExtensionObject);
  table.Set(ExtensionDdi::DestroyExtensionObject, DdiDeviceExtension::DestroyExtensionObject);
  table.Set(ExtensionDdi::EnumerateExtensionModes, DdiDeviceExtension::EnumerateExtensionModes);
  table.Set(ExtensionDdi::ExtensionSlot4, DdiCommandListExtension::ExtensionSlot4);
  table.Set(ExtensionDdi::ExtensionSlot5, DdiCommandListExtension::ExtensionSlot5);
  table.Set(ExtensionDdi::GetExtensionVersion, DdiDeviceExtension::GetExtensionVersion);
}

void FillType20Rows(TableWriter table) {
  // NoWork takes its parameter types from each slot, so one empty body fits both signatures.
  table.Set(TableType20Ddi::Slot0, NoWork);
  table.Set(TableType20Ddi::Slot1, NoWork);
}

// The size must match exactly, since it later decides how many slots are written. Only the device
// and command-list tables change length with the version; the others are measured against fixed
// structures.
bool IsTableSize(DdiTableType type, DdiVersion version, uint64_t size) {
  constexpr size_t SlotSize = sizeof(AnyFunction);
  switch (type) {
    case DdiTableType::DeviceCore: return size == DeviceTableLength(version) * SlotSize;
    case DdiTableType::CommandList: return size == CommandListTableLength(version) * SlotSize;
    case DdiTableType::CommandQueue: return size == sizeof(CommandQueueFuncs);
    case DdiTableType::Dxgi: return size == sizeof(DxgiFuncs);
    case DdiTableType::DeviceOptions:  // Older runtimes lack its last slot.
      return size == sizeof(DeviceOptionFuncs) || size == sizeof(DeviceOptionFuncs) - SlotSize;
    case DdiTableType::DeviceOptionsType27: return size == sizeof(DeviceOptionFuncs);
    case DdiTableType::Extension: return size == sizeof(ExtensionFuncs);
    case DdiTableType::Type20: return size == sizeof(TableType20Funcs);
  }
  // A type that matches no case ends here and is refused, which matters because an enum can hold
  // values without a name.
  return false;
}

}  // namespace

void FillTable(DdiTableType type, DdiVersion version, void* table, uint64_t sizeInBytes,
               CommandListTableVariant variant) {
  // Both checks come before the first write, so a refused request leaves the caller's memory as it
  // was.
  Require(sizeInBytes != 0 && IsTableSize(type, version, sizeInBytes));
  // The variant is examined for command lists alone; for other types its value is ignored.
  Require(type != DdiTableType::CommandList || variant <= CommandListTableVariant::Bundle);

  // The byte count becomes a slot count: with 8-byte pointers, 40 bytes give 5 slots. The size
  // check has ruled out a remainder.
  const std::span slots(static_cast<AnyFunction*>(table), sizeInBytes / sizeof(AnyFunction));
  std::ranges::fill(slots, nullptr);
  switch (type) {
    case DdiTableType::DeviceCore: return FillDeviceRows({slots, version});
    case DdiTableType::CommandList: return FillCommandListRows({slots, version, variant});
    case DdiTableType::CommandQueue: return FillQueueRows({slots, version});
    case DdiTableType::Dxgi: return FillDxgiRows({slots, version});
    case DdiTableType::DeviceOptions: return FillOptionRows({slots, version});
    case DdiTableType::DeviceOptionsType27: return FillOptionRowsType27({slots, version});
    case DdiTableType::Extension: return FillExtensionRows({slots, version});
    case DdiTableType::Type20: return FillType20Rows({slots, version});
  }
}

DeviceFuncs MakeDeviceFuncs(DdiVersion version) {
  DeviceFuncs funcs;
  // The array is cut to the version's length, so rows for later slots fall outside the span and
  // are skipped. No size check runs here, so the length must not exceed the array.
  FillDeviceRows({std::span(funcs.Entries).first(DeviceTableLength(version)), version});
  return funcs;
}

CommandListFuncs MakeDirectCommandListFuncs(DdiVersion version) {
  CommandListFuncs funcs;
  // The variant is fixed to direct lists, so the rows meant for bundles write nothing into this
  // copy.
  FillCommandListRows({std::span(funcs.Entries).first(CommandListTableLength(version)), version,
                       CommandListTableVariant::Direct});
  return funcs;
}

}  // namespace TORVA
