// The conversion between the values that a shader sees and the bytes of a surface format.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "hw/surface_format.h"

namespace TORVA::sim {

// Red, green, blue and alpha: integers for an integer format, and else the bits of floats.
using Texel = std::array<uint32_t, 4>;

// Only the first Bytes() of its format count.
using PackedTexel = std::array<std::byte, 16>;

enum class Numeric { Unorm, Srgb, Snorm, Uint, Sint, Float };

struct TexelFormat {
  struct Channel {
    uint32_t FirstBit = 0;
    uint32_t Bits = 0;  // 0 for a channel that the format lacks.
  };

  // Null for a format whose texels the simulated GPU can neither read nor write.
  static const TexelFormat* Find(hw::SurfaceFormat format);

  // Integers keep their low bits. Everything else is clamped and rounded to the nearest.
  PackedTexel Pack(const Texel& texel) const;
  // A missing alpha reads as one, any other missing channel as zero.
  Texel Unpack(const PackedTexel& packed) const;

  bool IsInteger() const { return Kind == Numeric::Uint || Kind == Numeric::Sint; }

  hw::SurfaceFormat Code;
  Numeric Kind;
  uint32_t Bytes;
  std::array<Channel, 4> Channels;
};

// The colour channels of linear floats in the sRGB curve, as a shader writes an sRGB image's own
// codes through a view that lacks the conversion. Alpha stays.
Texel SrgbEncoded(const Texel& linear);

}  // namespace TORVA::sim
