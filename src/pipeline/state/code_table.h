// Translation of the runtime's enumerations into the hardware's codes.

#pragma once

#include <cstddef>

#include "base/bits.h"

namespace TORVA {

// `codes` is indexed by the runtime's value. A value beyond it is not refused, and gets code 0.
template <class Code, size_t Count, class Value>
constexpr Code LookUpCode(const Code (&codes)[Count], Value value) {
  return ToUnderlying(value) < Count ? codes[ToUnderlying(value)] : Code{};
}

}  // namespace TORVA
