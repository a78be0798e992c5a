// Copies into mapped GPU memory. That memory is write-combined, so it wants few, wide and aligned
// stores in ascending order, which the C library's memcpy does not promise.

#pragma once

#include <cstddef>

namespace TORVA {

// The two areas must not overlap.
void FastMemcpy(void* destination, const void* source, size_t size);

}  // namespace TORVA
