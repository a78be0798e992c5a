/*
 * Fast-clears a surface by drawing a rectangle into its slices through the 3D pipeline.
 * Emit3DFastClear chooses the flushes by the kind of view, and DrawFastClear records the draw,
 * giving each piece a surface state of its own. The rectangle is not in texels: FastClearExtent
 * scales the level down according to sample count, tiling and element size.
 * FastClearUnorderedAccessViewWith3D prepares the pipeline, colour and format for an
 * unordered-access view and then takes the same path.
 */
#include "blit/clear_color.h"
#include "blit/clear_surface.h"
#include "blit/fast_clear.h"
#include "commandlist/rectangle_draw.h"

namespace TORVA {
namespace {

using hw::Pipe;

// Before is handed to the draw, which places it ahead of its pieces. After is requested once the
// draw is recorded.
struct FastClearFlushes {
  FlushRequest Before;
  FlushRequest After;
};

constexpr FastClearFlushes FlushesAround3DFastClear(FastClearOf view) {
  const bool ofTarget = view == FastClearOf::RenderTarget;
  return {
      {ofTarget ? FlushPreset::Before3DFastClear : FlushPreset::BeforeUav3DFastClear},
      {ofTarget ? FlushPreset::After3DFastClear : FlushPreset::AfterUav3DFastClear,
       CompletedPipeControl<Pipe::RenderTargetCacheFlush | Pipe::CsStall | Pipe::TileCacheFlush>,
       FlushTiming::Deferred}};
}

// Tiles are counted in pixels of the draw, four of which span one of them each way.
ViewExtent CoverWithTiles(ViewExtent level, int32_t tileWidth, int32_t tileHeight) {
  // A tile that is covered in part counts in full. A level of 300 by 100 in tiles of 128 by 128
  // takes 3 by 1 tiles, so 12 by 4 pixels.
  constexpr int32_t PixelsPerTile = 4;
  return {DivideRoundingUp(level.Width, tileWidth) * PixelsPerTile,
          DivideRoundingUp(level.Height, tileHeight) * PixelsPerTile};
}

// The sizes are those of a tile of 65536 bytes, in elements: at 32 bits, 128 by 128 elements of 4
// bytes.
ViewExtent ExtentIn64KTiles(ViewExtent level, uint32_t bitsPerElement) {
  switch (bitsPerElement) {
    case 8: return CoverWithTiles(level, 256, 256);
    case 16: return CoverWithTiles(level, 256, 128);
    case 32: return CoverWithTiles(level, 128, 128);
    case 64: return CoverWithTiles(level, 128, 64);
    case 128: return CoverWithTiles(level, 64, 64);
    default: return {};
  }
}

// One pixel stands for 2048 bits of 16 rows, and the draw is aligned to two by four pixels.
ViewExtent ExtentInPlainTiles(ViewExtent level, int32_t bitsPerElement) {
  // At 32 bits a pixel spans 64 elements. A level of 300 by 100 is aligned to 384 by 128 and gives
  // 6 by 8 pixels.
  constexpr int32_t BitsPerPixel = 2048, RowsPerPixel = 16;
  const auto width = static_cast<uint16_t>(AlignUp(level.Width, 2 * BitsPerPixel / bitsPerElement));
  return {width / (BitsPerPixel / bitsPerElement),
          AlignUp(level.Height, 4 * RowsPerPixel) / RowsPerPixel};
}

// The height is halved, and the width shrinks by a factor that depends on the sample count. At 4
// samples, 1000 by 601 becomes 125 by 301; at 16, the width stays 1000. A count not listed yields
// no width, so the rectangle is empty.
ViewExtent MultisampledExtent(ViewExtent level, uint32_t sampleCount) {
  const int32_t height = DivideRoundingUp(level.Height, 2);
  switch (sampleCount) {
    case 2:
    case 4: return {DivideRoundingUp(level.Width, 8), height};
    case 8: return {DivideRoundingUp(level.Width, 2), height};
    case 16: return {level.Width, height};
    default: return {0, height};
  }
}

// EndSlice is the end of the whole range, the same for each piece cut from it.
struct FastClearSlice {
  uint32_t Slice;
  uint32_t EndSlice;
};

hw::SurfaceState FastClearTarget(const FastClearDraw& request, const FastClearSlice& at) {
  hw::SurfaceState state = SliceOfTarget(*request.Surface, at.Slice, at.EndSlice);
  if (request.ClearValueAddress) state.Set(state.ClearAddress, request.ClearValueAddress);
  // Such a surface is drawn at the level the request names for its auxiliary data. The rectangle
  // is still measured from the level in the request's own surface, which this copy leaves
  // unchanged.
  if (state.Get(state.AddressesAuxSurface)) {
    state.Set(state.AuxiliaryMode, hw::AuxMode::Lossless);
    state.Set(state.MipCountOrLod, request.AuxMipLevel);
    state.Set(state.MipTailStart, state.MipTailStart.Max);
  }
  return state;
}

void DrawFastClear(CommandList& list, const FastClearDraw& request, const FlushRequest& before) {
  const hw::SurfaceState& surface = *request.Surface;
  RectangleDrawDesc desc = DescribeDrawInto(surface);
  // The draw keeps a pointer, so the request must outlive it. It lives in the caller's
  // FastClearFlushes.
  desc.FlushBeforePieces = &before;
  RectangleDraw draw(list, hw::Templates.FastClear, desc);
  draw.ShareRectangles(1)[0] = PlainRectangle(FastClearExtent(surface).Whole());

  // The span below may point at this local, so it has to stay alive until Record returns.
  const SliceRange own = SliceRange::Of(surface);
  const auto ranges = request.SliceRanges.empty() ? std::span(&own, 1) : request.SliceRanges;
  draw.Record(
      [&](auto&& add) {
        for (const SliceRange& range : ranges)
          range([&](uint32_t slice) { add(FastClearSlice{slice, range.End()}); });
      },
      [&](const FastClearSlice& at, auto& piece) {
        piece.Surfaces[0] = FastClearTarget(request, at);
      });
}

}  // namespace

ViewExtent FastClearExtent(const hw::SurfaceState& surface) {
  const ViewExtent level = LevelExtent(surface, surface.Get(surface.MipCountOrLod));
  // Sample count decides first. The tiling is looked at only for single-sampled surfaces.
  if (const uint32_t samplesLog2 = surface.Get(surface.SamplesLog2))
    return MultisampledExtent(level, 1u << samplesLog2);

  const uint32_t bits = hw::BitsPerElement(surface.Get(surface.Format));
  switch (RlmStandardTiling{surface.Get(surface.TiledResourceMode)}) {
    case RlmStandardTiling::None: return ExtentInPlainTiles(level, bits);
    case RlmStandardTiling::Tiles64K: return ExtentIn64KTiles(level, bits);
    default: return {};
  }
}

void Emit3DFastClear(CommandList& list, const FastClearDraw& request) {
  const FastClearFlushes flushes = FlushesAround3DFastClear(request.View);
  if (request.Surface) {
    DrawFastClear(list, request, flushes.Before);
  } else {
    // With no draw to carry it, the leading flush is requested directly, so both flushes still
    // surround the place of the clear.
    list.RequestFlush(flushes.Before);
    list.Restore.Mask |= RestoreMask::AllButDepthStencil;
  }
  list.RequestFlush(flushes.After);
  list.RequestFlush(FinishFastClear);
}

void FastClearUnorderedAccessViewWith3D(CommandList& list, const hw::SurfaceState& view,
                                        const Resource& resource, const ColorWords& values,
                                        hw::SurfaceFormat drawnFormat) {
  list.SelectPipeline(PipelineKind::Blit);
  WriteUnorderedAccessClearColor(list, view, values, resource);

  // The copy takes the drawn format only after the colour has been stored from the view in its own
  // format.
  hw::SurfaceState target = view;
  target.Set(target.Format, drawnFormat);
  Emit3DFastClear(list, {FastClearOf::UnorderedAccess, &target, resource.ClearColor.GpuVa});
}

}  // namespace TORVA
