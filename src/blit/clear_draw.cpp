#include "blit/clear_draw.h"

#include <algorithm>
#include <limits>

#include "blit/clear_plan.h"
#include "blit/clear_surface.h"
#include "commandlist/rectangle_draw.h"

namespace TORVA {
namespace {

using hw::Pipe;

constexpr int32_t MaxStripWidth = 16384;
constexpr int32_t LastExactPosition = 1 << std::numeric_limits<float>::digits;

void WriteFlushBeforeInternalKernel(CommandList&, ChunkList& batch) {
  WritePipeControl(batch, Pipe::HdcPipelineFlush | Pipe::CsStall);
  WritePipeControl(batch, Pipe::HdcPipelineFlush | Pipe::RenderTargetCacheFlush | Pipe::CsStall |
                              Pipe::CopySourceFlush | Pipe::TileCacheFlush);
}

constexpr FlushRequest BeforeInternalKernel{.Tracked = FlushPreset::CopySource,
                                            .Immediate = WriteFlushBeforeInternalKernel,
                                            .ThenTracked = FlushPreset::UavBarrier};

constexpr Pipe FinishWrites =
    Pipe::DepthCacheFlush | Pipe::RenderTargetCacheFlush | Pipe::DepthStall | Pipe::CsStall;
constexpr FlushRequest FlushAfterAuxSurfaceFill{
    .Tracked = FlushPreset::AfterAuxSurfaceFill,
    .Immediate = PipeControls<FinishWrites | Pipe::TileCacheFlush>,
    .ThenTracked = FlushPreset::AfterHizClear};
constexpr FlushRequest FlushAfterInternalKernel{
    FlushPreset::AfterInternalKernel, CompletedPipeControl<FinishWrites | Pipe::HdcPipelineFlush>};

void RetypeBuffer(hw::SurfaceState& buffer, hw::SurfaceFormat format, uint32_t elementBytes,
                  uint32_t elementCount) {
  buffer.Set(buffer.Type, hw::SurfaceType::Buffer);
  buffer.Set(buffer.Format, format);
  buffer.Set(buffer.PitchMinus1, elementBytes - 1);
  buffer.SetBufferEntries(elementCount);
}

struct ClearPiece {
  Rect Area;
  uint32_t Slice = 0;
  uint64_t ByteOffset = 0;
  const ClearPlan::Piece* Shape = nullptr;  // In a split plan, the surface that the bytes form.
};

// A view in the form in which it is drawn to, and the walk over its pieces.
class ClearTarget {
 public:
  ClearTarget(const hw::SurfaceState& view, const ColorWords& values, Rects rects)
      : Surface(view),
        Color(values),
        m_extent(LevelExtent(view, view.Get(view.MinLod))),
        m_rects(rects) {
    const bool isRaw = view.Get(view.Format) == hw::SurfaceFormat::Raw;
    if (isRaw) Color.fill(values[0]);
    if ((isRaw && IsBuffer(view)) || view.Get(view.Type) == hw::SurfaceType::StructuredBuffer)
      RetypeBuffer(Surface, hw::SurfaceFormat::R32Uint, sizeof(uint32_t), m_extent.Width);

    m_plan = PlanInternalClear(Surface, rects);
    if (!m_plan.IsWide()) return;
    RetypeBuffer(Surface, m_plan.WideFormat, m_plan.BytesPerElement, m_plan.WideCount());
    Color = ConvertClearValueToFormat(values[0], m_plan.WideFormat);
    m_extent.Width /= m_plan.ElementsPerWide;
  }

  template <class Visit>
  void operator()(Visit&& visit) const {
    if (m_plan.IsSplit()) return ForEachShape(visit);
    m_extent.ForEachPart(m_rects, [&](const Rect& part) {
      SliceRange::Of(Surface)([&](uint32_t slice) { ForEachStrip(part, slice, visit); });
    });
  }

  hw::SurfaceState SurfaceOf(const ClearPiece& piece) const;

  hw::SurfaceState Surface;
  ColorWords Color;

 private:
  template <class Visit>
  void ForEachShape(Visit& visit) const {
    uint64_t offset = 0;
    for (const ClearPlan::Piece& shape : m_plan.Pieces()) {
      const Rect area{0, 0, static_cast<int32_t>(shape.Width), static_cast<int32_t>(shape.Rows)};
      visit(ClearPiece{area, 0, offset, &shape});
      offset += uint64_t{shape.BytesPerRow} * shape.Rows;
    }
  }

  // Only a buffer can be wider than one strip. Each is drawn where the first was, further along.
  // Vertices are floats, so a part that they cannot place exactly is reached by its address alone.
  template <class Visit>
  void ForEachStrip(const Rect& part, uint32_t slice, Visit& visit) const {
    const int32_t width = part.Right - part.Left;
    const uint64_t elementBytes = Surface.Get(Surface.PitchMinus1) + 1;
    const int32_t left = part.Left <= LastExactPosition - MaxStripWidth ? part.Left : 0;
    for (int32_t done = 0, strip = 0; done < width; done += strip) {
      strip = std::min(width - done, MaxStripWidth);
      const uint64_t offset = (part.Left - left + done) * elementBytes;
      visit(ClearPiece{{left, part.Top, left + strip, part.Bottom}, slice, offset});
    }
  }

  ViewExtent m_extent;
  Rects m_rects;
  ClearPlan m_plan;
};

hw::SurfaceState ClearTarget::SurfaceOf(const ClearPiece& piece) const {
  hw::SurfaceState state = Surface;
  if (const ClearPlan::Piece* shape = piece.Shape) {
    state.Set(state.Type, hw::SurfaceType::Texture2D);
    state.Set(state.WidthMinus1, shape->Width - 1);
    state.Set(state.HeightMinus1, shape->Rows - 1);
    state.Set(state.PitchMinus1, shape->BytesPerRow - 1);
    state.Set(state.Tiling, shape->Tiled ? hw::TileMode::TileY : hw::TileMode::Linear);
  }

  // A render target names its level in another field than a view that shaders write.
  state.Set(state.MipCountOrLod, state.Get(state.MinLod));
  state.Set(state.MinArrayElement, piece.Slice);
  if (state.Get(state.Array)) {
    state.Set(state.DepthMinus1, state.Get(state.ViewExtentMinus1) - piece.Slice);
    state.Set(state.MinLod, 0);
  }

  const bool ofAuxSurface = state.Get(state.AddressesAuxSurface);
  if (ofAuxSurface) state.Set(state.AuxiliaryMode, hw::AuxMode::None);
  const GpuAddress base = ofAuxSurface ? state.Get(state.AuxAddress) : state.Get(state.Address);
  state.Set(state.Address, base + piece.ByteOffset);
  return state;
}

void BuildClearDrawState(CommandList& list, const ClearTarget& target, bool scratchWrite) {
  RectangleDrawDesc desc = DescribeClearOf(target.Surface);
  desc.ScratchWrite = scratchWrite;
  RectangleDraw(list, hw::Templates.UavClear, desc)
      .Record(target, [&](const ClearPiece& part, auto& piece) {
        piece.Surfaces[0] = target.SurfaceOf(part);
        piece.Vertices[0] = ColorRectangle(part.Area, target.Color);
      });
}

}  // namespace

void ClearViewWithInternalKernel(CommandList& list, const hw::SurfaceState& view,
                                 const ColorWords& values, Rects rects) {
  list.SelectPipeline(PipelineKind::Blit);
  BuildClearDrawState(list, ClearTarget(view, values, rects), /*scratchWrite=*/true);
  list.RequestFlush(FlushAfterInternalKernel);
}

void FlushBeforeInternalKernel(CommandList& list) { list.RequestFlush(BeforeInternalKernel); }

void FillAuxSurface(CommandList& list, const Resource& resource, const hw::SurfaceState& view,
                    AuxBytes part) {
  constexpr ColorWords AllBits{UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
  list.SelectPipeline(PipelineKind::Blit);
  FlushBeforeInternalKernel(list);
  BuildClearDrawState(list, ClearTarget(AuxSurfaceAsBuffer(resource, view, part), AllBits, {}),
                      /*scratchWrite=*/false);
  list.RequestFlush(FlushAfterAuxSurfaceFill);
}

hw::SurfaceState AuxSurfaceAsBuffer(const Resource& resource, hw::SurfaceState view,
                                    AuxBytes part) {
  const uint64_t size = resource.Main.LayoutResource->AuxSize(RlmSurfaceKind::CompressionControl);
  const uint64_t offset = std::min(part.Offset, size);
  hw::SurfaceState buffer(hw::SurfaceType::Buffer, hw::SurfaceFormat::Raw);
  buffer.SetBufferEntries(std::min(part.Size, size - offset));
  buffer.Set(buffer.Address, view.Get(view.AuxAddress) + offset);

  // The view keeps its sampling, tile mapping and addresses, but for one level of one slice.
  view.Set(view.ViewExtentMinus1, 0);
  view.Set(view.MipCountOrLod, 0);
  for (const size_t dword :
       {view.SamplesLog2.FirstDword, view.MipTailStart.FirstDword, view.AuxAddress.FirstDword,
        view.AuxAddress.LastDword, view.ClearAddress.FirstDword, view.ClearAddress.LastDword}) {
    buffer.Dwords[dword] = view.Dwords[dword];
  }
  // The auxiliary address cannot point inside a page, so a part further in is named plainly.
  if (offset != 0) buffer.Set(buffer.AddressesAuxSurface, false);
  return buffer;
}

}  // namespace TORVA
