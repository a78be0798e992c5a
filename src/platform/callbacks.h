// The tables of callbacks that the runtime hands to the driver with each device.

#pragma once

#include "base/result.h"
#include "platform/ddi/handles.h"
#include "platform/slot.h"

namespace TORVA {

namespace CoreCallback {
inline constexpr Slot<void(RuntimeHandle device, HRESULT)> SetError{0};
inline constexpr Slot<void(RuntimeHandle commandList, HRESULT)> SetCommandListError{1};
inline constexpr Slot<void(RuntimeHandle commandList, RuntimeHandle table)> SetCommandListDdiTable{
    2};
}  // namespace CoreCallback

using CoreLayerCallbacks = FunctionTable<18>;

}  // namespace TORVA
