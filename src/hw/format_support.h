// What the GPU can do with each format, in the flags that the runtime is told.

#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "hw/raster_commands.h"
#include "platform/ddi/format.h"

namespace TORVA {

// Tells what each format can do and whether it can hold a given number of samples.
// GetFormatSupport names formats one by one, and a value that is not named gets NotSupported.
// GetSampleCountSupport asks CanBeMultisampled, which works on ranges of enumerator values
// instead. Nothing ties the list to the ranges: R32G32B32A32Typeless passes the range test yet has
// no flags, so a change to one needs a look at the other.
constexpr FormatSupport GetFormatSupport(Format format) {
  using enum FormatSupport;
  constexpr FormatSupport Target = RenderTarget | Multisample | MultisampleLoad | Tiled;
  // Holds the four flags of Target and two more, so R8Unorm, with its two UAV flags, ends up with
  // eight.
  constexpr FormatSupport Color = Target | Sample | Blend;

  switch (format) {
    case Format::R32G32B32A32Float:
    case Format::R16G16B16A16Float:
    case Format::R16G16B16A16Unorm:
    case Format::R32G32Float:
    case Format::R8G8B8A8Unorm:
    case Format::R16G16Float:
    case Format::R16G16Unorm:
    case Format::R32Float:
    case Format::R8G8Unorm:
    case Format::R16Float:
    case Format::R16Unorm:
    case Format::R8Unorm:
    case Format::A8Unorm:
    case Format::B8G8R8A8Unorm: return Color | UavWrite | UavRead;
    case Format::R32G32B32A32Uint:
    case Format::R32G32B32A32Sint:
    case Format::R16G16B16A16Uint:
    case Format::R16G16B16A16Sint:
    case Format::R32G32Uint:
    case Format::R32G32Sint:
    case Format::R8G8B8A8Uint:
    case Format::R8G8B8A8Sint:
    case Format::R16G16Uint:
    case Format::R16G16Sint:
    case Format::R32Uint:
    case Format::R32Sint:
    case Format::R8G8Uint:
    case Format::R8G8Sint:
    case Format::R16Uint:
    case Format::R16Sint:
    case Format::R8Uint:
    case Format::R8Sint: return Target | UavWrite | UavRead;
    case Format::R16G16B16A16Snorm:
    case Format::R8G8B8A8Snorm:
    case Format::R16G16Snorm:
    case Format::R8G8Snorm:
    case Format::R16Snorm:
    // Signed normalized formats can be sampled but not blended, so they add Sample to Target and
    // cannot use Color.
    case Format::R8Snorm: return Target | Sample | UavWrite | UavRead;
    case Format::R10G10B10A2Unorm:
    case Format::R11G11B10Float:
    case Format::R8G8B8A8UnormSrgb:
    case Format::B8G8R8X8Unorm:
    case Format::B8G8R8A8UnormSrgb:
    case Format::B8G8R8X8UnormSrgb:
    case Format::R10G10B10A2Extension: return Color;
    case Format::R10G10B10A2Uint: return Target;
    case Format::B5G6R5Unorm:
    case Format::B5G5R5A1Unorm:
    case Format::B4G4R4A4Unorm: return Color | Buffer;
    case Format::D32Float:
    case Format::D16Unorm: return Multisample | Tiled;
    case Format::D32FloatS8X24Uint:
    case Format::D24UnormS8Uint: return Multisample;
    case Format::R32FloatX8X24Typeless:
    case Format::R24UnormX8Typeless:
    case Format::R9G9B9E5SharedExp:
    case Format::Bc1Unorm:
    case Format::Bc1UnormSrgb:
    case Format::Bc2Unorm:
    case Format::Bc2UnormSrgb:
    case Format::Bc3Unorm:
    case Format::Bc3UnormSrgb:
    case Format::Bc4Unorm:
    case Format::Bc4Snorm:
    case Format::Bc5Unorm:
    case Format::Bc5Snorm:
    case Format::R10G10B10XrBiasA2Unorm:
    case Format::B8G8R8A8Typeless:
    case Format::Bc7Unorm:
    case Format::Bc7UnormSrgb: return Sample | Tiled;
    case Format::B8G8R8X8Typeless: return Sample | RenderTarget | Blend | Tiled;
    case Format::R32G32B32Float:
    case Format::R8G8B8G8Unorm:
    case Format::G8R8G8B8Unorm: return Sample;
    case Format::Ayuv:
    case Format::Nv12: return Sample | RenderTarget | Blend | UavWrite | Overlay;
    case Format::Y410:
    case Format::Y416:
    case Format::Yuy2:
    case Format::Y210:
    case Format::Y216: return Sample | UavWrite | Overlay;
    case Format::P010: return Sample | RenderTarget | Blend | Overlay;
    // Also catches numbers that are no enumerator. A new format lands here, without a compiler
    // warning, until it is listed.
    default: return NotSupported;
  }
}

constexpr bool CanBeMultisampled(Format format) {
  using enum Format;
  // Both ends of a run belong to it, and membership follows the numeric order of Format: an
  // enumerator inserted inside a run counts as multisampled without an edit here. A lone format is
  // a run with equal ends.
  constexpr std::pair<Format, Format> Runs[] = {{R32G32B32A32Typeless, R32G32B32A32Sint},
                                                {R16G16B16A16Typeless, D32FloatS8X24Uint},
                                                {R10G10B10A2Typeless, D24UnormS8Uint},
                                                {R8G8Typeless, A8Unorm},
                                                {B5G6R5Unorm, B8G8R8X8Unorm},
                                                {B8G8R8A8Typeless, B8G8R8X8UnormSrgb},
                                                {B4G4R4A4Unorm, B4G4R4A4Unorm}};
  return std::ranges::any_of(Runs,
                             [&](auto run) { return format >= run.first && format <= run.second; });
}

// The number of quality levels. 0 when the format cannot have that many samples.
constexpr uint32_t GetSampleCountSupport(Format format, uint32_t sampleCount) {
  // The power-of-two test turns away 0 as well as counts such as 3 and 6.
  if (sampleCount > hw::MaxSampleCount || !std::has_single_bit(sampleCount)) return 0;
  // The whole `||` is the condition of `?:`, so one sample is accepted for every format, even an
  // unknown one, while 2 or more need a run.
  return sampleCount == 1 || CanBeMultisampled(format) ? 1 : 0;
}

}  // namespace TORVA
