/*
 * Draws a colour resource over itself as a render target, with a resolve operation set in the
 * pixel shader command, so that the hardware rewrites its auxiliary data. TransitionResourceState
 * fixes the order: blit pipeline, flush, predicate, draw, end of predicate, flush. The surface
 * description is built once per call, then copied and narrowed to a mip and slice for each piece
 * of the draw. The same ColorResolve value picks the predicate, the mips covered and the
 * operation, so it must not change between these steps.
 */
#include "commandlist/barrier/color_resolve.h"

#include "commandlist/barrier/aux_state.h"
#include "commandlist/barrier/surface_range.h"
#include "commandlist/format_remap.h"
#include "commandlist/rectangle_draw.h"
#include "descriptor/surface_encoding.h"
#include "resource/clear_color_area.h"

namespace TORVA {
namespace {

// Both flushes go through EmitTransitionRenderFlush and differ only in their preset. The first is
// requested before the predicate begins, the second after it has ended.
constexpr FlushRequest FlushBeforeColorResolve{FlushPreset::BeforeColorResolve,
                                               EmitTransitionRenderFlush};
constexpr FlushRequest FlushAfterColorResolve{FlushPreset::AfterColorResolve,
                                              EmitTransitionRenderFlush};

// Types outside the listed cases are treated as plain buffers of R8 entries, one for each unit of
// width, and return before any height, pitch or array field is written.
void EncodeTargetShape(hw::SurfaceState& state, const Resource& resource, LayoutContext& layouts) {
  const RlmLayout& layout = *resource.Main.LayoutResource;
  switch (layout.Type()) {
    case RlmResourceType::None:
    case RlmResourceType::Texture1D: state.SetType(hw::SurfaceType::Texture1D); break;
    case RlmResourceType::Texture2D:
    case RlmResourceType::Primary: state.SetType(hw::SurfaceType::Texture2D); break;
    case RlmResourceType::Texture3D: state.SetType(hw::SurfaceType::Texture3D); break;
    default:
      state.SetType(hw::SurfaceType::Buffer);
      state.Set(state.Format, hw::SurfaceFormat::R8Uint);
      return state.SetBufferEntries(layout.Width());
  }

  const hw::FormatDesc& format = hw::DescribeFormat(resource.Desc.Format);
  uint64_t width = layout.Width();
  uint32_t height = layout.Height();
  // Block-compressed formats cannot be rendered to, so each block becomes one texel of an integer
  // format of the same size. A 250 by 130 texture with 4 by 4 blocks of 128 bits is described as
  // 63 by 33 texels of R32G32B32A32Uint. Rounding up keeps the partly filled blocks at the edges.
  if (layouts.IsBlockCompressed(format.RlmFormat)) {
    state.Set(state.Format, format.BitsPerElement == 128 ? hw::SurfaceFormat::R32G32B32A32Uint
                                                         : hw::SurfaceFormat::R32G32Uint);
    width = DivideRoundingUp(width, format.BlockWidth());
    height = DivideRoundingUp(height, format.BlockHeight());
  } else {
    state.Set(state.Format, ResolveRenderFormat(layouts, format.RlmFormat));
  }
  // The slices of a 3D texture are counted as depth, so it is never marked as an array.
  state.Set(state.Array, layout.Type() != RlmResourceType::Texture3D && layout.ArraySize() > 1);
  state.Set(state.WidthMinus1, width - 1);
  state.Set(state.HeightMinus1, height - 1);
  state.Set(state.DepthMinus1, layout.Depth() - 1);
  EncodePitch(state, layout);
}

void EncodeTargetAux(hw::SurfaceState& state, const Resource& resource) {
  const AuxiliaryState& surfaces = resource.Aux;
  // Multisample control data takes precedence; compression control is used only when the resource
  // has none.
  const SurfaceRecord& aux = surfaces.MultisampleControl.LayoutResource
                                 ? surfaces.MultisampleControl
                                 : surfaces.CompressionControl;
  const hw::AuxMode mode = AuxiliaryMode(resource);
  state.Set(state.AuxiliaryMode, mode);
  // Written ahead of the early return below, so the address is present even where the pitches are
  // left out.
  state.Set(state.AuxAddress, aux.GpuVa);

  // The hardware finds compression data through its own table, without these pitches.
  const RlmLayout* layout = aux.LayoutResource;
  if (!layout || (layout->Has(InfoFlags::RenderCompressed | InfoFlags::MediaCompressed) &&
                  mode != hw::AuxMode::CompressedMultisample)) {
    return;
  }
  state.Set(state.AuxPitchInTilesMinus1, layout->AuxPitchInTiles() - 1);
  state.Set(state.AuxQPitchDiv4, layout->AuxQPitch() / 4);
}

// The resource as a render target, but for the choice of mip and slice.
hw::SurfaceState BuildResolveTarget(const Device& device, const Resource& resource, bool discard) {
  const RlmLayout& layout = *resource.Main.LayoutResource;
  // Fields that are not set below keep the values of the template.
  hw::SurfaceState state = hw::Templates.PartialResolve.Surface;
  EncodeTargetShape(state, resource, device.Layout());
  state.Set(state.Tiling, TileModeOfKind(layout.TileKind()));
  state.Set(state.HorizontalAlignment, layout.HorizontalAlignment());
  state.Set(state.VerticalAlignment, layout.VerticalAlignment());
  state.Set(state.QPitchDiv4, layout.QPitch() / 4);
  state.SetMocs(device.Layout().CacheControl(layout), layout.ProtectionTag() != 0);
  state.Set(state.CornerTexelMode, layout.Has(InfoFlags::ExtensionLayout));
  state.Set(state.LayoutExtension, layout.SurfaceExtension());
  state.Set(state.MipTailStart, layout.MipTailStart());
  state.Set(state.TiledResourceMode, layout.TiledResourceMode());
  state.Set(state.Address, resource.Address());
  EncodeTargetAux(state, resource);

  const GpuAddress area = resource.ClearColor.GpuVa;
  // A discard needs a clear address even if the resource has no clear colour area, and then gets
  // the scratch address. With neither an area nor a discard, the field is left as the template has
  // it.
  if (area || discard) state.EnableClearAddress(area ? area : device.ConstantPage.ScratchAddress());
  return state;
}

// For an array the view runs from the chosen slice to the last one. Slice 2 of 6 gives a first
// element of 2 and an extent and depth of 3, both stored minus one, which stands for slices 2 to
// 5. This replaces the depth that EncodeTargetShape wrote.
void SelectTargetSlice(hw::SurfaceState& state, const RlmLayout& layout, const ResolvedSlice& at) {
  state.Set(state.MipCountOrLod, at.Mip);
  state.Set(state.MinArrayElement, at.Slice);
  if (layout.Type() == RlmResourceType::Texture3D) {
    state.Set(state.ViewExtentMinus1, at.EndSlice - 1);
  } else if (const uint32_t size = layout.ArraySize(); size > 1) {
    state.Set(state.ViewExtentMinus1, size - 1 - at.Slice);
    state.Set(state.DepthMinus1, size - 1 - at.Slice);
  }
}

// Compression outranks Discard, since a full resolve leaves no compressed blocks behind. FastClear
// alone changes nothing here and runs with the operation that the PartialResolve template already
// holds.
void SetResolveOperation(hw::Ps& ps, ColorResolve resolve) {
  if (resolve.Compression) {
    ps.Set(ps.Resolve, hw::ResolveType::Full);
  } else if (resolve.Discard) {
    ps.Set(ps.Resolve, hw::ResolveType::FastClear);
    ps.Set(ps.FastClear);
  }
}

void DrawColorResolve(CommandList& list, const Resource& resource, uint32_t subresource,
                      ColorResolve resolve) {
  const RlmLayout& layout = *resource.Main.LayoutResource;
  const GpuAddress area = resource.ClearColor.GpuVa;
  SurfaceRange range(layout, subresource);
  // A fast clear that keeps its colour in the area covers only the first mip.
  if (resolve.FastClear && !resolve.Compression && area) range.MipCount = 1;

  RectangleDraw draw(list, hw::Templates.PartialResolve,
                     {.Width = Low32(layout.Width()),
                      .Height = layout.Height(),
                      .SamplesLog2 = hw::SampleCountCode(layout.SampleCount())});
  // One rectangle per mip is enough, because all slices of a mip have the same size: 3 mips of 6
  // slices share 3 rectangles among 18 pieces. The count must be taken after the range has been
  // cut down above.
  const auto rectangles = draw.ShareRectangles(range.MipCount);
  for (uint32_t i = 0; i < range.MipCount; ++i) {
    // Rectangles are numbered from the start of the range, not from mip 0. In a range that begins
    // at mip 2, mip 3 uses rectangle 1.
    const uint32_t mip = range.FirstMip + i;
    rectangles[i] = PlainRectangle({0, 0, layout.MipWidth(mip), layout.MipHeight(mip)});
  }

  const hw::SurfaceState target = BuildResolveTarget(list.GetDevice(), resource, resolve.Discard);
  draw.Record(
      range,
      [&](const ResolvedSlice& at, auto& piece) {
        // Each piece gets its own copy, as SelectTargetSlice overwrites fields that differ between
        // slices.
        piece.Surfaces[0] = target;
        SelectTargetSlice(piece.Surfaces[0], layout, at);
        piece.Vertices = rectangles.Part(at.Mip - range.FirstMip);
        SetResolveOperation(piece.Commands.Ps, resolve);
      },
      [&](auto& group) {
        hw::CopyMemMem& copy = group.Setup.CopyDescriptor;
        copy = hw::CopyMemMem(group.FirstSurfaceAddress, area + ClearColorArea::Descriptor);
        // Without an area the command just built would refer to a bare offset, so it is blanked
        // while keeping its place in the setup.
        if (!area) hw::Blank(copy);
      });
}

// A resolve that only discards gets no predicate and is drawn unconditionally. EndResolvePredicate
// has to test the same flags in the same order, or a predicate would be closed by the wrong
// counterpart.
void BeginResolvePredicate(CommandList& list, const Resource& resource, ColorResolve resolve) {
  if (resolve.Compression && resolve.FastClear) return PredicateOnEither(list, resource);
  if (resolve.Compression) return PredicateOnCompression(list, resource);
  if (resolve.FastClear) return PredicateOnFastClear(list, resource);
}

void EndResolvePredicate(CommandList& list, const Resource& resource, uint32_t subresource,
                         ColorResolve resolve) {
  const RlmLayout& layout = *resource.Main.LayoutResource;
  // One subresource counts as the whole resource if there is no other. Subresource 0 is whole for
  // a texture with one mip and one slice, but not for one with four mips.
  const bool whole =
      subresource == AllSubresources || (layout.MipCount() == 1 && layout.ArraySize() == 1);
  if (resolve.Compression && resolve.FastClear) return EndEitherPredicate(list, resource, whole);
  if (resolve.Compression) return EndCompressionPredicate(list, resource, whole);
  if (resolve.FastClear) return EndFastClearPredicate(list, resource, whole);
}

}  // namespace

void TransitionResourceState(CommandList& list, const Resource& resource, uint32_t subresource,
                             ColorResolve resolve) {
  list.SelectPipeline(PipelineKind::Blit);
  list.RequestFlush(FlushBeforeColorResolve);
  BeginResolvePredicate(list, resource, resolve);
  DrawColorResolve(list, resource, subresource, resolve);
  EndResolvePredicate(list, resource, subresource, resolve);
  list.RequestFlush(FlushAfterColorResolve);
}

}  // namespace TORVA
