/*
 * Turns a resource description into a plan: a creation record for each surface that needs its own
 * layout, plus a mask of the auxiliary parts. LayoutPlanner fills the main record first, then its
 * flags, then extra planes and auxiliary surfaces, and the later steps read what the earlier ones
 * left in the main record. An auxiliary part either gets its own record or becomes just a usage
 * flag on the main surface, when that surface carries its own compression control. The functions
 * at the end give the library's type and format for a description and turn finished flags into the
 * runtime's layout code.
 */
#include "resource/layout_plan.h"

#include <algorithm>

#include "hw/formats.h"

namespace TORVA {
namespace {

constexpr uint32_t ContentProtectionTag = 0x3000F;
constexpr uint32_t PaddedTexels = 64;
constexpr uint32_t ClearColorBytes = 32;
constexpr RlmRefreshRate PresentableRefreshRate{60, 1};

// Large tiles carry TiledY as well as Tiled64K, so a test for TiledY alone does not tell them from
// 4K tiles.
constexpr InfoFlags LargeTiles = InfoFlags::TiledY | InfoFlags::Tiled64K;

// Gives the flags that the requested layout itself demands, or None when it demands nothing and
// ChooseTiling may decide. The two range tests rely on the order of the TextureLayout enumerators,
// so a value inserted between their bounds joins that group.
InfoFlags TilingNamedBy(TextureLayout layout) {
  using enum TextureLayout;
  if (layout == RowMajor) return InfoFlags::Linear;
  if (layout == StandardSwizzle) return LargeTiles | InfoFlags::StandardSwizzle;
  if (layout == TiledX) return InfoFlags::TiledX;
  if (layout == UndefinedSwizzle || (layout >= Tiled64K2D8Bit && layout <= Tiled64K3D128Bit)) {
    return LargeTiles;
  }
  if (layout >= FirstTiled4K && layout <= LastTiled4K) {
    return InfoFlags::TiledY | InfoFlags::Tiled4K;
  }
  return InfoFlags::None;
}

// Control surfaces are described by the element size of the surface that they serve.
uint32_t ControlFormatFor(uint32_t bitsPerElement) {
  switch (bitsPerElement) {
    case 32: return RlmFormat::Generic32;
    case 64: return RlmFormat::Generic64;
    case 128: return RlmFormat::Generic128;
    default: return RlmFormat::Generic8;
  }
}

// Picks the code for 64K tiles from the dimension and element size: a 32-bit 2D texture gets
// Tiled64K2D32Bit, a 32-bit volume Tiled64K3D32Bit. Buffers, 1D textures and element sizes not
// listed, such as 96 bits, have no such code and give Undefined.
TextureLayout LargeTileLayoutFor(ResourceDimension dimension, uint32_t bitsPerElement) {
  using enum TextureLayout;
  const bool volume = dimension == ResourceDimension::Texture3D;
  if (!volume && dimension != ResourceDimension::Texture2D) return Undefined;
  switch (bitsPerElement) {
    case 8: return volume ? Tiled64K3D16Bit : Tiled64K2D8Bit;
    case 16: return volume ? Tiled64K3D16Bit : Tiled64K2D32Bit;
    case 32: return volume ? Tiled64K3D32Bit : Tiled64K2D32Bit;
    case 64:
    case 128: return volume ? Tiled64K3D128Bit : Tiled64K2D128Bit;
    default: return Undefined;
  }
}

// Builds one plan and is then spent. It keeps references to the caller's description, options and
// rules, so it must not outlive them; the plan itself is held by value.
class LayoutPlanner {
 public:
  LayoutPlanner(const ResourceDescription& description, const LayoutOptions& options,
                const LayoutRules& rules, PlanPurpose purpose)
      : m_description(description),
        m_format(hw::DescribeFormat(description.Format)),
        m_options(options),
        m_rules(rules),
        m_purpose(purpose) {}

  // The order matters. DescribeMainSurface assigns the whole main record and would wipe flags set
  // before it, and Decide reads the tiling flags and protection tag that the first two steps leave
  // there. A resource with unordered access gets no auxiliary surfaces at all, not even a separate
  // stencil.
  RlmLayoutPlan Plan() && {
    DescribeMainSurface();
    ChooseMainFlags();
    if (HasStandardSwizzle() && m_format.IsMultiPlane()) AddPlanes();
    if (!m_description.Has(ResourceFlags::UnorderedAccess)) AddAuxiliarySurfaces(Decide());

    // These come last, so that the tiling of a feedback map has no say in its compression.
    Main().Flags.Info |= FlagsIf(m_options.ExtensionLayout, InfoFlags::ExtensionLayout) |
                         FlagsIf(m_options.SamplerFeedback, LargeTiles);
    Main().Workarounds = FlagsIf(m_options.SamplerFeedback, WorkaroundFlags::SamplerFeedback);
    return m_plan;
  }

 private:
  struct Decisions {
    bool HiZ;
    bool MultisampleControl;
    bool ColorCompression;
    bool LosslessCompression;
  };

  RlmCreateRecord& Main() { return m_plan.Surfaces[SurfaceRole::Main].Record; }
  bool HasStandardSwizzle() const { return m_description.Layout == TextureLayout::StandardSwizzle; }
  UsageFlags ReservedFlag() const { return FlagsIf(m_options.Reserved, UsageFlags::Reserved); }

  void DescribeMainSurface() {
    const ResourceDescription& desc = m_description;
    // A granule of 1 leaves the size as it is. With padding, a 100 by 30 surface becomes 128 by
    // 64.
    const uint32_t granule = desc.Has(ResourceFlags::PadTo64Texels) ? PaddedTexels : 1;
    AddOwn(SurfaceRole::Main) = {
        .Type = RlmResourceTypeOf(desc),
        .Format = RlmFormatOf(desc),
        .SamplePattern = desc.SampleQuality == CenterSamplePattern ? RlmSamplePattern::Center
                                                                   : RlmSamplePattern::Standard,
        .SampleCount = desc.SampleCount,
        .ProtectionTag = desc.Has(ResourceFlags::ContentProtection) ? ContentProtectionTag
                                                                    : m_options.ProtectionTag,
        .Width = AlignUp(desc.Width, granule),
        .Height = AlignUp(desc.Height, granule),
        .Depth = desc.Depth(),
        .MaxMipLevel = std::max<uint32_t>(desc.MipLevels, 1) - 1,
        .ArraySize = desc.ArraySize(),
        .RefreshRate = m_options.Presentable ? PresentableRefreshRate : RlmRefreshRate{},
        .LegacyFormat = m_format.LegacyFormat,
    };
  }

  // The first rule that applies wins: the named layout, then the three-channel 32-bit formats,
  // which are forced linear, then depth, which gets no tiling flag. A request for TiledY stops at
  // the first rule even if it names no flag, so that the later ones cannot make it linear or
  // X-tiled.
  InfoFlags ChooseTiling() const {
    const InfoFlags named = TilingNamedBy(m_description.Layout);
    if (named != InfoFlags::None || m_description.Layout == TextureLayout::TiledY) return named;
    if (m_format.TypelessFormat == Format::R32G32B32Typeless) return InfoFlags::Linear;
    if (m_description.IsDepthStencil()) return InfoFlags::None;
    if (m_purpose == PlanPurpose::SizeQuery && m_options.Presentable &&
        m_rules.DisplayNeedsTiledX) {
      return InfoFlags::TiledX;
    }
    return FlagsIf(
        m_description.IsBuffer() || m_description.Dimension == ResourceDimension::Texture1D,
        InfoFlags::Linear);
  }

  void ChooseMainFlags() {
    const bool query = m_purpose == PlanPurpose::SizeQuery;
    // A reserved, presentable or protected resource is hidden even when the options call it CPU
    // visible. AddAuxiliarySurfaces tests the option itself, not this result.
    const bool hidden = !m_options.CpuVisible || m_options.Reserved || m_options.Presentable ||
                        m_options.HasProtectedSession;
    RlmCreateRecord& main = Main();
    main.Visibility = hidden ? RlmCreateRecord::HiddenFromCpu : 0;
    main.Flags.Usage = UsageFlags::Resource | ReservedFlag() |
                       FlagsIf(m_description.IsBuffer(), UsageFlags::NoTilingRestrictions) |
                       FlagsIf(m_description.IsDepthStencil(), UsageFlags::Depth) |
                       FlagsIf(m_options.Presentable, UsageFlags::Presentable);
    // This assigns rather than adds, so the unordered access flags below have to follow it. They
    // also look at the Tiled64K bit that is set here.
    main.Flags.Info = ChooseTiling() | InfoFlags::DriverManaged | InfoFlags::VirtuallyAddressed |
                      FlagsIf(query || m_description.hPlacement, InfoFlags::Placed) |
                      FlagsIf(query, InfoFlags::SizeQuery) |
                      FlagsIf(!m_options.Reserved, InfoFlags::Cacheable) |
                      FlagsIf(hidden, InfoFlags::NotCpuVisible);

    if (m_description.Has(ResourceFlags::UnorderedAccess)) {
      main.Usage = RlmUsage::UnorderedAccessResource;
      main.Flags.Info |= InfoFlags::UnorderedAccess | InfoFlags::ShaderWritable;
      main.Flags.Usage |=
          FlagsIf(main.Flags.Has(InfoFlags::Tiled64K), UsageFlags::NoTilingRestrictions);
    }
  }

  // Each chroma element holds a pair of samples.
  void AddPlanes() {
    // The main record already describes the first plane, so a format with two planes has one extra
    // and a format with three has two.
    m_plan.ExtraPlaneCount = m_format.PlaneCount - 1;
    RlmCreateRecord plane = RecordLikeMain(
        Main().Type, m_format.BitsPerElement == 8 ? RlmFormat::Generic16 : RlmFormat::Generic32,
        {UsageFlags::Resource, InfoFlags::Cacheable | InfoFlags::StandardSwizzle});
    // Chroma is halved both ways: a 1920 by 1080 main surface gives planes of 960 by 540. The
    // halves are taken from the main record, so they follow any padding done there.
    plane.Width /= 2;
    plane.Height /= 2;
    plane.LegacyFormat = Main().LegacyFormat;
    AddOwn(SurfaceRole::SecondPlane) = plane;
    if (m_plan.ExtraPlaneCount == 2) AddOwn(SurfaceRole::ThirdPlane) = plane;
  }

  // Weighs the rules against the main record as it stands, so it must run after ChooseMainFlags
  // and before anything is added to those flags. It changes nothing itself.
  Decisions Decide() {
    const ResourceDescription& desc = m_description;
    const RlmFlags& flags = Main().Flags;
    const bool permitted = m_rules.Compression && !m_options.CompressionForbidden;
    // A reserved resource gets multisample control with exactly 4 samples and with no other count.
    const bool multisampleControl = permitted && desc.Dimension == ResourceDimension::Texture2D &&
                                    desc.IsMultisampled() &&
                                    (!m_options.Reserved || desc.SampleCount == 4);
    const bool wideVolumeTiles = desc.Is3D() && flags.Has(InfoFlags::Tiled64K) &&
                                 (m_format.BitsPerElement == 64 || m_format.BitsPerElement == 128);
    // A multisampled surface compresses only if it qualifies for multisample control. Depth
    // buffers count here as well, which is why they are excluded from the control surface only in
    // the result below, not in multisampleControl itself.
    const bool compressible = permitted && !flags.Has(InfoFlags::Linear | InfoFlags::TiledX) &&
                              (!desc.IsMultisampled() || multisampleControl) && !wideVolumeTiles &&
                              !m_options.Reserved && Main().ProtectionTag == 0;
    // Hierarchical depth does not depend on `permitted`, so the option that forbids compression
    // does not remove it.
    return {
        .HiZ = WantsHiZ(desc, m_rules),
        .MultisampleControl = multisampleControl && !desc.IsDepthStencil(),
        .ColorCompression =
            compressible && AllowsColorCompression(desc, m_rules, m_options.Presentable),
        .LosslessCompression =
            compressible && AllowsLosslessCompression(desc, m_rules, m_options.Presentable),
    };
  }

  // Adds the parts in an order that they depend on. Hierarchical depth and multisample control may
  // place themselves inside the main layout, counting on AddCompressionControl to unify it
  // afterwards, and AddClearColor looks for the Unified bit which that call sets.
  void AddAuxiliarySurfaces(const Decisions& decided) {
    // The mode belongs to the depth buffer, whether or not it gets a surface for it.
    m_plan.HiZCompressed = m_description.IsDepthStencil() && decided.LosslessCompression &&
                           m_description.SampleCount == 1;
    // Stencil comes before the early return because a CPU-visible resource still needs it. It is
    // then left uncompressed, and no other auxiliary surface follows.
    if (m_format.HasStencil()) AddStencil(decided.LosslessCompression && !m_options.CpuVisible);
    if (m_options.CpuVisible) return;

    const bool compressed =
        decided.ColorCompression || decided.LosslessCompression || m_options.SamplerFeedback;
    if (decided.HiZ) AddHiZ(decided.LosslessCompression);
    if (decided.MultisampleControl) AddMultisampleControl(compressed);
    if (compressed) AddCompressionControl(decided);

    // With hierarchical depth decided, the other branch is reached only for a reserved resource.
    // It clears the mask bit and leaves the planned surface in place.
    if (m_options.SamplerFeedback ||
        ((decided.HiZ || decided.ColorCompression) && !m_options.Reserved)) {
      AddClearColor();
    } else {
      // Hierarchical depth cannot be used without a place for the clear value.
      m_plan.Mask &= ~AuxMask::HiZ;
    }

    // The flag tested here is set by Unify, so this has to come after AddCompressionControl. With
    // standard swizzle the compression kind goes to the separate control surface instead.
    if (Main().Flags.Has(InfoFlags::MediaCompressed) && m_rules.FormatIsPlanar) {
      Main().Flags.Usage |= UsageFlags::PlanarMediaCompression;
    }
  }

  void AddStencil(bool compressed) {
    m_plan.Mask |= AuxMask::Stencil;
    RlmFlags flags{UsageFlags::SeparateStencil | ReservedFlag(), InfoFlags::NotCpuVisible};
    // The kind of compression is still taken from the resource's own format, not from the R8Uint
    // format of this record.
    if (compressed) Unify(flags);
    AddOwn(SurfaceRole::Stencil) =
        RecordLikeMain(RlmResourceType::Texture2D, RlmFormat::R8Uint, flags, RlmUsage::Stencil);
  }

  void AddHiZ(bool compressed) {
    constexpr UsageFlags Usage = UsageFlags::Depth | UsageFlags::HierarchicalDepth;
    m_plan.Mask |= AuxMask::HiZ;
    // Lossless compression guarantees that AddCompressionControl runs next and, without standard
    // swizzle, unifies the main layout. Only then can this part live inside it.
    if (compressed && !HasStandardSwizzle()) return AddInsideMain(SurfaceRole::HiZ, Usage);
    AddOwn(SurfaceRole::HiZ) = RecordLikeMain(RlmResourceType::Texture2D, RlmFormat::Generic8,
                                              {Usage | ReservedFlag(), InfoFlags::NotCpuVisible});
  }

  void AddMultisampleControl(bool compressed) {
    constexpr UsageFlags Usage = UsageFlags::MultisampleControl;
    m_plan.Mask |= AuxMask::MultisampleControl;
    if (compressed && !HasStandardSwizzle()) {
      return AddInsideMain(SurfaceRole::MultisampleControl, Usage);
    }
    AddOwn(SurfaceRole::MultisampleControl) = RecordLikeMain(
        Main().Type, ControlFormatFor(m_format.BitsPerElement), {Usage | ReservedFlag()},
        m_options.Reserved ? RlmUsage::ReservedMultisampleControl : RlmUsage::MultisampleControl);
  }

  void AddCompressionControl(const Decisions& decided) {
    // Sampler feedback takes the place of the ordinary compression bits in the mask, even when
    // Decide allowed compression.
    if (m_options.SamplerFeedback) {
      m_plan.Mask |= AuxMask::SamplerFeedback;
      Main().Flags.Usage |= UsageFlags::SamplerFeedback;
    } else {
      m_plan.Mask |= FlagsIf(decided.ColorCompression, AuxMask::ColorCompression) |
                     FlagsIf(decided.LosslessCompression, AuxMask::Compression);
    }

    // Standard swizzle keeps every auxiliary part out of the main layout, so the compression kind
    // is put on this record and the Unified bit stays clear.
    if (HasStandardSwizzle()) {
      AddOwn(SurfaceRole::CompressionControl) = RecordLikeMain(
          Main().Type, ControlFormatFor(m_format.BitsPerElement),
          {UsageFlags::CompressionControl | ReservedFlag(), CompressionKind()},
          m_options.Reserved ? RlmUsage::ReservedCompressionControl : RlmUsage::CompressionControl);
    } else {
      m_plan.Mask |= AuxMask::Unified;
      Unify(Main().Flags);
      AddInsideMain(SurfaceRole::CompressionControl, UsageFlags::CompressionControl);
    }
  }

  void AddClearColor() {
    m_plan.Mask |= AuxMask::ClearColor;
    // The value sits inside the main layout once that is unified. Otherwise, as with uncompressed
    // hierarchical depth or standard swizzle, it gets a small linear buffer of its own.
    if (HasAny(m_plan.Mask, AuxMask::Unified)) {
      return AddInsideMain(SurfaceRole::ClearColor, UsageFlags::ClearColor);
    }
    RlmCreateRecord& record = AddOwn(SurfaceRole::ClearColor) = RlmBufferRecord(
        ClearColorBytes, {UsageFlags::Resource,
                          InfoFlags::Cacheable | InfoFlags::Linear | InfoFlags::NotCpuVisible});
    record.SampleCount = 1;
  }

  // Render compression is preferred when a format supports both kinds. With compression off in the
  // rules the answer is None, which matters for sampler feedback, since that gets a control
  // surface regardless.
  InfoFlags CompressionKind() const {
    if (!m_rules.Compression) return InfoFlags::None;
    if (m_format.IsRenderCompressible() || IsDepthWithStencil(m_description)) {
      return InfoFlags::RenderCompressed;
    }
    return FlagsIf(m_format.IsMediaCompressible() && !m_rules.NoVideoCompression,
                   InfoFlags::MediaCompressed);
  }

  // Makes a layout carry its own compression control.
  void Unify(RlmFlags& flags) const {
    flags.Usage |= UsageFlags::CompressionControl | UsageFlags::UnifiedAuxiliary;
    flags.Info |= CompressionKind();
  }

  // Copies the shape of the main surface: size, mips, array and samples. Protection tag, refresh
  // rate, visibility and legacy format are left at their defaults, so a caller that needs one sets
  // it afterwards, as AddPlanes does.
  RlmCreateRecord RecordLikeMain(RlmResourceType type, uint32_t format, RlmFlags flags,
                                 RlmUsage usage = {}) {
    const RlmCreateRecord& main = Main();
    return {.Type = type,
            .Format = format,
            .Flags = flags,
            .SamplePattern = main.SamplePattern,
            .SampleCount = main.SampleCount,
            .Usage = usage,
            .Width = main.Width,
            .Height = main.Height,
            .Depth = main.Depth,
            .MaxMipLevel = main.MaxMipLevel,
            .ArraySize = main.ArraySize};
  }

  // Returns a reference into the plan, and callers assign a whole record through it. Anything
  // stored in that record earlier is lost.
  RlmCreateRecord& AddOwn(SurfaceRole role) {
    m_plan.Surfaces[role].Where = PlannedSurface::Home::OwnLayout;
    return m_plan.Surfaces[role].Record;
  }

  // The part exists only as a usage flag on the main record; the role's own record stays at its
  // defaults.
  void AddInsideMain(SurfaceRole role, UsageFlags usage) {
    m_plan.Surfaces[role].Where = PlannedSurface::Home::InsideMain;
    Main().Flags.Usage |= usage;
  }

  const ResourceDescription& m_description;
  const hw::FormatDesc& m_format;
  const LayoutOptions& m_options;
  const LayoutRules& m_rules;
  const PlanPurpose m_purpose;
  RlmLayoutPlan m_plan;
};

}  // namespace

RlmLayoutPlan PlanLayout(const ResourceDescription& description, const LayoutOptions& options,
                         const LayoutRules& rules, PlanPurpose purpose) {
  return LayoutPlanner(description, options, rules, purpose).Plan();
}

// Linear is tested first. Without standard tiles the flags alone decide; with them the requested
// code is reported back, unless the driver chose the tiles. So UndefinedSwizzle on a 32-bit 2D
// texture is reported as Tiled64K2D32Bit, while a request for StandardSwizzle is returned
// unchanged even with sampler feedback.
TextureLayout LayoutCodeOf(const RlmFlags& flags, const ResourceDescription& description,
                           ResourceDimension dimension, TextureLayout otherwise) {
  if (flags.Has(InfoFlags::Linear)) return TextureLayout::RowMajor;
  if (!flags.Has(InfoFlags::StandardTiles)) {
    if (flags.Has(InfoFlags::TiledY)) return TextureLayout::TiledY;
    return flags.Has(InfoFlags::TiledX) ? TextureLayout::TiledX : otherwise;
  }
  const TextureLayout requested = description.Layout;
  const bool driverChose =
      requested == TextureLayout::UndefinedSwizzle ||
      (requested != TextureLayout::StandardSwizzle && flags.Has(UsageFlags::SamplerFeedback));
  return driverChose
             ? LargeTileLayoutFor(dimension, hw::DescribeFormat(description.Format).BitsPerElement)
             : requested;
}

void SetLayoutCode(ResourceAllocation& allocation, TextureLayout code) {
  allocation.Layout = code;
  // All markers are rewritten each time, so that none survive from an earlier driver layout.
  allocation.LayoutMarkers.fill(IsDriverLayout(code) ? 0xFF : 0);
}

// Depth-stencil resources are always 2D to the library, whatever their dimension. The others index
// a table by the dimension's numeric value, so the table must keep the enum's order.
RlmResourceType RlmResourceTypeOf(const ResourceDescription& description) {
  return description.IsDepthStencil()
             ? RlmResourceType::Texture2D
             : hw::RlmResourceTypeTable[ToUnderlying(description.Dimension)];
}

uint32_t RlmFormatOf(const ResourceDescription& description) {
  return hw::EffectiveLayoutFormat(
      description.Format,
      {.DepthStencil = description.IsDepthStencil(),
       .StandardSwizzle = description.Layout == TextureLayout::StandardSwizzle});
}

}  // namespace TORVA
