// The arguments of the clears and of DiscardResource.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/flags.h"
#include "platform/ddi/rect.h"

namespace TORVA {

enum class ClearFlags : uint32_t { Depth = 0x1, Stencil = 0x2 };
TORVA_FLAG_OPERATORS(ClearFlags);

struct DiscardRegion {
  uint32_t NumRects = 0;
  const Rect* Rects = nullptr;
  uint32_t FirstSubresource = 0;  // May be AllSubresources.
  uint32_t NumSubresources = 0;
};
static_assert(offsetof(DiscardRegion, FirstSubresource) == 16 && sizeof(DiscardRegion) == 24);

}  // namespace TORVA
