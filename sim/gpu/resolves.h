// The simulated GPU's resolve programs, which combine the samples of each source texel into one
// value of a single-sampled target.

#pragma once

#include "sim/gpu/rectangle_unit.h"

namespace TORVA::sim {

void RunResolveSamples(const PixelWork& work);

}  // namespace TORVA::sim
