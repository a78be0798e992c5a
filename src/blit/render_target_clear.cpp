/*
 * Clears a render target view in one of two ways. When CanFastClear accepts the view, the colour
 * and the rectangles, the converted colour goes to the resource's clear-colour area and a fast
 * clear is recorded. Otherwise EmitRenderTargetClear draws the rectangles into the view's slices,
 * between two flush requests. Pending barriers are flushed before either path begins.
 */
#include "blit/clear_color.h"
#include "blit/clear_surface.h"
#include "blit/clears.h"
#include "blit/fast_clear.h"
#include "commandlist/rectangle_draw.h"

namespace TORVA {
namespace {

constexpr FlushRequest FlushBeforeRenderTargetClear{FlushPreset::ClearDraw};
constexpr FlushRequest FlushAfterRenderTargetClear{
    FlushPreset::ClearDraw,
    CompletedPipeControl<hw::Pipe::RenderTargetCacheFlush | hw::Pipe::CsStall>};

// Either zero counts.
bool IsAllZero(const FloatColor& color) { return color == FloatColor{}; }

// A single-sampled surface never matches, whatever its format.
bool IsSmallMultisampled(const hw::SurfaceState& state) {
  constexpr hw::FormatRange SmallFormats[] = {
      {0x100, 0x101}, {0x106, 0x10E}, {0x11C, 0x11F}, {0x140, 0x143}, {0x149, 0x14A}};
  return state.Get(state.SamplesLog2) != 0 && hw::IsAmong(state.Get(state.Format), SmallFormats);
}

// The writes to the clear-colour area obey no predicate, so a predicated clear is always drawn.
bool CanFastClear(const CommandList& list, const RenderTargetViewDescriptor& view,
                  const FloatColor& color, Rects rects) {
  const hw::SurfaceState& state = view.State;
  if (list.Workarounds().NoFastClearOfSmallMultisampledFormats && IsSmallMultisampled(state))
    return false;
  // This format takes the fast path only for zero: a red of 0.5 is drawn.
  if (state.Get(state.Format) == hw::SurfaceFormat::R11G11B10Float && !IsAllZero(color))
    return false;
  // A fast clear gives the whole surface one colour, so a view of part of the resource, or
  // rectangles that leave some of its extent uncovered, must be drawn. A zero ClearColorAddress
  // means there is nowhere to write the colour.
  return view.Compressed && view.WholeResource && view.ClearColorAddress != 0 &&
         IsCompressedView(state) && !list.Draw.PredicationActive &&
         BaseExtent(state).IsCoveredBy(rects);
}

void PackClearColor(CommandList& list, const RenderTargetViewDescriptor& view,
                    const FloatColor& color) {
  const hw::SurfaceState& state = view.State;
  WriteRenderTargetClearColor(list, PipelineKind::Blit, view.ClearColorAddress,
                              ClearColorArea::FastCleared, state.Get(state.Descriptor),
                              ConvertClearValue(color, state.Get(state.Format)), *view.Target);
}

// Takes the surface state by value, since its clear address may be replaced for this draw alone;
// the caller's view keeps its own.
void EmitRenderTargetClear(CommandList& list, hw::SurfaceState target, const FloatColor& color,
                           Rects rects) {
  // The resource's own clear colour belongs to its first level.
  const uint32_t level = target.Get(target.MipCountOrLod);
  // Other levels point at a page of constants instead: the zeros for an all-zero colour, the ones
  // for any other. This must come before DescribeClearOf and SliceOfTarget, which are given the
  // changed state.
  if (target.Get(target.ClearAddressEnable) && level != 0) {
    const ConstantPage& page = list.GetDevice().ConstantPage;
    target.Set(target.ClearAddress, IsAllZero(color) ? page.ZerosAddress() : page.OnesAddress());
  }

  list.SelectPipeline(PipelineKind::Blit);
  list.RequestFlush(FlushBeforeRenderTargetClear);

  RectangleDraw draw(list, hw::Templates.RenderTargetClear, DescribeClearOf(target));
  const ViewExtent extent = LevelExtent(target, level);
  const ColorWords words = ConvertClearValue(color, target.Get(target.Format));
  // CountParts must agree with ForEachPart, because `next` advances once for each part through the
  // room reserved by that count. The rectangles are written once and shared by the slices, which
  // differ only in their surface.
  auto* next = draw.ShareRectangles(extent.CountParts(rects), CountGiven(rects)).Rectangles;
  extent.ForEachPart(rects, [&](const Rect& part) { *next++ = ColorRectangle(part, words); });

  const SliceRange slices = SliceRange::Of(target);
  draw.Record(slices, [&](uint32_t slice, auto& piece) {
    piece.Surfaces[0] = SliceOfTarget(target, slice, slices.End());
  });
  list.RequestFlush(FlushAfterRenderTargetClear);
}

}  // namespace

void ClearRenderTargetView(CommandList& list, D3D12DDI_CPU_DESCRIPTOR_HANDLE handle,
                           const FloatColor& color, Rects rects) {
  ++list.Work.Copies;
  list.FlushBarrierBatch();
  const auto view = LoadDescriptor<RenderTargetViewDescriptor>(handle);

  if (CanFastClear(list, view, color, rects)) {
    list.SelectPipeline(PipelineKind::Blit);
    PackClearColor(list, view, color);
    // The request points into the local view, so that pointer holds only until this function
    // returns.
    return Emit3DFastClear(list, {FastClearOf::RenderTarget, &view.State, view.ClearColorAddress});
  }

  // Only a drawn clear gets here. A view may have no Target, and then there is no clear state to
  // reset.
  if (list.GetAdapter().AilFeatures.AilInitializeClearColorSurface.OnRenderTargetClear &&
      view.Target)
    ResetClearState(list.Batch(PipelineKind::Blit), *view.Target);
  EmitRenderTargetClear(list, view.State, color, rects);
}

}  // namespace TORVA
