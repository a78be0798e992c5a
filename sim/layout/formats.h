// What the layout library knows about its format codes.

#pragma once

#include <cstdint>

namespace TORVA::sim::layout {

struct Element {
  uint32_t Bytes = 0;  // 0 for a code that the library does not know.
  uint32_t BlockWidth = 1;
  uint32_t BlockHeight = 1;
  uint32_t HardwareFormat = ~0u;
  uint32_t ChromaPlanes = 0;
  uint32_t ChromaRowDivisor = 1;
};

const Element& ElementOf(uint32_t format);

bool IsPackedVideo(uint32_t format);

}  // namespace TORVA::sim::layout
