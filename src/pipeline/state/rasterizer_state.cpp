/*
 * Packs a rasterizer description into the clip, raster and strips-and-fans commands, each built by
 * a function of its own from the description alone. The clip command is the same for every state.
 * A description with an integer depth bias goes through ConvertRasterizerDesc first, as the
 * packing expects a float.
 */
#include "pipeline/state/rasterizer_state.h"

#include <bit>
#include <cstring>

#include "pipeline/state/code_table.h"

namespace TORVA {
namespace {

// In 128ths of a pixel. Width 0 selects the thinnest line.
constexpr uint32_t MultisampledLineWidth = 179;
// 512 / 128 is 4 pixels, against about 1.4 for the multisampled 179 / 128.
constexpr uint32_t AntialiasedLineWidth = 512;

hw::CullMode CullModeCode(CullMode mode) {
  using enum hw::CullMode;
  // The runtime's values start with None at 1, and index 0 packs as None as well.
  static constexpr hw::CullMode Codes[] = {None, None, Front, Back};
  return LookUpCode(Codes, mode);
}

uint32_t ForcedSampleCountCode(uint32_t count) {
  // Code 0 means that no count is forced, so the codes of real counts move up by one. A count
  // beyond the maximum is treated as none.
  return count == 0 || count > hw::MaxSampleCount ? 0 : hw::SampleCountCode(count) + 1;
}

hw::Clip PackClip() {
  hw::Clip clip;
  clip.Set(clip.Enable);
  clip.Set(clip.ViewportTest);
  clip.Set(clip.GuardBandTest);
  clip.Set(clip.Statistics, hw::ClipStatistics::On);
  return clip;
}

hw::Raster PackRaster(const RasterizerDesc& desc) {
  const auto fill =
      desc.Fill == FillMode::Wireframe ? hw::FillMode::Wireframe : hw::FillMode::Solid;
  hw::Raster raster;
  raster.Set(raster.ApiMode, hw::RasterApiMode::Direct3D);
  raster.Set(raster.FrontFill, fill);
  raster.Set(raster.BackFill, fill);
  raster.Set(raster.Cull, CullModeCode(desc.Cull));
  // Only the value 1 counts as true here, not just any nonzero value.
  raster.Set(raster.FrontCounterClockwise, desc.FrontCounterClockwise == 1);
  raster.Set(raster.NearClip, desc.DepthClipEnable);
  raster.Set(raster.FarClip, desc.DepthClipEnable);
  raster.Set(raster.ScissorEnable, desc.ScissorEnable);
  raster.Set(raster.AntialiasedLines, desc.AntialiasedLineEnable);
  raster.Set(raster.MultisampleEnable, desc.MultisampleEnable);
  raster.Set(raster.ForcedSampleCount, ForcedSampleCountCode(desc.ForcedSampleCount));
  raster.Set(raster.Conservative, desc.ConservativeRasterizationMode);
  // Bias is enabled for each kind of fill, and the bias values below decide whether it has an
  // effect.
  raster.Set(raster.DepthBiasPoints);
  raster.Set(raster.DepthBiasWireframe);
  raster.Set(raster.DepthBiasSolid);
  raster.Set(raster.DepthBias, desc.DepthBias);
  raster.Set(raster.SlopeScaledDepthBias, desc.SlopeScaledDepthBias);
  raster.Set(raster.DepthBiasClamp, desc.DepthBiasClamp);
  return raster;
}

hw::Sf PackSf(const RasterizerDesc& desc) {
  hw::Sf sf;
  sf.Set(sf.ViewportTransform);
  sf.Set(sf.Statistics);
  // Multisampling takes precedence when both flags are set. With neither, the width keeps its
  // default.
  if (desc.MultisampleEnable) {
    sf.Set(sf.LineWidth, MultisampledLineWidth);
  } else if (desc.AntialiasedLineEnable) {
    sf.Set(sf.LineWidth, AntialiasedLineWidth);
  }
  return sf;
}

}  // namespace

RasterizerDesc ConvertRasterizerDesc(const IntegerBiasRasterizerDesc* desc, size_t size) {
  Require(desc);
  IntegerBiasRasterizerDesc given{};
  std::memcpy(&given, desc, size);
  // The two layouts have the same size, and this carries the fields over bit by bit. For DepthBias
  // that is wrong on its own, as the bits of integer 1 read as a tiny float, so the next line
  // writes it again as 1.0.
  auto converted = std::bit_cast<RasterizerDesc>(given);
  converted.DepthBias = static_cast<float>(given.DepthBias);
  return converted;
}

PackedRasterizer::PackedRasterizer(const RasterizerDesc& desc)
    : Desc(desc), Clip(PackClip()), Raster(PackRaster(desc)), Sf(PackSf(desc)) {}

}  // namespace TORVA
