// ResolveSubresource, and the averaging, minimum and maximum resolves of ResolveSubresourceRegion:
// one rectangle whose pixel shader combines the samples of the source.

#include "blit/copy/texture_location.h"
#include "blit/resolve/resolve_draws.h"
#include "blit/resolve/resolve_surface.h"
#include "commandlist/rectangle_draw.h"
#include "descriptor/surface_encoding.h"

namespace TORVA {
namespace {

// The layout library's codes in which the two surfaces are bound.
struct ResolveFormats {
  uint32_t Destination = 0;
  uint32_t Source = 0;
  bool OfStencil = false;  // Both surfaces are their resource's stencil plane.
};

ResolveFormats ChooseResolveFormats(Format format) {
  Require(hw::IsFormatInRange(format));
  switch (format) {
    case Format::R32FloatX8X24Typeless: return {RlmFormat::R32Float, RlmFormat::R32Float};
    case Format::X32TypelessG8X24Uint:
    case Format::X24TypelessG8Uint: return {RlmFormat::R8Uint, RlmFormat::R8Uint, true};
    case Format::R24UnormX8Typeless: return {RlmFormat::R32Uint, RlmFormat::R24UnormX8};
    default: {
      const uint32_t code = hw::DescribeFormat(format).RlmFormat;
      return {code, code};
    }
  }
}

// Depth is written plainly, unless the adapter reads a depth source through its compression.
hw::AuxMode ResolveAuxMode(const CommandList& list, const Resource& resource, bool isSource) {
  const bool depthStencil = resource.Desc.IsDepthStencil() || resource.HasStencil;
  const bool keepsCompression = isSource && list.Info().Features.CompressedResolveSource;
  return depthStencil && !keepsCompression ? hw::AuxMode::None : AuxiliaryMode(resource);
}

ResolveSurface DescribeResolveSide(const CommandList& list, const Resource& resource, bool isSource,
                                   bool ofStencil) {
  ResolveSurface surface = MainResolveSurface(resource, ResolveAuxMode(list, resource, isSource));
  if (ofStencil) {
    // A resource without a stencil plane has no layout to read or write there.
    surface.Layout = &Required(resource.Stencil.LayoutResource);
    surface.Address = resource.Stencil.GpuVa;
  }
  return surface;
}

ResolveSource ClassifySource(uint32_t sourceCode, Format format, const ResolveSurface& source) {
  if (sourceCode == RlmFormat::R24UnormX8) return ResolveSource::Depth;
  if (hw::DescribeFormat(format).IsInteger()) return ResolveSource::Integer;
  return source.AuxLayout ? ResolveSource::CompressedColor : ResolveSource::Color;
}

ResolveFilter FilterOf(ResolveMode mode) {
  if (mode == ResolveMode::Minimum) return ResolveFilter::Minimum;
  return mode == ResolveMode::Maximum ? ResolveFilter::Maximum : ResolveFilter::Average;
}

hw::SurfaceState BindResolveSide(LayoutContext& layouts, const ResolveSurface& side, uint32_t code,
                                 uint32_t slice) {
  const RlmLayout& layout = *side.Layout;
  hw::SurfaceState state = FillResolveSurface(layouts, side, code, slice);
  state.SetMocs(layouts.CacheControl(layout), layout.ProtectionTag() != 0);
  if (EncodeSamples(state, layout)) {
    state.Set(state.DepthSampleLayout,
              layout.Has(UsageFlags::Depth) || layout.Has(UsageFlags::SeparateStencil));
  }
  return state;
}

// Where the rectangle lies in both surfaces. A region resolves the request's rectangle to its
// position, with the slices and the level of its subresources; otherwise the whole source lands
// on the whole destination, and both surfaces begin at their first slice.
struct ResolveGeometry {
  ResolveGeometry(const ResolveRequest& blit, const RlmLayout& to, const RlmLayout& from)
      : Region(blit.FromRegion || to.ArraySize() > 1 || from.ArraySize() > 1),
        At(LayoutPlace::OfAnySubresource(to, blit.DestinationSubresource)),
        Of(LayoutPlace::OfAnySubresource(from, blit.SourceSubresource)) {
    const Rect* rect = Region ? blit.SourceRect : nullptr;
    const RlmLayout& whole = Region ? from : to;
    Width = rect ? rect->Right - rect->Left : Low32(whole.Width());
    Height = rect ? rect->Bottom - rect->Top : whole.Height();
    const uint32_t left = rect ? rect->Left : 0, top = rect ? rect->Top : 0;
    const uint32_t x = Region ? blit.X : 0, y = Region ? blit.Y : 0;
    Target = PixelRect(x, y, uint64_t{x} + Width, uint64_t{y} + Height);
    Texels = PixelRect(left, top, uint64_t{left} + Width, uint64_t{top} + Height);
  }

  bool Region;
  LayoutPlace At;  // In the destination.
  LayoutPlace Of;  // In the source.
  uint32_t Width;
  uint32_t Height;
  PixelRect Target;
  PixelRect Texels;
};

}  // namespace

void EmitResolveBlit(CommandList& list, const ResolveRequest& blit) {
  const ResolveFormats formats = ChooseResolveFormats(blit.Format);
  const ResolveSurface destination =
      DescribeResolveSide(list, blit.Destination, false, formats.OfStencil);
  const ResolveSurface source = DescribeResolveSide(list, blit.Source, true, formats.OfStencil);
  if (IsUnusable(blit.SourceRect)) return;

  LayoutContext& layouts = list.GetDevice().Layout();
  const ResolveGeometry geometry(blit, *destination.Layout, *source.Layout);
  const bool region = geometry.Region;
  const ResolveFilter filter = region ? FilterOf(blit.Mode) : ResolveFilter::Average;
  const InternalShader& shader = InternalShaderTable[ShaderIndex::Resolve(
      ClassifySource(formats.Source, blit.Format, source), filter, source.Layout->SampleCount())];
  hw::SurfaceState destinationState =
      BindResolveSide(layouts, destination, formats.Destination, region ? geometry.At.Slice : 0);
  destinationState.Set(destinationState.MipCountOrLod, geometry.At.Mip);
  const hw::SurfaceState sourceState =
      BindResolveSide(layouts, source, formats.Source, region ? geometry.Of.Slice : 0);

  list.SelectPipeline(PipelineKind::Blit);
  list.RequestFlush(FlushForResolve);
  // One program flow serves a whole resolve of a plain source only.
  const bool singleFlow = !region && !source.AuxLayout;
  RectangleDraw draw(list, hw::Templates.Resolve,
                     {.Shader = &shader,
                      .OrderIndependent = true,
                      .Width = geometry.Width,
                      .Height = geometry.Height,
                      .ScratchWrite = true});
  draw.Record(
      std::views::single(0),
      [&](int, auto& piece) {
        piece.Surfaces[0] = destinationState;
        piece.Surfaces[1] = sourceState;
        piece.Vertices[0] =
            SourcedRectangle(geometry.Target, geometry.Texels, 0, region ? 0.0f : 1.0f);
      },
      [&](auto& group) { group.Setup.Ps.Set(hw::Ps::SingleProgramFlow, singleFlow); });
  list.RequestFlush(FlushForResolve);
}

void CommandList::ResourceResolveSubresource(const Resource& destination,
                                             uint32_t destinationSubresource,
                                             const Resource& source, uint32_t sourceSubresource,
                                             Format format) {
  ++Work.Copies;
  FlushBarrierBatch();
  if (!source.Desc.IsMultisampled() || m_device.ResolvesAsCopies) {
    return CopyTextureRegion({&destination, destinationSubresource}, {},
                             {&source, sourceSubresource}, nullptr);
  }
  EmitResolveBlit(*this, {destination, destinationSubresource, 0, 0, source, sourceSubresource,
                          nullptr, format, ResolveMode::Average, false});
}

}  // namespace TORVA
