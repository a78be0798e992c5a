// The list's choice among the views of a pipeline state that renders several.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"

namespace TORVA {

// Draws that replay their views read the mask themselves. Where the hardware replicates the
// primitives instead, it is told at once.
void SetViewInstanceMask(CommandList& list, uint32_t mask);

}  // namespace TORVA
