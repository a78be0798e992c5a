// The forms that a clear's value takes on its way to the hardware. All are pure functions.

#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "hw/surface_format.h"

namespace TORVA {

using FloatColor = std::array<float, 4>;
// Red, green, blue and alpha: integers for an integer format, and else the bits of floats.
using ColorWords = std::array<uint32_t, 4>;

// Signed values saturate at 32 bits. Unsigned ones keep their low 32 bits, but for infinity.
ColorWords ConvertClearValue(const FloatColor& color, hw::SurfaceFormat format);

using hw::RemapBlitSurfaceFormat;

// The value as the compute fast clear stores it, if that clear can express it.
std::optional<ColorWords> FastClearForm(const ColorWords& values, hw::SurfaceFormat format);

// Rounds to the nearest step within 0 to 1. A NaN gives 0.
uint32_t DepthToUnorm(float depth, uint32_t bits);

}  // namespace TORVA
