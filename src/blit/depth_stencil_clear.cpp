#include "blit/depth_stencil_clear.h"

#include "blit/clear_color.h"
#include "commandlist/barrier/depth_resolve.h"
#include "commandlist/rectangle_draw.h"

namespace TORVA {
namespace {

using hw::Pipe;

template <Pipe Extra>
constexpr FlushRequest FlushBeforeHizClear{
    FlushPreset::BeforeHizClear,
    CompletedPipeControl<Pipe::DepthCacheFlush | Pipe::RenderTargetCacheFlush | Pipe::CsStall |
                         Extra>};
constexpr FlushRequest FlushAfterHizClear{FlushPreset::AfterHizClear, FinishFastClear.Immediate,
                                          FlushTiming::Deferred};
constexpr FlushRequest FlushAfterDepthStencilClear{FlushPreset::ClearDraw, nullptr,
                                                   FlushTiming::Deferred};

// 3DSTATE_WM_HZ_OP has no predicate bit of its own.
struct HizClearRun {
  hw::SetPredicate Begin;
  hw::WmHzOp Operation;
  hw::SetPredicate End;
  hw::PipeControl Flush;
};

bool ClearsDepth(const DepthStencilClear& clear) { return HasAny(clear.Flags, ClearFlags::Depth); }

bool ClearsStencil(const DepthStencilViewDescriptor& view, const DepthStencilClear& clear) {
  return HasAny(clear.Flags, ClearFlags::Stencil) && view.Stencil.Get(view.Stencil.WriteEnable);
}

GpuAddress FloatDepthAddress(const DepthStencilViewDescriptor& view) {
  return view.ClearValueAddress + ClearColorArea::FloatDepth(view.Depth.Get(view.Depth.Format));
}

template <class Buffer>
void WriteOnlySlice(Buffer& buffer, uint32_t slice) {
  buffer.Set(buffer.WriteEnable);
  buffer.Set(buffer.MinArrayElement, slice);
  buffer.Set(buffer.DepthMinus1, 0);
  buffer.Set(buffer.ViewExtentMinus1, 0);
}

template <class Buffer>
void EmitHizSlice(ChunkList& batch, const Buffer& ofView, uint32_t slice, bool cleared) {
  auto& buffer = batch.Emit<Buffer>(ofView);
  buffer.Set(buffer.MinArrayElement, slice);
  if (!cleared) return;
  buffer.Set(buffer.Type, hw::SurfaceType::Texture2D);
  WriteOnlySlice(buffer, slice);
}

void EmitHizSetup(ChunkList& batch, const DepthStencilViewDescriptor& view,
                  const DepthStencilClear& clear) {
  using SetupRun = hw::DepthClearHizOpTemplate::SetupRun;
  batch.EnsureRoom(sizeof(SetupRun));
  const GpuAddress address = batch.Position().GpuVa;
  auto& setup = batch.Emit<SetupRun>(hw::Templates.DepthClearHizOp.Setup);
  setup.Multisample.Set(hw::Multisample::SamplesLog2, hw::SampleCountCode(view.SampleCount));
  setup.HierDepth = view.HierDepth;

  if (ClearsDepth(clear) && view.ClearValueAddress)
    return setup.ClearValue.ReadFrom(FloatDepthAddress(view),
                                     address + offsetof(SetupRun, ClearValue));
  hw::Blank(setup.ClearValue);
  if (ClearsDepth(clear)) setup.ClearValue.Params = hw::ClearParams(clear.Depth);
}

HizClearRun DescribeHizClear(const CommandList& list, const DepthStencilViewDescriptor& view,
                             const DepthStencilClear& clear) {
  HizClearRun run{.Flush{Pipe::DepthCacheFlush | Pipe::DepthStall, hw::PostSync::WriteImmediate,
                         list.GetDevice().ConstantPage.ScratchAddress()}};
  if (list.Draw.PredicationActive) run.Begin = hw::SetPredicate(hw::SkipCommands::WhenResultClear);

  hw::WmHzOp& op = run.Operation;
  op.Set(op.DepthClear, ClearsDepth(clear));
  if (ClearsStencil(view, clear)) {
    op.Set(op.StencilClear);
    op.Set(op.StencilValue, clear.Stencil);
  }
  op.Set(op.FullSurfaceClear, view.WholeResource);
  op.Set(op.SamplesLog2, hw::SampleCountCode(view.SampleCount));
  op.Set(op.SampleMask, (1u << view.SampleCount) - 1);
  return run;
}

// Once one operation has left a part out, none of the later ones counts as clearing all.
void EmitHizOperations(ChunkList& batch, HizClearRun& run, const ViewExtent& extent, Rects rects) {
  const Rect whole = extent.Whole();
  hw::WmHzOp& op = run.Operation;
  for (const Rect& rect : rects.empty() ? Rects(&whole, 1) : rects) {
    if (IsEmpty(rect) || rect.Right <= 0 || rect.Bottom <= 0) continue;
    const Rect part = extent.Clamp(rect);
    if (part != whole) op.Set(op.FullSurfaceClear, false);
    op.Set(op.Left, part.Left);
    op.Set(op.Top, part.Top);
    op.Set(op.Right, part.Right);
    op.Set(op.Bottom, part.Bottom);
    batch.Emit<HizClearRun>(run);
  }
}

// Two samples are drawn with the mask of four.
uint32_t DrawnSampleMask(uint32_t sampleCount) {
  return (1u << (sampleCount == 2 ? 4 : sampleCount)) - 1;
}

void CompleteDrawSetup(hw::DepthStencilClearTemplate::SetupRun& setup, GpuAddress setupAddress,
                       const DepthStencilViewDescriptor& view, const DepthStencilClear& clear) {
  setup.SampleMask.Set(hw::SampleMask::Mask, DrawnSampleMask(view.SampleCount));
  setup.HierDepth = view.HierDepth;

  // Both comparisons of the template always pass.
  hw::WmDepthStencil& tests = setup.DepthStencil;
  tests.Set(tests.DepthWrite, ClearsDepth(clear));
  if (ClearsStencil(view, clear)) {
    tests.Set(tests.StencilTest);
    tests.Set(tests.StencilWrite);
    tests.Set(tests.FrontPassOp, hw::StencilOp::Replace);
    tests.Set(tests.FrontWriteMask, tests.FrontWriteMask.Max);
    tests.Set(tests.FrontReference, clear.Stencil);
  }

  hw::ClearValueRun& value = setup.ClearValue;
  if (ClearsDepth(clear) && view.ClearValueAddress) {
    return value.ReadFrom(
        FloatDepthAddress(view),
        setupAddress + offsetof(hw::DepthStencilClearTemplate::SetupRun, ClearValue));
  }
  hw::Blank(value.Copy);
  hw::Blank(value.Jump);
  hw::Blank(value.Params);
}

GpuAddress HizAddress(const DepthStencilViewDescriptor& view) {
  return view.HierDepth.Get(view.HierDepth.Address);
}

bool CanHizClear(const DepthStencilViewDescriptor& view, float depth) {
  return view.Depth.Get(view.Depth.HizEnable) && view.ClearValueAddress != 0 &&
         depth == view.OptimizedClearValue.DepthStencil.Depth;
}

void ClearThroughHiz(CommandList& list, const DepthStencilViewDescriptor& view, bool isBound,
                     const DepthStencilClear& clear) {
  if (ClearsDepth(clear)) {
    WriteDepthClearValue(list, *view.Target, view.ClearValueAddress,
                         view.Depth.Get(view.Depth.Format), clear.Depth,
                         list.Draw.PredicationActive);
    if (isBound) list.Batch(PipelineKind::Graphics).Emit<hw::ClearParams>(clear.Depth);
  }
  EmitDepthStencilClear(list, view, clear);
  if (const GpuAddress hiz = HizAddress(view)) list.Blit.HizSurfaces.insert(hiz);
  MarkDepthCompressed(list, *view.Target);
}

void FlushBeforeHizResolve(CommandList& list) { EmitTransitionRenderFlush(list, list.Batch()); }

// A draw relies on the HiZ surface, which may hold anything before its first clear.
void InitializeHiz(CommandList& list, const DepthStencilViewDescriptor& view) {
  const GpuAddress hiz = HizAddress(view);
  if (hiz == 0 || list.Blit.HizSurfaces.contains(hiz)) return;

  const Resource& resource = *view.Target;
  if (list.GetAdapter().AilFeatures.AilInjectTileCacheFlush.IsEnabled() && resource.IsPlaced() &&
      resource.Desc.Format == Format::R32G8X24Typeless) {
    FlushBeforeHizResolve(list);
  }
  EmitDepthStencilBuffers(list, resource, AllSubresources, DepthResolve::HiZ);
}

}  // namespace

void EmitDepthStencilClear(CommandList& list, const DepthStencilViewDescriptor& view,
                           const DepthStencilClear& clear) {
  const hw::DepthClearHizOpTemplate& commands = hw::Templates.DepthClearHizOp;
  list.SelectPipeline(PipelineKind::Blit);
  list.RequestFlush(view.HierDepth.Get(view.HierDepth.WriteThrough)
                        ? FlushBeforeHizClear<Pipe::TileCacheFlush>
                        : FlushBeforeHizClear<Pipe::None>);
  UpdateD16Mode(list, view);

  ChunkList& batch = list.Batch();
  batch.Emit<hw::PixelStageOffRun>(commands.Prologue);
  EmitHizSetup(batch, view, clear);
  HizClearRun run = DescribeHizClear(list, view, clear);
  SliceRange::Of(view.Depth)([&](uint32_t slice) {
    EmitHizSlice(batch, view.Stencil, slice, ClearsStencil(view, clear));
    EmitHizSlice(batch, view.Depth, slice, ClearsDepth(clear));
    EmitHizOperations(batch, run, LevelExtent(view.Depth), clear.Rectangles);
  });

  if (list.Workarounds().BlitScratchWrite) WriteCompletedPipeControl(list, batch, Pipe::None);
  auto& closing = batch.Emit<hw::DepthClearHizOpTemplate::ClosingRun>(commands.Closing);
  closing.Flush.Set(hw::PipeControl::Address, list.GetDevice().ConstantPage.ScratchAddress());
  if (clear.Rectangles.empty()) hw::Blank(closing.Flush);

  list.RequestFlush(FlushAfterHizClear);
  list.Restore.Mask |= RestoreMask::DepthStencil;
}

void EmitDepthStencilDrawClear(CommandList& list, const DepthStencilViewDescriptor& view,
                               const DepthStencilClear& clear) {
  list.SelectPipeline(PipelineKind::Blit);
  UpdateD16Mode(list, view);

  const ViewExtent base = BaseExtent(view.Depth);
  RectangleDraw draw(list, hw::Templates.DepthStencilClear,
                     {.Width = static_cast<uint32_t>(base.Width),
                      .Height = static_cast<uint32_t>(base.Height),
                      .SamplesLog2 = hw::SampleCountCode(view.SampleCount)});
  const ViewExtent extent = LevelExtent(view.Depth);
  auto* next =
      draw.ShareRectangles(extent.CountParts(clear.Rectangles), CountGiven(clear.Rectangles))
          .Rectangles;
  extent.ForEachPart(clear.Rectangles,
                     [&](const Rect& part) { *next++ = PlainRectangle(part, clear.Depth); });

  draw.Record(
      SliceRange::Of(view.Depth),
      [&](uint32_t slice, auto& piece) {
        piece.Commands.Depth = view.Depth;
        piece.Commands.Stencil = view.Stencil;
        if (ClearsDepth(clear)) WriteOnlySlice(piece.Commands.Depth, slice);
        if (ClearsStencil(view, clear)) WriteOnlySlice(piece.Commands.Stencil, slice);
      },
      [&](auto& group) { CompleteDrawSetup(group.Setup, group.SetupAddress, view, clear); });

  list.RequestFlush(FlushAfterDepthStencilClear);
  list.Restore.Mask |= RestoreMask::All;
}

void ClearDepthStencilView(CommandList& list, D3D12DDI_CPU_DESCRIPTOR_HANDLE handle,
                           const DepthStencilClear& clear) {
  ++list.Work.Copies;
  list.FlushBarrierBatch();
  const auto view = LoadDescriptor<DepthStencilViewDescriptor>(handle);
  const ViewExtent level = BaseExtent(view.Depth).AtLevel(view.Depth.Get(view.Depth.Lod));
  const bool whole = level.IsCoveredBy(clear.Rectangles);

  if (whole && CanHizClear(view, clear.Depth)) {
    const bool isBound = handle.Address == list.Targets.DepthViewWithClearValue.Address;
    return ClearThroughHiz(list, view, isBound, clear);
  }
  if (ClearsDepth(clear) && (whole || clear.Rectangles.size() > 1)) InitializeHiz(list, view);
  EmitDepthStencilDrawClear(list, view, clear);
}

}  // namespace TORVA
