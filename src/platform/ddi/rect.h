// A rectangle of pixels, as scissors, clears and resolves take it.

#pragma once

#include <cstdint>

namespace TORVA {

// The right and the bottom edge lie outside.
struct Rect {
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;

  bool operator==(const Rect&) const = default;
};
static_assert(sizeof(Rect) == 16);

}  // namespace TORVA
