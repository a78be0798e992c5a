// The formats in which the driver's own draws see surfaces, so that their bits pass unchanged.

#pragma once

#include <cstdint>

#include "hw/surface_format.h"
#include "platform/layout_library.h"

namespace TORVA {

// Replaces a format whose values a draw would canonicalize by one of the same compression class.
constexpr hw::SurfaceFormat RemapToIntegerFormat(hw::SurfaceFormat format) {
  using enum hw::SurfaceFormat;
  switch (format) {
    case R32G32B32A32Float: return R32G32B32A32Uint;
    case R32G32B32Float: return R32G32B32Uint;
    case R16G16B16A16Snorm:
    case R16G16B16A16Float: return R16G16B16A16Uint;
    case R8G8B8A8Snorm:
    case R11G11B10Float:
    case B8G8R8X8Unorm:
    case B8G8R8X8UnormSrgb: return R8G8B8A8Uint;
    case R16G16Snorm:
    case R16G16Float: return R16G16Uint;
    case R8G8Snorm: return R8G8Uint;
    case R16Snorm:
    case R16Float: return R16Uint;
    case R8Snorm: return R8Uint;
    case Bc4Snorm: return Bc4Unorm;
    case Bc5Snorm: return Bc5Unorm;
    default: return format;
  }
}

// `format` stays unless the layout's format is a generic one or `format` is none of the hardware's.
hw::SurfaceFormat RemapCompressedCopyFormat(LayoutContext& layouts, uint32_t layoutFormat,
                                            hw::SurfaceFormat format);

// The format in which a surface is bound while its auxiliary data is resolved.
hw::SurfaceFormat ResolveRenderFormat(LayoutContext& layouts, uint32_t layoutFormat);

}  // namespace TORVA
