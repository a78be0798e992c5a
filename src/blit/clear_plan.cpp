/*
 * Turns a buffer view into a plan that covers it with fewer, larger pixels. PlanInternalClear
 * starts from one pixel per element, lets dword buffers widen that to two or four dwords, and then
 * tries to fold the buffer into rectangles. The plan carries the state between these steps, and
 * the folding reads the element size that the widening sets, so their order matters.
 */
#include "blit/clear_plan.h"

#include "base/bits.h"

namespace TORVA {
namespace {

constexpr uint32_t TileRowBytes = 128;
constexpr uint32_t TileRows = 32;
// Up to this limit the long rows number at most 16352, so that piece stays under 16384 rows.
constexpr uint32_t MaxSplitElements = 0x0FFFFFFF;
constexpr uint32_t ElementsPerLongRow = 16384;

bool IsDwordBuffer(const hw::SurfaceState& surface) {
  const hw::SurfaceFormat format = surface.Get(surface.Format);
  return surface.Get(surface.Type) == hw::SurfaceType::Buffer &&
         (format == hw::SurfaceFormat::Raw || format == hw::SurfaceFormat::R32Uint);
}

void ChooseWideFormat(ClearPlan& plan) {
  constexpr std::pair<uint32_t, hw::SurfaceFormat> WideFormats[] = {
      {4, hw::SurfaceFormat::R32G32B32A32Uint}, {2, hw::SurfaceFormat::R16G16B16A16Uint}};
  for (const auto& [dwords, format] : WideFormats) {
    if (plan.ElementCount % dwords != 0) continue;
    plan.ElementsPerWide = dwords;
    plan.BytesPerElement = dwords * sizeof(uint32_t);
    plan.WideFormat = format;
    return;
  }
}

bool LinesUpWithTiles(const hw::SurfaceState& surface) {
  const uint32_t pitch = surface.Get(surface.PitchMinus1) + 1;
  return surface.Get(surface.Address) % (TileRowBytes * TileRows) == 0 &&
         (TileRowBytes % pitch == 0 || pitch % TileRowBytes == 0);
}

// The elements of the smallest tiled piece, or 0 if there can be none.
uint32_t ElementsPerTile(const ClearPlan& plan, const hw::SurfaceState& surface) {
  const uint32_t alignmentCode = surface.Get(surface.HorizontalAlignment);
  if (alignmentCode == 0) return 0;
  const uint32_t width = AlignUp(TileRowBytes / plan.BytesPerElement, 2u << alignmentCode);
  return width * plan.ElementsPerWide * TileRows;
}

// Counts in the surface's own elements. For 600,000 dwords, with four to a pixel and 1024 to a
// tile, the pieces are 32 rows of 16384, 32 rows of 2336 and one row of the last 960, which are
// 4096, 584 and 240 pixels wide.
void SplitIntoPieces(ClearPlan& plan, uint32_t elementsPerTile) {
  uint32_t left = plan.ElementCount;
  if (left > MaxSplitElements || left < elementsPerTile) return;

  const auto add = [&](uint32_t elementsPerRow, uint32_t rows, bool tiled) {
    if (elementsPerRow == 0 || rows == 0) return;
    const uint32_t width = elementsPerRow / plan.ElementsPerWide;
    plan.PieceStorage[plan.PieceCount++] = {width, rows, width * plan.BytesPerElement, tiled};
    left -= elementsPerRow * rows;
  };
  add(ElementsPerLongRow, AlignDown(left / ElementsPerLongRow, TileRows), true);
  if (elementsPerTile != 0) add(AlignDown(left, elementsPerTile) / TileRows, TileRows, true);
  add(left, 1, false);
}

}  // namespace

ClearPlan PlanInternalClear(const hw::SurfaceState& surface, Rects rects) {
  if (!rects.empty() || !IsBuffer(surface)) return {};

  ClearPlan plan{.ElementCount = BufferElementCount(surface),
                 .BytesPerElement = surface.Get(surface.PitchMinus1) + 1,
                 .WideFormat = surface.Get(surface.Format)};
  if (IsDwordBuffer(surface)) ChooseWideFormat(plan);
  if (LinesUpWithTiles(surface)) SplitIntoPieces(plan, ElementsPerTile(plan, surface));
  return plan;
}

ColorWords ConvertClearValueToFormat(uint32_t value, hw::SurfaceFormat wideFormat) {
  if (wideFormat != hw::SurfaceFormat::R16G16B16A16Uint) return {value, value, value, value};
  // The low half goes first, as red is lowest in memory: 0x12345678 becomes 0x5678, 0x1234,
  // 0x5678, 0x1234.
  const uint32_t low = value & 0xFFFF, high = value >> 16;
  return {low, high, low, high};
}

}  // namespace TORVA
