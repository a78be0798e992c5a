// The DDIs of the tables that are the same in every interface version. The conventions are those of
// device_ddis.h.

#pragma once

#include <cstdint>

#include "base/result.h"
#include "platform/ddi/command_queue.h"
#include "platform/ddi/dxgi.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/tiles.h"
#include "platform/slot.h"

namespace TORVA {

// Ties positions in the smaller DDI tables to the function signatures found there. Each Slot
// constant carries its signature as a type and its position as a value, so code that fills or
// calls a table can use the constant in place of a bare index and a cast. A position is only
// meaningful in the table its namespace is for, since the numbering restarts in each. Entries are
// stored untyped, so a wrong signature or position here would still compile and would break the
// call at run time.
enum class DeviceOption : uint32_t {
  Video = 2,
  ExtensionTable = 3,
  ShaderCaching = 4,
  ProtectedResources = 5,
  Scheduling = 6,
  ShaderCacheCallbacks = 10,
  ContextData = 16,
};

// The two queries answer a count when their list is null.
namespace OptionDdi {
inline constexpr auto EnumerateOptions =
    Slot<HRESULT(D3D12DDI_HDEVICE, uint32_t* count, DeviceOption* list)>{0};
// This form shares position 0 with the one above but has an extra 64-bit argument before the
// count. The two therefore belong to different tables, and the table type must decide which is
// used.
inline constexpr auto EnumerateOptions_Type27 =
    Slot<HRESULT(D3D12DDI_HDEVICE, uint64_t, uint32_t* count, DeviceOption* list)>{0};
inline constexpr auto QueryOptionSupport =
    Slot<HRESULT(D3D12DDI_HDEVICE, DeviceOption, uint32_t* count, uint32_t* versions)>{1};
inline constexpr auto SetOptionValue =
    Slot<HRESULT(D3D12DDI_HDEVICE, DeviceOption, uint32_t version)>{2};
// The data is untyped, so its meaning depends on the option and its extent on the size passed with
// it.
inline constexpr auto SetOptionData =
    Slot<HRESULT(D3D12DDI_HDEVICE, DeviceOption, const void* data, uint64_t size)>{3};
}  // namespace OptionDdi

namespace QueueDdi {
inline constexpr auto ExecuteCommandLists =
    Slot<void(D3D12DDI_HCOMMANDQUEUE, uint32_t count, const D3D12DDI_HCOMMANDLIST*)>{0};
// The region arrays run in parallel over regionCount, and the range arrays over rangeCount. The
// counts are independent: two regions of 8 tiles can be served by one range of 16. Heap starts
// count tiles, so a start of 3 is byte 196608.
inline constexpr auto UpdateTileMappings =
    Slot<void(D3D12DDI_HCOMMANDQUEUE, D3D10DDI_HRESOURCE, uint32_t regionCount,
              const TiledResourceCoordinate* regionStarts, const TileRegionSize* regionSizes,
              D3D12DDI_HHEAP, uint32_t rangeCount, const TileRangeKind* rangeKinds,
              const uint32_t* heapRangeStarts, const uint32_t* rangeTileCounts, uint32_t flags)>{3};
// One region size serves both sides, and the destination comes before the source.
inline constexpr auto CopyTileMappings =
    Slot<void(D3D12DDI_HCOMMANDQUEUE, D3D10DDI_HRESOURCE hDestination,
              const TiledResourceCoordinate* destinationStart, D3D10DDI_HRESOURCE hSource,
              const TiledResourceCoordinate* sourceStart, const TileRegionSize* regionSize,
              uint32_t flags)>{4};
inline constexpr auto QueueSlot5 = Slot<void(D3D12DDI_HCOMMANDQUEUE, FenceOperation* signal)>{5};
// Its signature is the same type as that of position 5, so the compiler cannot catch a swap of the
// two.
inline constexpr auto QueueSlot6 = Slot<void(D3D12DDI_HCOMMANDQUEUE, FenceOperation* wait)>{6};
}  // namespace QueueDdi

namespace DxgiDdi {
inline constexpr auto GetGammaCaps = Slot<HRESULT(GetGammaCapsArgs*)>{1};
inline constexpr auto SetDisplayMode = Slot<HRESULT(SetDisplayModeArgs*)>{2};
inline constexpr auto CheckPresentDurationSupport =
    Slot<HRESULT(CheckPresentDurationSupportArgs*)>{17};
}  // namespace DxgiDdi

namespace ExtensionDdi {
// Comes before creation: the runtime reserves this many bytes for the driver's object, then passes
// the handle to the create call.
inline constexpr auto CalcPrivateExtensionObjectSize = Slot<uint64_t(D3D12DDI_HDEVICE)>{0};
inline constexpr auto CreateExtensionObject =
    Slot<HRESULT(D3D12DDI_HDEVICE, const void* args, ExtensionObjectHandle)>{1};
inline constexpr auto DestroyExtensionObject =
    Slot<void(D3D12DDI_HDEVICE, ExtensionObjectHandle)>{2};
// Returns nothing, so the count and the list are the only answer.
inline constexpr auto EnumerateExtensionModes =
    Slot<void(D3D12DDI_HDEVICE, uint64_t, uint32_t* count, uint64_t* modes)>{3};
// This slot and the next take a command list, unlike the rest of the table, which takes the
// device.
inline constexpr auto ExtensionSlot4 =
    Slot<void(D3D12DDI_HCOMMANDLIST, const void* args, uint32_t)>{4};
inline constexpr auto ExtensionSlot5 = Slot<void(D3D12DDI_HCOMMANDLIST, const void* args)>{5};
inline constexpr auto GetExtensionVersion = Slot<uint32_t(D3D12DDI_HDEVICE)>{6};
}  // namespace ExtensionDdi

namespace TableType20Ddi {
inline constexpr auto Slot0 = Slot<void(void*)>{0};
inline constexpr auto Slot1 = Slot<void(void*)>{1};
}  // namespace TableType20Ddi

}  // namespace TORVA
