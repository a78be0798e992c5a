// The simulated GPU's sampler-feedback transcodes. A map keeps, in the bytes of its auxiliary
// surface, half a byte for each mip region of a min-mip map (the lowest level that was sampled, or
// 15 for none) and one bit for each region of each level of a region-used map (clear where the
// region was used). So bytes of all ones say that nothing was sampled.

#pragma once

#include "sim/gpu/rectangle_unit.h"

namespace TORVA::sim {

void RunDecodeFeedback(const PixelWork& work);
void RunEncodeFeedback(const PixelWork& work);

}  // namespace TORVA::sim
