// Fills the tables through which the runtime, and the driver itself, call the DDIs.

#pragma once

#include <cstdint>

#include "platform/ddi/tables.h"

namespace TORVA {

// Writes every slot of the table. A type, version, size or variant that has no layout throws
// E_INVALIDARG and leaves the table untouched. Only command-list tables have variants.
void FillTable(DdiTableType type, DdiVersion version, void* table, uint64_t sizeInBytes,
               CommandListTableVariant variant = CommandListTableVariant::Direct);

// The driver's own copies. Slots beyond the version's last are null.
DeviceFuncs MakeDeviceFuncs(DdiVersion version);
CommandListFuncs MakeDirectCommandListFuncs(DdiVersion version);

}  // namespace TORVA
