// The video driver of the same GPU, which shares this driver's adapter, devices and handles.
//
// It fills an adapter table and a device-core table of its own. Any slot of either may be null.

#pragma once

#include <cstdint>

#include "base/result.h"
#include "platform/ddi/adapter_ddis.h"
#include "platform/ddi/tables.h"
#include "platform/slot.h"

namespace TORVA {

// The slots of AdapterDdi, of which the driver calls GetCaps and FillDdiTable, and one more.
using VideoAdapterFuncs = FunctionTable<9>;

namespace VideoAdapterDdi {
// The tag that marks the resources of a protected session.
inline constexpr auto GetProtectionTag = Slot<uint32_t(DdiHandleArea* hSession)>{8};
}  // namespace VideoAdapterDdi

inline constexpr char VideoSiblingLibraryName[] = "libvqx12video64.so";
inline constexpr char OpenVideoSiblingSymbol[] = "OpenDxva12";
using OpenVideoSiblingFunction = HRESULT(VideoAdapterFuncs*, uint64_t packedVersion);

// Whether a table type is the sibling's, from interface 12.30 on.
constexpr bool IsVideoTable(DdiTableType type) {
  const auto number = static_cast<uint32_t>(type);
  return number == 4 || (number >= 11 && number <= 17) || number == 21 || number == 22;
}

}  // namespace TORVA
