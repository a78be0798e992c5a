// CopyTextureRegion on a compute list: a box of a subresource or footprint, copied by the kernel
// of the texture side's row, with a pair of views for each slice.

#include <array>

#include "blit/kernels/kernel_copy.h"

namespace TORVA {
namespace {

// One end of a texture region copy.
struct RegionSide {
  explicit RegionSide(const TextureLocation& location)
      : Resource(*location.Resource),
        Footprint(location.IsFootprint() ? location.Tag.pFootprint : nullptr),
        Offset(location.Position),
        Stencil(location.IsStencilPlane()) {
    if (Footprint) return;
    const ResourceDescription& desc = Resource.Desc;
    const uint32_t index = Low32(location.Position);
    Mip = index % desc.MipLevels;
    Slice = index / desc.MipLevels % desc.ArraySize();
    Plane = index / desc.MipLevels / desc.ArraySize();
  }

  const TORVA::Resource& Resource;
  const PlacedFootprint* Footprint;
  uint64_t Offset;  // Of a footprint.
  bool Stencil;
  uint32_t Mip = 0;
  uint32_t Slice = 0;
  uint32_t Plane = 0;
};

// How texel coordinates become the elements of the copy's views.
struct ElementShape {
  uint32_t BlockWidth = 1;
  uint32_t BlockHeight = 1;
  uint32_t Dwords = 1;  // Of a 96-bit texel, which the views take as three.

  uint32_t X(uint32_t texels) const { return texels / BlockWidth * Dwords; }
  uint32_t Y(uint32_t texels) const { return texels / BlockHeight; }
  uint32_t Width(uint32_t texels) const { return DivideRoundingUp(texels, BlockWidth) * Dwords; }
  uint32_t Height(uint32_t texels) const { return DivideRoundingUp(texels, BlockHeight); }
};

struct RegionRow {
  uint32_t Row;
  ElementShape Shape;
};

// The footprint's side takes the row of the texture's side.
RegionRow ChooseRegionRow(const RegionSide& destination, const RegionSide& source) {
  const RegionSide& texture = source.Footprint ? destination : source;
  const bool oneDimensional = texture.Resource.Desc.Dimension == ResourceDimension::Texture1D;
  if (destination.Resource.HasStencil || source.Resource.HasStencil) {
    const bool stencil = destination.Stencil || source.Stencil;
    return {stencil ? (oneDimensional ? 39u : 51u) : (oneDimensional ? 35u : 42u)};
  }
  if (IsPlanar(destination.Resource) || IsPlanar(source.Resource)) {
    const Format format = texture.Resource.Desc.Format;
    const bool luma = texture.Plane == 0;
    if (format == Format::Nv12) return {luma ? 52u : 54u};
    Require(format == Format::P010 || format == Format::P016);
    return {luma ? 53u : 42u};  // Two 16-bit chroma channels as one dword.
  }
  // Between two footprints, or a footprint and a buffer, the format is the footprint's.
  const PlacedFootprint* footprint =
      destination.Footprint ? destination.Footprint : source.Footprint;
  const bool byFootprint = footprint && (texture.Footprint || texture.Resource.Desc.IsBuffer());
  const hw::FormatDesc& format =
      hw::DescribeFormat(byFootprint ? footprint->Format : texture.Resource.Desc.Format);
  const uint32_t row =
      RequireRow(RegionCopyRow(DimensionOf(texture.Resource), format.BitsPerElement));
  return {row,
          {std::max(format.BlockWidth(), 1u), std::max(format.BlockHeight(), 1u),
           format.BitsPerElement == 96 ? 3u : 1u}};
}

// Where a view of a copy begins in its side, in texels, and its width in elements when that is
// not all of the side.
struct ViewOrigin {
  uint32_t X = 0;
  uint32_t Width = 0;
};

// A footprint as a surface of one slice of the copy's elements.
void PatchFootprintView(hw::SurfaceState& view, const RegionSide& side, const ElementShape& shape,
                        uint32_t slice, const ViewOrigin& origin) {
  const PlacedFootprint& footprint = *side.Footprint;
  const uint32_t elementBytes =
      hw::DescribeFormat(footprint.Format).BytesPerElement() / shape.Dwords;
  view.Set(view.Address, side.Resource.Address() + side.Offset +
                             uint64_t{slice} * footprint.DepthPitch +
                             uint64_t{shape.X(origin.X)} * elementBytes);
  view.Set(view.WidthMinus1, (origin.Width ? origin.Width : shape.Width(footprint.Width)) - 1);
  view.Set(view.HeightMinus1, shape.Height(footprint.Height) - 1);
  view.Set(view.PitchMinus1, footprint.RowPitch - 1);
  view.Set(view.Tiling, hw::TileMode::Linear);
  view.Set(view.QPitchDiv4, 0);
  view.Set(view.DepthMinus1, 0);
  view.Set(view.MinArrayElement, 0);
  view.Set(view.MinLod, 0);
}

// The extent of the source in texels, and the size of its plane of a planar resource.
Box SourceExtent(const RegionSide& source) {
  if (const PlacedFootprint* footprint = source.Footprint)
    return {.Right = footprint->Width, .Bottom = footprint->Height, .Back = footprint->Depth};
  const RlmLayout& layout = *source.Resource.Main.LayoutResource;
  const uint32_t chroma = source.Plane != 0 && !source.Stencil ? 1 : 0;
  return {.Right = std::max(layout.MipWidth(source.Mip) >> chroma, 1u),
          .Bottom = source.Resource.Desc.Dimension == ResourceDimension::Texture1D
                        ? 1u
                        : std::max(layout.MipHeight(source.Mip) >> chroma, 1u),
          .Back = source.Resource.Desc.Is3D() ? std::max(layout.MipDepth(source.Mip), 1u) : 1u};
}

void PatchRegionView(hw::SurfaceState& view, const RegionSide& side, const ElementShape& shape,
                     uint32_t slice, const ViewOrigin& origin) {
  if (side.Footprint) return PatchFootprintView(view, side, shape, slice, origin);
  if (side.Stencil) return PatchViewToSurface(view, side.Resource.Stencil);
  if (side.Plane != 0 && side.Resource.ExtraPlaneCount != 0)
    return PatchViewToSurface(view, side.Resource.Planes[side.Plane - 1]);
  PatchTextureView(view, side.Resource, side.Mip, slice, shape.X(origin.X), origin.Width);
}

}  // namespace

void CopyTextureRegionOnComputeList(CommandList& list, const TextureLocation& destination,
                                    const Point3D& position, const TextureLocation& source,
                                    const Box* box) {
  const RegionSide to(destination), from(source);
  if (!to.Footprint && !from.Footprint && to.Resource.Desc.IsBuffer() &&
      from.Resource.Desc.IsBuffer()) {
    const Box extent = box ? *box : SourceExtent(from);
    return CopyBufferOnComputeList(list, to.Resource, position.X, from.Resource, extent.Left,
                                   extent.Width());
  }
  const auto [row, shape] = ChooseRegionRow(to, from);
  const Box extent = box ? *box : SourceExtent(from);

  // A row of 96-bit texels wider than a view is copied in spans, whose views begin at the span.
  const uint32_t spanTexels = shape.Dwords == 3 ? (MaxPassWidth - 1) / 3 : UINT32_MAX;
  const bool inSpans = extent.Width() > spanTexels;

  KernelCopy copy(list);
  copy.Use(row);
  for (uint32_t done = 0; done < extent.Width(); done += spanTexels) {
    const uint32_t texels = std::min(spanTexels, extent.Width() - done);
    const uint32_t width = shape.Width(texels), height = shape.Height(extent.Height());
    const ViewOrigin fromOrigin{inSpans ? extent.Left + done : 0, inSpans ? width : 0};
    const ViewOrigin toOrigin{inSpans ? position.X + done : 0, inSpans ? width : 0};
    const std::array<uint32_t, 9> constants{shape.X(position.X + done - toOrigin.X),
                                            shape.Y(position.Y),
                                            0,
                                            0,
                                            shape.X(extent.Left + done - fromOrigin.X),
                                            shape.Y(extent.Top),
                                            0,
                                            height,
                                            width};
    // Each slice of a volume or a footprint has its own pair of views.
    for (uint32_t k = 0; k < extent.Depth(); ++k) {
      const auto [fromView, toView] =
          copy.WriteViews({&from.Resource, from.Mip, from.Slice, from.Plane},
                          {&to.Resource, to.Mip, to.Slice, to.Plane});
      PatchRegionView(fromView.State(), from, shape, extent.Front + k, fromOrigin);
      PatchRegionView(toView.State(), to, shape, position.Z + k, toOrigin);
      copy.SetConstants(constants);
      copy.Dispatch(width, height, 1);
    }
  }
  copy.Finish();
}

}  // namespace TORVA
