// How to clear a whole buffer with few pixels. A wide plan writes several dwords with each pixel.
// A split plan draws the buffer as up to three two-dimensional surfaces, the first two of them
// tiled: whole tiles cover the same bytes as rows do, and every byte gets the same value.

#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "blit/clear_values.h"
#include "blit/view_extent.h"
#include "hw/surface_state.h"

namespace TORVA {

struct ClearPlan {
  struct Piece {
    uint32_t Width;  // In wide elements.
    uint32_t Rows;
    uint32_t BytesPerRow;
    bool Tiled;

    bool operator==(const Piece&) const = default;
  };

  bool IsWide() const { return ElementsPerWide > 1; }
  bool IsSplit() const { return PieceCount != 0; }
  uint32_t WideCount() const { return ElementCount / ElementsPerWide; }
  std::span<const Piece> Pieces() const { return std::span(PieceStorage).first(PieceCount); }

  // In a plan that is not wide, a wide element is the surface's own.
  uint32_t ElementCount = 0;
  uint32_t ElementsPerWide = 1;
  uint32_t BytesPerElement = 1;
  hw::SurfaceFormat WideFormat{};

  uint32_t PieceCount = 0;
  std::array<Piece, 3> PieceStorage{};
};

// The plan of a texture, and any plan with rectangles, is neither wide nor split.
ClearPlan PlanInternalClear(const hw::SurfaceState& surface, Rects rects);

// The colour that gives each dword of a wide element the value `value`.
ColorWords ConvertClearValueToFormat(uint32_t value, hw::SurfaceFormat wideFormat);

}  // namespace TORVA
