#include "resource/compression_rules.h"

#include <algorithm>

#include "adapter/adapter.h"
#include "hw/formats.h"

namespace TORVA {
namespace {

bool IsVideoFormat(Format format) {
  return (format >= Format::Ayuv && format <= Format::Ia44) ||
         (format >= Format::P208 && format <= Format::V408);
}

bool IsShaderWritable(const ResourceDescription& description, const LayoutRules& rules) {
  return rules.HonoursShaderWritable && description.Has(ResourceFlags::ShaderWritable);
}

// A level whose width or height has been halved away counts as empty, not as one texel.
bool FitsInOneTile(const ResourceDescription& description) {
  const uint32_t levels = std::min<uint32_t>(description.MipLevels, 32);
  uint64_t texels = 0;
  for (uint32_t mip = 0; mip < levels; ++mip) {
    texels += (description.Width >> mip) * (description.Height >> mip);
  }
  return texels * description.DepthOrArraySize *
             hw::DescribeFormat(description.Format).BytesPerElement() <=
         TileSize;
}

bool AllowsAnyCompression(const ResourceDescription& description, const LayoutRules& rules,
                          bool presentable) {
  if (!rules.Compression || description.Has(ResourceFlags::DenyShaderResource)) return false;
  if (description.IsBuffer() || description.Dimension == ResourceDimension::Texture1D) return false;
  if (IsShaderWritable(description, rules) &&
      hw::DescribeFormat(description.Format).IsSingleChannel32()) {
    return false;
  }
  if (rules.NoVideoCompression && (rules.FormatIsPlanar || IsVideoFormat(description.Format))) {
    return false;
  }
  return !(presentable && rules.NoPresentableCompression);
}

}  // namespace

LayoutRules LayoutRules::For(const Adapter& adapter, Format format) {
  const AdapterInfo& info = adapter.Info;
  return {
      .Compression = adapter.IsCompressionEnabled(),
      .NoVideoCompression = info.Workarounds.BarsVideoCompression(),
      .NoPresentableCompression = info.Workarounds.NoPresentableCompression,
      .FormatCompressionOff = adapter.AilFeatures.AilResourceFlagOverride.IsEnabled(),
      .NoHiZForTypelessDepth = adapter.AilFeatures.AilDisableHiZ.IsEnabled(),
      .MultisampledDepthCompression = info.Features.MultisampledDepthCompression,
      .NoClearColorInLightRecords = info.Features.NoClearColorInLightRecords,
      .HonoursShaderWritable = adapter.Version().Interface >= Interface12_20,
      .DisplayNeedsTiledX = !info.IsFamilyA() && info.ProductFamily != ProductFamilyD,
      .FormatIsPlanar = adapter.Layout().IsPlanar(hw::DescribeFormat(format).RlmFormat),
  };
}

bool HasCompressibleFormat(const ResourceDescription& description) {
  const hw::FormatDesc& format = hw::DescribeFormat(description.Format);
  return format.IsRenderCompressible() || format.IsMediaCompressible();
}

bool IsDepthWithStencil(const ResourceDescription& description) {
  switch (description.Format) {
    case Format::R32G8X24Typeless:
    case Format::D32FloatS8X24Uint:
    case Format::R32FloatX8X24Typeless:
    case Format::R24G8Typeless:
    case Format::D24UnormS8Uint: return description.IsDepthStencil();
    default: return false;
  }
}

bool WantsHiZ(const ResourceDescription& description, const LayoutRules& rules) {
  const bool typeless =
      description.Format == Format::R32G8X24Typeless || description.Format == Format::R16Typeless;
  return rules.Compression && description.IsDepthStencil() &&
         !(typeless && rules.NoHiZForTypelessDepth);
}

bool AllowsColorCompression(const ResourceDescription& description, const LayoutRules& rules,
                            bool presentable) {
  return AllowsAnyCompression(description, rules, presentable) && !description.IsDepthStencil() &&
         HasCompressibleFormat(description);
}

bool AllowsLosslessCompression(const ResourceDescription& description, const LayoutRules& rules,
                               bool presentable) {
  if (!AllowsAnyCompression(description, rules, presentable)) return false;
  if (IsShaderWritable(description, rules) && FitsInOneTile(description)) return false;
  if (description.IsDepthStencil() && description.IsMultisampled() &&
      description.Has(ResourceFlags::ShaderReadable) && !rules.MultisampledDepthCompression) {
    return false;
  }
  return HasCompressibleFormat(description) ? !rules.FormatCompressionOff
                                            : IsDepthWithStencil(description);
}

}  // namespace TORVA
