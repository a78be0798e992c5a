// What the clears, copies and resolves of one list share.

#pragma once

#include <cstdint>
#include <set>

#include "base/flags.h"
#include "platform/ddi/handles.h"

namespace TORVA {

enum class BlitOptions : uint32_t { None = 0, FastClearWith3D = 0x1 };
TORVA_FLAG_OPERATORS(BlitOptions);

// Whether one clear colour could stand for all of the resource that was last cleared by value.
enum class PostClearHint : uint32_t { None = 0, OneClearColor = 9, NoClearColor = 10 };

struct BlitState {
  // Both fast clears of unordered-access views are off unless these say otherwise.
  bool FastClearEnabled = false;
  bool FastClearDisabled = false;
  BlitOptions Options = BlitOptions::None;

  TORVA::PostClearHint PostClearHint{};
  uint32_t FirstBindingSlot = 0;           // Of the driver's own draws.
  std::set<GpuAddress> HizSurfaces;        // Those that this list has cleared.
  uint64_t ExtensionValue = ~uint64_t{0};  // Set through the vendor extension.
};

}  // namespace TORVA
