// What the clears, copies and resolves of one list share.

#pragma once

#include <cstdint>
#include <set>

#include "platform/ddi/handles.h"

namespace TORVA {

struct BlitState {
  // Both fast clears of unordered-access views are off unless these say otherwise.
  bool FastClearEnabled = false;
  bool FastClearDisabled = false;
  uint32_t Options = 0;

  uint32_t PostClearHint = 0;     // The auxiliary state in which the last clear left its surface.
  uint32_t FirstBindingSlot = 0;  // Of the driver's own draws.
  std::set<GpuAddress> HizSurfaces;        // Those that this list has cleared.
  uint64_t ExtensionValue = ~uint64_t{0};  // Set through the vendor extension.
};

}  // namespace TORVA
