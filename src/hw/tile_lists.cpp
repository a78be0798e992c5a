/*
 * Lists the rectangles of a tiling plan, clipped to the surface, and caches those lists by
 * surface. A grid walk or a ring walk yields cells, a span along each axis turns a cell into a
 * rectangle, and the constructor gathers these into the coarse list, core before border. The fine
 * list is cut from the finished coarse one, so each sub-tile can carry the index of its tile. A
 * lookup plans a surface on its first request and returns the stored result afterwards.
 */
#include "hw/tile_lists.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bits.h"

namespace TORVA::hw {
namespace {

struct TileCell {
  uint32_t Column;
  uint32_t Row;

  bool operator==(const TileCell&) const = default;
};

// Interleaves the bits, the column's in the even positions.
uint64_t MortonCode(TileCell cell) {
  uint64_t code = 0;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    const uint64_t quadrant = TestBit(cell.Row, bit) << 1 | TestBit(cell.Column, bit);
    code |= quadrant << 2 * bit;
  }
  return code;
}

// The state maps each quadrant to its place on the curve, two bits apiece. Entering the first or
// the last quadrant turns the curve.
uint64_t HilbertIndex(TileCell cell, uint32_t levels) {
  // From quadrant 0 up, 0xB4 holds the places 0, 1, 3 and 2: the curve starts at the top left,
  // then goes right, down and left.
  constexpr uint32_t firstState = 0xB4;
  constexpr uint32_t turns = 0x82000028;
  const uint64_t morton = MortonCode(cell);
  uint32_t state = firstState;
  uint64_t index = 0;
  while (levels-- > 0) {
    const uint64_t quadrant = morton >> 2 * levels & 3;
    const uint32_t place = state >> 2 * quadrant & 3;
    // Only the low byte of the state is read, so whatever the shifted constant leaves above it has
    // no effect. With two levels, column 1 of row 0 takes place 0, which turns the state into
    // 0x9C, and then place 3, for an index of 3.
    state ^= turns >> 8 * place;
    index = index * 4 + place;
  }
  return index;
}

std::vector<TileCell> WalkGrid(uint32_t columns, uint32_t rows, TileWalk walk) {
  std::vector<TileCell> cells;
  for (uint32_t row = 0; row < rows; ++row) {
    for (uint32_t column = 0; column < columns; ++column) cells.push_back({column, row});
  }
  // The curve needs a square whose side is a power of two: 5 x 3 cells give bit_width(4) = 3
  // levels, a side of 8.
  const auto levels = static_cast<uint32_t>(std::bit_width(std::max(columns, rows) - 1));
  // The cells start out row by row and a stable sort keeps that order among equal keys, so the
  // column alone is key enough for a column-major walk.
  std::ranges::stable_sort(cells, {}, [walk, levels](TileCell cell) -> uint64_t {
    switch (walk) {
      case TileWalk::ColumnMajor: return cell.Column;
      case TileWalk::ZOrder: return MortonCode(cell);
      case TileWalk::Hilbert: return HilbertIndex(cell, levels);
      default: return cell.Row;
    }
  });
  return cells;
}

// The outermost cells: clockwise from the top left when reversed, else anticlockwise from the
// bottom right.
std::vector<TileCell> WalkRing(uint32_t columns, uint32_t rows, TileOrdering ordering) {
  // Needs at least two columns and two rows, or cells would repeat. Each run stops short of the
  // corner that the next one starts with, so 3 x 3 cells give 8, each once.
  const uint32_t right = columns - 1;
  const uint32_t bottom = rows - 1;
  std::vector<TileCell> cells;
  if (ordering == TileOrdering::Reversed) {
    for (uint32_t column = 0; column < right; ++column) cells.push_back({column, 0});
    for (uint32_t row = 0; row < bottom; ++row) cells.push_back({right, row});
    for (uint32_t column = right; column > 0; --column) cells.push_back({column, bottom});
    for (uint32_t row = bottom; row > 0; --row) cells.push_back({0, row});
  } else {
    for (uint32_t row = bottom; row > 0; --row) cells.push_back({right, row});
    for (uint32_t column = right; column > 0; --column) cells.push_back({column, 0});
    for (uint32_t row = 0; row < bottom; ++row) cells.push_back({0, row});
    for (uint32_t column = 0; column < right; ++column) cells.push_back({column, bottom});
  }
  return cells;
}

// The pixels from Begin up to, but without, End.
struct PixelSpan {
  uint32_t Begin;
  uint32_t End;
};

PixelSpan SpanOf(uint32_t origin, uint32_t size, uint32_t index, uint32_t limit) {
  const uint32_t begin = origin + index * size;
  // Beyond the limit the span ends before it begins, which makes the rectangle empty: size 48,
  // index 3 and limit 100 give 144 to 100.
  return {begin, std::min(begin + size, limit)};
}

PixelSpan BorderSpan(const TileAxis& border, const TileAxis& core, uint32_t index, uint32_t limit) {
  const uint32_t coreEnd = core.Origin + core.Count * core.Size;
  // With 7 steps of 16 pixels and a ring 2 steps thick, the core covers 32 to 80 and the four
  // border columns begin at 0, 32, 64 and 80; the third is cut from 32 pixels to 16.
  return index + 1 == border.Count
             ? SpanOf(coreEnd, border.Size, 0, limit)
             : SpanOf(border.Origin, border.Size, index, std::min(coreEnd, limit));
}

TileRect RectOf(PixelSpan x, PixelSpan y, size_t index = 0) {
  // An End of 0 would wrap to UINT32_MAX below and pass for a huge rectangle.
  if (x.End == 0 || y.End == 0) return {};
  return {x.Begin, y.Begin, x.End - 1, y.End - 1, static_cast<uint32_t>(index)};
}

std::vector<TileRect> ListCore(const TilingPlan& plan, const TileOrder& order) {
  const auto& [x, y] = plan.Core;
  const TileCell center{(x.Count - 1) / 2, (y.Count - 1) / 2};
  const bool keepEmpty = order.Walk == TileWalk::RowMajor || order.Walk == TileWalk::ColumnMajor;
  std::vector<TileRect> rects;
  size_t start = order.StartIndex;
  for (const TileCell cell : WalkGrid(x.Count, y.Count, order.Walk)) {
    if (cell == center && order.Ordering == TileOrdering::FromCenter) start += rects.size();
    const TileRect rect = RectOf(SpanOf(x.Origin, x.Size, cell.Column, plan.Width),
                                 SpanOf(y.Origin, y.Size, cell.Row, plan.Height));
    if (keepEmpty || !rect.IsEmpty()) rects.push_back(rect);
  }
  // Reversing before rotating makes StartIndex count from the end of the walk: four tiles with a
  // start of 1 come out as 2, 1, 0, 3.
  if (order.Ordering == TileOrdering::Reversed) std::ranges::reverse(rects);
  if (start < rects.size()) {
    std::rotate(rects.begin(), rects.begin() + static_cast<ptrdiff_t>(start), rects.end());
  }
  for (uint32_t index = 0; index < rects.size(); ++index) rects[index].Index = index;
  return rects;
}

void AppendBorder(std::vector<TileRect>& rects, const TilingPlan& plan, TileOrdering ordering) {
  if (plan.BorderCount() == 0) return;
  const auto& [x, y] = plan.Border;
  for (const TileCell cell : WalkRing(x.Count, y.Count, ordering)) {
    rects.push_back(RectOf(BorderSpan(x, plan.Core.X, cell.Column, plan.Width),
                           BorderSpan(y, plan.Core.Y, cell.Row, plan.Height), rects.size()));
  }
}

void AppendSubTiles(std::vector<TileRect>& fine, std::span<const TileRect> tiles,
                    const TileGrid& grid, TileWalk walk) {
  if (!grid.HasSubTiles()) {
    fine.insert(fine.end(), tiles.begin(), tiles.end());
    return;
  }
  const std::vector<TileCell> cells = WalkGrid(grid.X.SubCount, grid.Y.SubCount, walk);
  for (const TileRect& tile : tiles) {
    if (tile.IsEmpty()) continue;
    for (const TileCell cell : cells) {
      const TileRect rect =
          RectOf(SpanOf(tile.X0, grid.X.SubSize, cell.Column, tile.X1 + 1),
                 SpanOf(tile.Y0, grid.Y.SubSize, cell.Row, tile.Y1 + 1), tile.Index);
      if (!rect.IsEmpty()) fine.push_back(rect);
    }
  }
}

}  // namespace

TileLists::TileLists(const TilingPlan& plan, const TileOrder& order) : Plan(plan), Order(order) {
  Order.StartIndex = std::min(Order.StartIndex, Plan.CoreCount());
  if (Order.Walk > TileWalk::Hilbert) return;

  Coarse = ListCore(Plan, Order);
  // The curves may drop tiles, so the core's length comes from the list and not from the plan.
  const size_t coreCount = Coarse.size();
  AppendBorder(Coarse, Plan, Order.Ordering);
  AppendSubTiles(Fine, std::span(Coarse).first(coreCount), Plan.Core, Order.Walk);
  AppendSubTiles(Fine, std::span(Coarse).subspan(coreCount), Plan.Border, Order.Walk);
}

const TileLists& TilingCache::Lookup(uint16_t width, uint16_t height, uint32_t target) {
  // The three parts fill the 64 bits without overlap, so no two surfaces share a key. The settings
  // stay out of it because one cache uses the same ones for every surface.
  const uint64_t key = uint64_t{height} << 48 | uint64_t{width} << 32 | target;
  if (const auto found = m_lists.find(key); found != m_lists.end()) return found->second;

  const TilingPlan plan = PlanTiling({m_settings.Budget, m_settings.TileLimit, width, height,
                                      target, m_settings.Reduction, m_settings.Merging});
  return m_lists.try_emplace(key, plan, m_settings.Order).first->second;
}

}  // namespace TORVA::hw
