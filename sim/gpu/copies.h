// The simulated GPU's copy programs. They move bits unchanged, and so fault where a real one would
// not: between different formats, and where it would read zeros outside its source.

#pragma once

#include "sim/gpu/rectangle_unit.h"

namespace TORVA::sim {

void RunCopyTexels(const PixelWork& work);

}  // namespace TORVA::sim
