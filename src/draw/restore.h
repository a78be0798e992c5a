// The driver's own passes overwrite fixed-function state and only mark it in the restore mask. The
// next draw puts it back, by repeating the application's calls with their saved arguments.

#pragma once

#include "commandlist/command_list.h"

namespace TORVA {

// A call that fails reports so itself, and stays in the mask.
void RestoreApplicationState(CommandList& list);

}  // namespace TORVA
