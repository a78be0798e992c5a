// The hardware's format codes, as surface states and vertex elements hold them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace TORVA::hw {

// Names the format codes and answers questions about them: the size of an element, whether taps
// may be skipped, and which integer format carries the same bits. The first two are lookups in
// tables indexed by the code itself, built at compile time from lists of codes. The third is a
// switch that pairs formats of equal channel widths. A new format therefore needs its enumerator,
// a look at both tables and, if its bits are to be copied unchanged, a case in the switch.
enum class SurfaceFormat : uint32_t {
  R32G32B32A32Float = 0x000,
  R32G32B32A32Sint = 0x001,
  R32G32B32A32Uint = 0x002,
  R32G32B32A32Unorm = 0x003,
  R32G32B32A32Snorm = 0x004,
  R32G32B32Float = 0x040,
  R32G32B32Sint = 0x041,
  R32G32B32Uint = 0x042,
  R16G16B16A16Unorm = 0x080,
  R16G16B16A16Snorm = 0x081,
  R16G16B16A16Sint = 0x082,
  R16G16B16A16Uint = 0x083,
  R16G16B16A16Float = 0x084,
  R32G32Float = 0x085,
  R32G32Sint = 0x086,
  R32G32Uint = 0x087,
  // This code and the next view the same 64-bit texel, one reading its depth and the other its
  // stencil.
  R32FloatX8X24Typeless = 0x088,
  X32TypelessG8X24Uint = 0x089,
  R32G32Unorm = 0x08B,
  R32G32Snorm = 0x08C,
  R16G16B16X16Float = 0x08F,
  B8G8R8A8Unorm = 0x0C0,
  B8G8R8A8UnormSrgb = 0x0C1,
  R10G10B10A2Unorm = 0x0C2,
  R10G10B10A2Uint = 0x0C4,
  R8G8B8A8Unorm = 0x0C7,
  R8G8B8A8UnormSrgb = 0x0C8,
  R8G8B8A8Snorm = 0x0C9,
  R8G8B8A8Sint = 0x0CA,
  R8G8B8A8Uint = 0x0CB,
  R16G16Unorm = 0x0CC,
  R16G16Snorm = 0x0CD,
  R16G16Sint = 0x0CE,
  R16G16Uint = 0x0CF,
  R16G16Float = 0x0D0,
  R11G11B10Float = 0x0D3,
  R10G10B10A2Extension = 0x0D5,
  R32Sint = 0x0D6,
  R32Uint = 0x0D7,
  R32Float = 0x0D8,
  // As above for a 32-bit texel: this code reads the 24 bits of depth and the next one the 8 bits
  // of stencil.
  R24UnormX8Typeless = 0x0D9,
  X24TypelessG8Uint = 0x0DA,
  B8G8R8X8Unorm = 0x0E9,
  B8G8R8X8UnormSrgb = 0x0EA,
  R9G9B9E5SharedExp = 0x0ED,
  R32Unorm = 0x0F1,
  R32Snorm = 0x0F2,
  B5G6R5Unorm = 0x100,
  B5G5R5A1Unorm = 0x102,
  B4G4R4A4Unorm = 0x104,
  R8G8Unorm = 0x106,
  R8G8Snorm = 0x107,
  R8G8Sint = 0x108,
  R8G8Uint = 0x109,
  R16Unorm = 0x10A,
  R16Snorm = 0x10B,
  R16Sint = 0x10C,
  R16Uint = 0x10D,
  R16Float = 0x10E,
  R8Unorm = 0x140,
  R8Snorm = 0x141,
  R8Sint = 0x142,
  R8Uint = 0x143,
  A8Unorm = 0x144,
  PlanarYuv = 0x182,
  R8G8B8G8Unorm = 0x183,
  Bc1Unorm = 0x186,
  Bc2Unorm = 0x187,
  Bc3Unorm = 0x188,
  Bc4Unorm = 0x189,
  Bc5Unorm = 0x18A,
  Bc1UnormSrgb = 0x18B,
  Bc2UnormSrgb = 0x18C,
  Bc3UnormSrgb = 0x18D,
  G8R8G8B8Unorm = 0x18F,
  Bc4Snorm = 0x199,
  Bc5Snorm = 0x19A,
  Bc6hSf16 = 0x1A1,
  Bc7Unorm = 0x1A2,
  Bc7UnormSrgb = 0x1A3,
  Bc6hUf16 = 0x1A4,
  Raw = 0x1FF,
};

// One past Raw, the highest code, so that every enumerator indexes the tables below.
constexpr uint32_t SurfaceFormatCount = 0x200;

// Codes from First to Last, inclusive.
struct FormatRange {
  uint32_t First;
  uint32_t Last;
};

// Both ends of a range count, so a single code is written with First equal to Last. An empty list
// gives false.
constexpr bool IsAmong(SurfaceFormat format, std::span<const FormatRange> ranges) {
  return std::ranges::any_of(ranges, [code = static_cast<uint32_t>(format)](FormatRange range) {
    return code >= range.First && code <= range.Last;
  });
}

namespace detail {

// For block-compressed formats the element is a block of 4 by 4 texels, not a texel: Bc1Unorm has
// 64 bits and Bc7Unorm 128. The table is a constant, so a range that ran past its end would fail
// to compile instead of corrupting memory.
inline constexpr auto ElementBits = [] {
  std::array<uint16_t, SurfaceFormatCount> table;
  // Codes in none of the ranges keep this 1, so a caller that scales or divides by the size never
  // meets a zero.
  table.fill(1);
  const auto set = [&](uint16_t bits, std::initializer_list<FormatRange> ranges) {
    // Last is inclusive while std::fill stops before its end, hence the + 1. A later call would
    // overwrite an earlier one where ranges overlap; at present none do.
    for (const FormatRange& range : ranges)
      std::fill(table.begin() + range.First, table.begin() + range.Last + 1, bits);
  };
  set(128, {{0x000, 0x008},
            {0x187, 0x188},
            {0x18A, 0x18A},
            {0x18C, 0x18D},
            {0x192, 0x192},
            {0x19A, 0x19A},
            {0x1A1, 0x1A4}});
  set(96, {{0x040, 0x046}});
  set(64, {{0x080, 0x097},
           {0x180, 0x180},
           {0x186, 0x186},
           {0x189, 0x189},
           {0x18B, 0x18B},
           {0x191, 0x191},
           {0x199, 0x199}});
  set(32, {{0x0C0, 0x0C5},
           {0x0C7, 0x0D3},
           {0x0D6, 0x0DA},
           {0x0DF, 0x0E5},
           {0x0E9, 0x0EE},
           {0x0F0, 0x0F9}});
  set(16, {{0x100, 0x10E}, {0x111, 0x11F}, {0x182, 0x183}, {0x18F, 0x190}});
  set(8, {{0x140, 0x14C}, {0x1FF, 0x1FF}});
  set(24, {{0x193, 0x196}});
  set(48, {{0x19B, 0x19F}});
  set(192, {{0x198, 0x198}});
  set(2, {{0x184, 0x184}});
  set(256, {{0x197, 0x197}});
  return table;
}();

// Most of these codes are of formats that the runtime does not have.
inline constexpr auto TapDiscardFormats = [] {
  constexpr uint16_t codes[] = {
      0x000, 0x001, 0x002, 0x003, 0x004, 0x005, 0x006, 0x007, 0x008, 0x010, 0x015, 0x020,
      0x080, 0x081, 0x082, 0x083, 0x084, 0x08A, 0x090, 0x093, 0x094, 0x0C0, 0x0C1, 0x0C2,
      0x0C3, 0x0C4, 0x0C5, 0x0C6, 0x0C7, 0x0C8, 0x0C9, 0x0CA, 0x0CB, 0x0D1, 0x0D2, 0x0D5,
      0x0DE, 0x0DF, 0x0E2, 0x0E5, 0x0F0, 0x0F4, 0x0F5, 0x0FA, 0x0FD, 0x0FE, 0x0FF, 0x102,
      0x103, 0x104, 0x105, 0x10F, 0x110, 0x113, 0x114, 0x117, 0x118, 0x122, 0x123, 0x124,
      0x125, 0x126, 0x127, 0x144, 0x147, 0x148, 0x14E, 0x14F, 0x197, 0x1B3, 0x1B4, 0x1B5,
      0x1B6, 0x1B7, 0x1B8, 0x1B9, 0x1BA, 0x1BB, 0x1BC, 0x1BD};
  std::array<bool, SurfaceFormatCount> supported{};
  // Turns the list into one flag for each code, so that a query is a single lookup. Codes not
  // listed stay false.
  for (const uint16_t code : codes) {
    supported[code] = true;
  }
  return supported;
}();

}  // namespace detail

// The size by which a fast clear scales its rectangle. It is 1 for a code that has none.
constexpr uint32_t BitsPerElement(SurfaceFormat format) {
  // The remainder keeps the index inside the table, so a value of 0x200 or more reads the entry of
  // its low nine bits.
  return detail::ElementBits[static_cast<uint32_t>(format) % SurfaceFormatCount];
}

// Whether the sampler may skip taps of negligible weight in a surface of this format.
constexpr bool SurfaceFormatSupportsTapDiscard(SurfaceFormat format) {
  const auto code = static_cast<uint32_t>(format);
  // The bound is tested first, so a code outside the table gives false and is never used as an
  // index.
  return code < SurfaceFormatCount && detail::TapDiscardFormats[code];
}

// The integer format through which a clear or copy writes the channels' bits as they are. Every
// other code is its own.
constexpr SurfaceFormat RemapBlitSurfaceFormat(SurfaceFormat format) {
  using enum SurfaceFormat;
  // Each replacement has the same element size as its source, so BitsPerElement agrees for both.
  // The Uint results map to themselves, and a second call changes nothing. Signed integer, sRGB,
  // packed, BGRA and block-compressed formats fall through to the default, as do the three-channel
  // ones.
  switch (format) {
    case R32G32B32A32Float:
    case R32G32B32A32Unorm:
    case R32G32B32A32Snorm: return R32G32B32A32Uint;
    case R16G16B16A16Unorm:
    case R16G16B16A16Snorm:
    case R16G16B16A16Float: return R16G16B16A16Uint;
    case R32G32Float:
    case R32G32Unorm:
    case R32G32Snorm: return R32G32Uint;
    case R8G8B8A8Unorm:
    case R8G8B8A8Snorm: return R8G8B8A8Uint;
    case R16G16Unorm:
    case R16G16Snorm:
    case R16G16Float: return R16G16Uint;
    case R32Float:
    case R32Unorm:
    case R32Snorm: return R32Uint;
    case R8G8Unorm:
    case R8G8Snorm: return R8G8Uint;
    case R16Unorm:
    case R16Snorm:
    case R16Float: return R16Uint;
    case R8Unorm:
    case R8Snorm:
    // Only the byte matters here, so the alpha-only format shares the single-channel one. A caller
    // has to put the alpha value in the first channel.
    case A8Unorm: return R8Uint;
    default: return format;
  }
}

}  // namespace TORVA::hw
