/*
 * Fills the short records for memory owned by the layout library and predicts which auxiliary
 * parts will come of it. The basic conditions on format, layout and CPU access come first; only
 * with an actual resource are the parts then predicted one by one. The main record is completed
 * before the stencil record is copied from it.
 */
#include "resource/light_records.h"

#include "hw/formats.h"
#include "resource/layout_plan.h"

namespace TORVA {
namespace {

// Unlike the full plan, this leaves tiling and protection for the library to weigh.
AuxMask PredictAuxiliaryParts(const ResourceDescription& description, const LayoutRules& rules,
                              bool presentable) {
  const bool multisampled = rules.Compression && description.IsMultisampled() &&
                            description.Dimension == ResourceDimension::Texture2D;
  AuxMask mask =
      FlagsIf(WantsHiZ(description, rules), AuxMask::HiZ) |
      FlagsIf(multisampled, AuxMask::MultisampleControl) |
      FlagsIf(AllowsLosslessCompression(description, rules, presentable), AuxMask::Compression) |
      FlagsIf(AllowsColorCompression(description, rules, presentable), AuxMask::ColorCompression);
  // Lossless compression or multisample control alone brings no clear colour. Colour compression
  // does, giving ColorCompression, ClearColor and Unified unless the rules leave the clear colour
  // out.
  if (HasAny(mask, AuxMask::HiZ | AuxMask::ColorCompression) && !rules.NoClearColorInLightRecords) {
    mask |= AuxMask::ClearColor;
  }
  // Unified never stands alone: an empty prediction stays None, which the caller takes to mean no
  // auxiliary data.
  return mask | FlagsIf(mask != AuxMask::None, AuxMask::Unified);
}

}  // namespace

LightLayoutPlan BuildLightLayoutRecord(const ResourceDescription& description,
                                       const LayoutRules& rules,
                                       const LightLayoutOptions& options) {
  const hw::FormatDesc& format = hw::DescribeFormat(description.Format);
  const bool rowMajor = description.Layout == TextureLayout::RowMajor;
  const bool linear =
      rowMajor || description.IsBuffer() || description.Dimension == ResourceDimension::Texture1D;

  LightLayoutPlan plan;
  bool auxiliary = HasCompressibleFormat(description) && !options.CpuVisible && !rowMajor &&
                   description.Layout != TextureLayout::StandardSwizzle;
  // A query skips the prediction, so its mask stays empty while auxiliary data remains allowed.
  // For a resource, an empty prediction turns into the NoAuxiliary flag.
  if (auxiliary && options.Resource) {
    plan.Mask = PredictAuxiliaryParts(description, rules, options.Presentable);
    auxiliary = plan.Mask != AuxMask::None;
  }

  // A query does not report unordered access, even if the description has it.
  const bool unorderedAccess = options.Resource && description.Has(ResourceFlags::UnorderedAccess);
  plan.Main = {
      .Version = RlmLightRecord::CurrentVersion,
      .Type = RlmResourceTypeOf(description),
      .Format = RlmFormatOf(description),
      .Width = description.Width,
      .Height = description.Height,
      .DepthOrArraySize = description.DepthOrArraySize,
      .MipLevels = static_cast<uint8_t>(description.MipLevels),
      .SampleCount = static_cast<uint8_t>(description.SampleCount),
      .Flags = FlagsIf(!auxiliary, RlmLightFlags::NoAuxiliary) |
               FlagsIf(format.HasStencil() || description.IsDepthStencil(),
                       RlmLightFlags::DepthOrStencil) |
               FlagsIf(options.Presentable, RlmLightFlags::Presentable) |
               FlagsIf(linear, RlmLightFlags::Linear) |
               FlagsIf(options.Resource, RlmLightFlags::HasResource),
      .Usage = unorderedAccess ? RlmUsage::UnorderedAccessResource : RlmUsage::None,
      .RuntimeResource = options.Resource ? options.Resource->RuntimeResource : nullptr,
  };

  if (format.HasStencil()) {
    // The copy keeps the size, flags and runtime resource of the main record. Only format and
    // usage differ, and the stencil usage replaces any unordered access usage.
    plan.Stencil = plan.Main;
    plan.Stencil->Format = RlmFormat::R8Uint;
    plan.Stencil->Usage = RlmUsage::Stencil;
  }
  return plan;
}

}  // namespace TORVA
