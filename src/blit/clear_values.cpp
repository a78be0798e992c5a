/*
 * Converts clear values between floats, channel words and the packed forms that a fast clear or a
 * depth buffer takes. The functions share no state, and each settles NaN and out-of-range input
 * before a cast that would be undefined for it.
 */
#include "blit/clear_values.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/bits.h"

namespace TORVA {
namespace {

uint32_t SignedWord(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 0x1p31f) return INT32_MAX;
  return static_cast<int32_t>(std::max(value, -0x1p31f));
}

// A NaN fails the comparison with 0 and gives 0, as negative values do. 5e9 wraps to 705032704.
uint32_t UnsignedWord(float value) {
  if (value == INFINITY) return UINT32_MAX;
  // Larger values are multiples of 2^32.
  return value > 0 && value < 0x1p63f ? Low32(static_cast<uint64_t>(value)) : 0;
}

uint32_t WordFor(float value, hw::SurfaceFormat format) {
  using enum hw::SurfaceFormat;
  switch (format) {
    case R32G32B32A32Sint:
    case R32G32B32Sint:
    case R16G16B16A16Sint:
    case R32G32Sint:
    case R8G8B8A8Sint:
    case R16G16Sint:
    case R32Sint:
    case R8G8Sint:
    case R16Sint:
    case R8Sint: return SignedWord(value);
    case R32G32B32A32Uint:
    case R32G32B32Uint:
    case R16G16B16A16Uint:
    case R32G32Uint:
    case R10G10B10A2Uint:
    case R8G8B8A8Uint:
    case R16G16Uint:
    case R32Uint:
    case R8G8Uint:
    case R16Uint:
    case R8Uint: return UnsignedWord(value);
    default: return std::bit_cast<uint32_t>(value);
  }
}

}  // namespace

ColorWords ConvertClearValue(const FloatColor& color, hw::SurfaceFormat format) {
  ColorWords words;
  std::ranges::transform(color, words.begin(), [&](float value) { return WordFor(value, format); });
  return words;
}

std::optional<ColorWords> FastClearForm(const ColorWords& values, hw::SurfaceFormat format) {
  constexpr uint32_t One = std::bit_cast<uint32_t>(1.0f);
  const bool hasWordChannels = format <= hw::SurfaceFormat::R32G32B32A32Snorm;
  // Zero words mean zero in integer and float channels alike. The bits of -0.0 are not zero words.
  if (hasWordChannels || values == ColorWords{}) return values;
  // White packs into the first word as four bytes of 0xFF, and the other words stay 0.
  if (format == hw::SurfaceFormat::R8G8B8A8Unorm && values == ColorWords{One, One, One, One})
    return ColorWords{UINT32_MAX};
  return std::nullopt;
}

uint32_t DepthToUnorm(float depth, uint32_t bits) {
  const uint32_t steps = (1u << bits) - 1;
  if (std::isnan(depth)) return 0;
  // At 16 bits, 0.5 gives 32767.5 + 0.5, so 32768.
  return static_cast<uint32_t>(double{std::clamp(depth, 0.0f, 1.0f)} * steps + 0.5);
}

}  // namespace TORVA
