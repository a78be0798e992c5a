// A 128-bit identifier, in the layout in which it crosses the DDI.

#pragma once

#include <array>
#include <cstdint>

namespace TORVA {

struct Guid {
  uint32_t Low;
  uint16_t Middle;
  uint16_t High;
  std::array<uint8_t, 8> Tail;

  constexpr bool operator==(const Guid&) const = default;
};
static_assert(sizeof(Guid) == 16);

}  // namespace TORVA
