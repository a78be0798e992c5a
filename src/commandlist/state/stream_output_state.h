// The stream-output buffers that are bound. Every draw sends them again.

#pragma once

#include <array>
#include <cstdint>

#include "hw/stage_commands.h"

namespace TORVA {

struct StreamOutputState {
  uint32_t EnabledSlots = 0;  // A bit for each.
  std::array<hw::SoBuffer, hw::SoBufferCount> Buffers;
};

}  // namespace TORVA
