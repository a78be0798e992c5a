/*
 * Translates texels to and from packed bytes with a table of formats, built at compile time, that
 * gives each channel's place and numeric kind. Pack and Unpack walk the four channels, skip those
 * without bits, and hand the rest to EncodeChannel or DecodeChannel. These work on one 32-bit
 * word, which holds a float's bits unless the format is an integer one. Floats narrower than 32
 * bits go through SmallFloat, and sRGB channels through the curve and then the same rounding as
 * Unorm.
 */
#include "sim/gpu/texel.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/bits.h"
#include "hw/field.h"

namespace TORVA::sim {
namespace {

constexpr size_t AlphaChannel = 3;

// Channels of one size, from red on.
constexpr TexelFormat Uniform(hw::SurfaceFormat code, Numeric kind, uint32_t count, uint32_t bits) {
  // Four channels of 16 bits make 8 bytes and start at bits 0, 16, 32 and 48. Channels past the
  // count keep zero bits and so count as lacking.
  TexelFormat format{code, kind, count * bits / 8, {}};
  for (uint32_t i = 0; i < count; ++i) format.Channels[i] = {i * bits, bits};
  return format;
}

constexpr auto TexelFormats = [] {
  using enum hw::SurfaceFormat;
  using enum Numeric;
  using Channels = std::array<TexelFormat::Channel, 4>;
  // Entries stand in the order red, green, blue, alpha, whatever the order in memory: here blue
  // has the lowest bits and red starts at bit 16.
  constexpr Channels Bgra8{{{16, 8}, {8, 8}, {0, 8}, {24, 8}}};
  // The fourth channel has no bits, so Pack leaves the top byte zero and Unpack gives alpha one.
  constexpr Channels Bgrx8{{{16, 8}, {8, 8}, {0, 8}}};
  constexpr Channels Rgb10A2{{{0, 10}, {10, 10}, {20, 10}, {30, 2}}};
  // A new entry must fit in 16 bytes, and each of its channels within one dword.
  return std::to_array<TexelFormat>({
      Uniform(R32G32B32A32Float, Float, 4, 32),
      Uniform(R32G32B32A32Sint, Sint, 4, 32),
      Uniform(R32G32B32A32Uint, Uint, 4, 32),
      Uniform(R32G32B32Float, Float, 3, 32),
      Uniform(R32G32B32Sint, Sint, 3, 32),
      Uniform(R32G32B32Uint, Uint, 3, 32),
      Uniform(R16G16B16A16Unorm, Unorm, 4, 16),
      Uniform(R16G16B16A16Snorm, Snorm, 4, 16),
      Uniform(R16G16B16A16Sint, Sint, 4, 16),
      Uniform(R16G16B16A16Uint, Uint, 4, 16),
      Uniform(R16G16B16A16Float, Float, 4, 16),
      Uniform(R32G32Float, Float, 2, 32),
      Uniform(R32G32Sint, Sint, 2, 32),
      Uniform(R32G32Uint, Uint, 2, 32),
      Uniform(R8G8B8A8Unorm, Unorm, 4, 8),
      Uniform(R8G8B8A8UnormSrgb, Srgb, 4, 8),
      Uniform(R8G8B8A8Snorm, Snorm, 4, 8),
      Uniform(R8G8B8A8Sint, Sint, 4, 8),
      Uniform(R8G8B8A8Uint, Uint, 4, 8),
      Uniform(R16G16Unorm, Unorm, 2, 16),
      Uniform(R16G16Snorm, Snorm, 2, 16),
      Uniform(R16G16Sint, Sint, 2, 16),
      Uniform(R16G16Uint, Uint, 2, 16),
      Uniform(R16G16Float, Float, 2, 16),
      Uniform(R32Sint, Sint, 1, 32),
      Uniform(R32Uint, Uint, 1, 32),
      Uniform(R32Float, Float, 1, 32),
      Uniform(R8G8Unorm, Unorm, 2, 8),
      Uniform(R8G8Snorm, Snorm, 2, 8),
      Uniform(R8G8Sint, Sint, 2, 8),
      Uniform(R8G8Uint, Uint, 2, 8),
      Uniform(R16Unorm, Unorm, 1, 16),
      Uniform(R16Snorm, Snorm, 1, 16),
      Uniform(R16Sint, Sint, 1, 16),
      Uniform(R16Uint, Uint, 1, 16),
      Uniform(R16Float, Float, 1, 16),
      Uniform(R8Unorm, Unorm, 1, 8),
      Uniform(R8Snorm, Snorm, 1, 8),
      Uniform(R8Sint, Sint, 1, 8),
      Uniform(R8Uint, Uint, 1, 8),
      {B8G8R8A8Unorm, Unorm, 4, Bgra8},
      {B8G8R8A8UnormSrgb, Srgb, 4, Bgra8},
      {B8G8R8X8Unorm, Unorm, 4, Bgrx8},
      {B8G8R8X8UnormSrgb, Srgb, 4, Bgrx8},
      {R10G10B10A2Unorm, Unorm, 4, Rgb10A2},
      {R10G10B10A2Uint, Uint, 4, Rgb10A2},
      {R11G11B10Float, Float, 4, {{{0, 11}, {11, 11}, {22, 10}}}},
      {R24UnormX8Typeless, Unorm, 4, {{{0, 24}}}},
      {B5G6R5Unorm, Unorm, 2, {{{11, 5}, {5, 6}, {0, 5}}}},
      {B5G5R5A1Unorm, Unorm, 2, {{{10, 5}, {5, 5}, {0, 5}, {15, 1}}}},
      {B4G4R4A4Unorm, Unorm, 2, {{{8, 4}, {4, 4}, {0, 4}, {12, 4}}}},
      {A8Unorm, Unorm, 1, {{{}, {}, {}, {0, 8}}}},
  });
}();

// The count must be at least 1, which is why Pack and Unpack skip lacking channels first. A count
// of 10 gives 0x3FF.
uint32_t LowBits(uint32_t count) { return Low32(hw::BitRange(count - 1, 0)); }

// Moves the sign bit to the top and lets the arithmetic shift copy it down: 0xFF in 8 bits becomes
// -1. Zero bits would shift by 32, which is undefined.
int32_t SignExtended(uint32_t value, uint32_t bits) {
  return static_cast<int32_t>(value << (32 - bits)) >> (32 - bits);
}

// Floats of 16, 11 and 10 bits. All have five bits of exponent, and only the first has a sign.
class SmallFloat {
 public:
  // The mantissa has 10, 6 or 5 bits for a size of 16, 11 or 10.
  explicit SmallFloat(uint32_t bits)
      : m_signBit(bits == 16 ? 1u << 15 : 0), m_mantissaBits(bits == 16 ? 10 : bits - 5) {}

  uint32_t Encode(float value) const {
    // Tested before the sign, so a negative NaN stays a NaN even in a format without a sign.
    if (std::isnan(value)) return Infinity() | 1u << (m_mantissaBits - 1);
    // Without a sign bit, negative values become zero, negative infinity included.
    if (std::signbit(value)) return m_signBit ? m_signBit | Encode(-value) : 0;
    if (std::isinf(value)) return Infinity();
    // Zero has no usable logarithm. Smaller values are held at the lowest exponent, so they lack
    // the leading one and come out as denormals.
    const int exponent = value == 0 ? MinExponent : std::max(std::ilogb(value), MinExponent);
    // The leading one, and a carry out of the mantissa, each add to the exponent's field.
    const auto mantissa = std::lrint(std::ldexp(value, m_mantissaBits - exponent));
    // For 1.5 in 16 bits the mantissa is 1536 and the exponent adds 14 << 10, which gives 0x3E00.
    // Values too large are capped at infinity: 65520 rounds up to exactly that code.
    return std::min<uint32_t>(((exponent - MinExponent) << m_mantissaBits) + mantissa, Infinity());
  }

  float Decode(uint32_t code) const {
    if (code & m_signBit) return -Decode(code & ~m_signBit);
    if (code >= Infinity()) return code == Infinity() ? INFINITY : NAN;
    // Exponent fields 0 and 1 share one scale, hence the maximum. The subtraction below leaves the
    // leading one in place: 0x3E00 has 14 steps, leaves 1536, and scales back to 1.5.
    const int steps = std::max<int>(code >> m_mantissaBits, 1) - 1;
    return std::ldexp(static_cast<float>(code - (steps << m_mantissaBits)),
                      steps + MinExponent - m_mantissaBits);
  }

 private:
  static constexpr int MinExponent = -14;

  uint32_t Infinity() const { return 31u << m_mantissaBits; }

  uint32_t m_signBit;
  int m_mantissaBits;
};

// Negative input takes the linear branch, so the power never sees a negative base. A NaN passes
// through, and Quantized turns it into 0.
double SrgbFromLinear(double x) {
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

double LinearFromSrgb(double x) {
  return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

uint32_t Quantized(double value, double lowest, uint32_t steps) {
  return std::isnan(value) ? 0 : Low32(std::llround(std::clamp(value, lowest, 1.0) * steps));
}

uint32_t EncodeChannel(Numeric kind, uint32_t bits, uint32_t word) {
  const float value = std::bit_cast<float>(word);
  switch (kind) {
    case Numeric::Unorm: return Quantized(value, 0, LowBits(bits));
    case Numeric::Srgb: return Quantized(SrgbFromLinear(value), 0, LowBits(bits));
    // One bit goes to the sign, so 8 bits have 127 steps each way and -1 encodes as 0x81, not
    // 0x80.
    case Numeric::Snorm: return Quantized(value, -1, LowBits(bits - 1));
    case Numeric::Float: return bits == 32 ? word : SmallFloat(bits).Encode(value);
    default: return word;
  }
}

uint32_t DecodeChannel(Numeric kind, uint32_t bits, uint32_t code) {
  const auto word = [](double value) { return std::bit_cast<uint32_t>(static_cast<float>(value)); };
  const double steps = LowBits(kind == Numeric::Snorm ? bits - 1 : bits);
  switch (kind) {
    case Numeric::Unorm: return word(code / steps);
    case Numeric::Srgb: return word(LinearFromSrgb(code / steps));
    // The lowest code would fall below the range: 0x80 is -128 / 127, so it is raised to -1 and
    // reads the same as 0x81.
    case Numeric::Snorm: return word(std::max(SignExtended(code, bits) / steps, -1.0));
    case Numeric::Float: return bits == 32 ? code : word(SmallFloat(bits).Decode(code));
    case Numeric::Sint: return SignExtended(code, bits);
    default: return code;
  }
}

// Alpha is linear in every format.
Numeric KindOfChannel(Numeric kind, size_t channel) {
  return kind == Numeric::Srgb && channel == AlphaChannel ? Numeric::Unorm : kind;
}

}  // namespace

// The result points into the static table, so it stays valid and nobody frees it.
const TexelFormat* TexelFormat::Find(hw::SurfaceFormat format) {
  const auto found = std::ranges::find(TexelFormats, format, &TexelFormat::Code);
  return found != TexelFormats.end() ? &*found : nullptr;
}

// No channel straddles two dwords.
PackedTexel TexelFormat::Pack(const Texel& texel) const {
  std::array<uint32_t, 4> dwords{};
  for (size_t i = 0; i < Channels.size(); ++i) {
    const auto [firstBit, bits] = Channels[i];
    if (bits == 0) continue;
    // Without the mask, the high bits of a negative code or an oversized integer would spill into
    // neighbouring channels.
    const uint32_t code = EncodeChannel(KindOfChannel(Kind, i), bits, texel[i]) & LowBits(bits);
    // A channel at bit 48 lands in dword 1, shifted by 16.
    dwords[firstBit / 32] |= code << firstBit % 32;
  }
  return std::bit_cast<PackedTexel>(dwords);
}

Texel TexelFormat::Unpack(const PackedTexel& packed) const {
  const auto dwords = std::bit_cast<std::array<uint32_t, 4>>(packed);
  Texel texel{0, 0, 0, IsInteger() ? 1 : std::bit_cast<uint32_t>(1.0f)};
  for (size_t i = 0; i < Channels.size(); ++i) {
    const auto [firstBit, bits] = Channels[i];
    if (bits == 0) continue;
    // Green of B5G6R5 is shifted down by 5 and masked with 0x3F.
    const uint32_t code = dwords[firstBit / 32] >> firstBit % 32 & LowBits(bits);
    texel[i] = DecodeChannel(KindOfChannel(Kind, i), bits, code);
  }
  return texel;
}

Texel SrgbEncoded(const Texel& linear) {
  Texel encoded = linear;
  for (size_t i = 0; i < AlphaChannel; ++i) {
    // The input must hold float bits. Nothing is clamped or rounded to steps here: 0.5 becomes
    // about 0.735.
    const double value = SrgbFromLinear(std::bit_cast<float>(linear[i]));
    encoded[i] = std::bit_cast<uint32_t>(static_cast<float>(value));
  }
  return encoded;
}

}  // namespace TORVA::sim
