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
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, uint32_t* count, DeviceOption* list)>
    EnumerateOptions{0};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, uint64_t, uint32_t* count, DeviceOption* list)>
    EnumerateOptions_Type27{0};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, DeviceOption, uint32_t* count, uint32_t* versions)>
    QueryOptionSupport{1};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, DeviceOption, uint32_t version)> SetOptionValue{2};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, DeviceOption, const void* data, uint64_t size)>
    SetOptionData{3};
}  // namespace OptionDdi

namespace QueueDdi {
inline constexpr Slot<void(D3D12DDI_HCOMMANDQUEUE, uint32_t count, const D3D12DDI_HCOMMANDLIST*)>
    ExecuteCommandLists{0};
inline constexpr Slot<void(D3D12DDI_HCOMMANDQUEUE, D3D10DDI_HRESOURCE, uint32_t regionCount,
                           const TiledResourceCoordinate* regionStarts,
                           const TileRegionSize* regionSizes, D3D12DDI_HHEAP, uint32_t rangeCount,
                           const TileRangeKind* rangeKinds, const uint32_t* heapRangeStarts,
                           const uint32_t* rangeTileCounts, uint32_t flags)>
    UpdateTileMappings{3};
inline constexpr Slot<void(D3D12DDI_HCOMMANDQUEUE, D3D10DDI_HRESOURCE hDestination,
                           const TiledResourceCoordinate* destinationStart,
                           D3D10DDI_HRESOURCE hSource, const TiledResourceCoordinate* sourceStart,
                           const TileRegionSize* regionSize, uint32_t flags)>
    CopyTileMappings{4};
inline constexpr Slot<void(D3D12DDI_HCOMMANDQUEUE, FenceOperation* signal)> QueueSlot5{5};
inline constexpr Slot<void(D3D12DDI_HCOMMANDQUEUE, FenceOperation* wait)> QueueSlot6{6};
}  // namespace QueueDdi

namespace DxgiDdi {
inline constexpr Slot<HRESULT(GetGammaCapsArgs*)> GetGammaCaps{1};
inline constexpr Slot<HRESULT(SetDisplayModeArgs*)> SetDisplayMode{2};
inline constexpr Slot<HRESULT(CheckPresentDurationSupportArgs*)> CheckPresentDurationSupport{17};
}  // namespace DxgiDdi

namespace ExtensionDdi {
inline constexpr Slot<uint64_t(D3D12DDI_HDEVICE)> CalcPrivateExtensionObjectSize{0};
inline constexpr Slot<HRESULT(D3D12DDI_HDEVICE, const void* args, ExtensionObjectHandle)>
    CreateExtensionObject{1};
inline constexpr Slot<void(D3D12DDI_HDEVICE, ExtensionObjectHandle)> DestroyExtensionObject{2};
inline constexpr Slot<void(D3D12DDI_HDEVICE, uint64_t, uint32_t* count, uint64_t* modes)>
    EnumerateExtensionModes{3};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, const void* args, uint32_t)> ExtensionSlot4{4};
inline constexpr Slot<void(D3D12DDI_HCOMMANDLIST, const void* args)> ExtensionSlot5{5};
inline constexpr Slot<uint32_t(D3D12DDI_HDEVICE)> GetExtensionVersion{6};
}  // namespace ExtensionDdi

namespace TableType20Ddi {
inline constexpr Slot<void(void*)> Slot0{0};
inline constexpr Slot<void(void*)> Slot1{1};
}  // namespace TableType20Ddi

}  // namespace TORVA
