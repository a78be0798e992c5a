#include "commandlist/format_remap.h"

namespace TORVA {
namespace {

constexpr bool IsHardwareFormat(hw::SurfaceFormat format) {
  return ToUnderlying(format) < hw::SurfaceFormatCount;
}

constexpr uint32_t TypedStandIn(uint32_t layoutFormat) {
  using namespace RlmFormat;
  switch (layoutFormat) {
    case Generic8: return R8Uint;
    case Generic16: return R16Uint;
    case Generic32:
    case XrBias: return R32Uint;
    case Generic64: return R32G32Uint;
    case Generic96: return R32G32B32Uint;
    case Generic128: return R32G32B32A32Uint;
    default: return layoutFormat;
  }
}

}  // namespace

hw::SurfaceFormat RemapCompressedCopyFormat(LayoutContext& layouts, uint32_t layoutFormat,
                                            hw::SurfaceFormat format) {
  const bool generic =
      layoutFormat >= RlmFormat::Generic8 && layoutFormat <= RlmFormat::LastGeneric;
  // A typed layout format gets past this only when `format` is out of range. TypedStandIn then
  // hands it back unchanged, unless it is XrBias, which becomes R32Uint.
  if (!generic && IsHardwareFormat(format)) return format;
  return hw::SurfaceFormat{layouts.HardwareFormat(TypedStandIn(layoutFormat))};
}

hw::SurfaceFormat ResolveRenderFormat(LayoutContext& layouts, uint32_t layoutFormat) {
  const auto formatOf = [&](uint32_t code) {
    return hw::SurfaceFormat{layouts.HardwareFormat(code)};
  };
  // Answered first, because the remap below could turn XrBias into R32Uint.
  if (layoutFormat == RlmFormat::XrBias) return formatOf(RlmFormat::R10G10B10A2Unorm);

  const hw::SurfaceFormat own = formatOf(layoutFormat);
  // Nv12 is read as R8Uint only if the layout context has no hardware format for it.
  const bool asLumaPlane = layoutFormat == RlmFormat::Nv12 && !IsHardwareFormat(own);
  return RemapToIntegerFormat(asLumaPlane ? formatOf(RlmFormat::R8Uint)
                                          : RemapCompressedCopyFormat(layouts, layoutFormat, own));
}

}  // namespace TORVA
