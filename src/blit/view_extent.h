// How large a view is, by its hardware state alone, and what is left of a rectangle inside it.

#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "hw/output_commands.h"
#include "hw/surface_state.h"
#include "platform/ddi/rect.h"

namespace TORVA {

using Rects = std::span<const Rect>;

constexpr bool IsEmpty(const Rect& rect) {
  return rect.Right <= rect.Left || rect.Bottom <= rect.Top;
}

// The rectangles that a clear makes room for: those that are not empty as given, or one for the
// whole view. Clamping may leave some of them nothing to draw.
constexpr uint32_t CountGiven(Rects rects) {
  if (rects.empty()) return 1;
  return static_cast<uint32_t>(
      std::ranges::count_if(rects, [](const Rect& rect) { return !IsEmpty(rect); }));
}

struct ViewExtent {
  // With corner texels, neighbouring levels share their edges, so only a level of one texel has
  // fewer than two.
  constexpr ViewExtent AtLevel(uint32_t level, bool cornerTexels = false) const {
    const auto reduce = [&](int32_t size) {
      if (!cornerTexels || size == 1) return std::max(size >> level, 1);
      return std::max((size - 1) >> level, 1) + 1;
    };
    return {reduce(Width), reduce(Height)};
  }

  constexpr Rect Whole() const { return {0, 0, Width, Height}; }

  constexpr Rect Clamp(const Rect& rect) const {
    return {std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, Width),
            std::min(rect.Bottom, Height)};
  }

  // Several rectangles never count as covering it.
  constexpr bool IsCoveredBy(Rects rects) const {
    return rects.empty() || (rects.size() == 1 && Clamp(rects[0]) == Whole());
  }

  // Visits what a clear with these rectangles changes.
  template <class Visit>
  constexpr void ForEachPart(Rects rects, Visit&& visit) const {
    const Rect whole = Whole();
    for (const Rect& rect : rects.empty() ? Rects(&whole, 1) : rects) {
      if (const Rect part = Clamp(rect); !IsEmpty(part)) visit(part);
    }
  }

  constexpr uint32_t CountParts(Rects rects) const {
    uint32_t count = 0;
    ForEachPart(rects, [&](const Rect&) { ++count; });
    return count;
  }

  int32_t Width;
  int32_t Height;
};

constexpr bool IsBuffer(const hw::SurfaceState& state) {
  const hw::SurfaceType type = state.Get(state.Type);
  return type == hw::SurfaceType::Buffer || type == hw::SurfaceType::StructuredBuffer;
}

// The elements of a raw or structured buffer are its dwords.
constexpr uint32_t BufferElementCount(const hw::SurfaceState& state) {
  uint64_t count = state.BufferEntries();
  if (state.Get(state.Type) == hw::SurfaceType::StructuredBuffer) {
    count = count * (state.Get(state.PitchMinus1) + 1) / sizeof(uint32_t);
  } else if (state.Get(state.Format) == hw::SurfaceFormat::Raw) {
    count /= sizeof(uint32_t);
  }
  return static_cast<uint32_t>(std::min<uint64_t>(count, INT32_MAX));
}

// Of mip level 0. A buffer is one row.
constexpr ViewExtent BaseExtent(const hw::SurfaceState& state) {
  if (IsBuffer(state)) return {static_cast<int32_t>(BufferElementCount(state)), 1};
  const bool isRow = state.Get(state.Type) == hw::SurfaceType::Texture1D;
  return {static_cast<int32_t>(state.Get(state.WidthMinus1) + 1),
          static_cast<int32_t>(isRow ? 1 : state.Get(state.HeightMinus1) + 1)};
}

constexpr ViewExtent BaseExtent(const hw::DepthBuffer& buffer) {
  return {static_cast<int32_t>(buffer.Get(buffer.WidthMinus1) + 1),
          static_cast<int32_t>(buffer.Get(buffer.HeightMinus1) + 1)};
}

constexpr ViewExtent LevelExtent(const hw::SurfaceState& state, uint32_t level) {
  const ViewExtent base = BaseExtent(state);
  return IsBuffer(state) ? base : base.AtLevel(level, state.Get(state.CornerTexelMode));
}

constexpr ViewExtent LevelExtent(const hw::DepthBuffer& buffer) {
  return BaseExtent(buffer).AtLevel(buffer.Get(buffer.Lod), buffer.Get(buffer.CornerTexelMode));
}

struct SliceRange {
  // Of a surface state or a depth buffer.
  template <class View>
  static constexpr SliceRange Of(const View& view) {
    return {view.Get(view.MinArrayElement), view.Get(view.ViewExtentMinus1) + 1};
  }

  constexpr uint32_t End() const { return First + Count; }

  template <class Visit>
  constexpr void operator()(Visit&& visit) const {
    for (uint32_t slice = First; slice < End(); ++slice) visit(slice);
  }

  uint32_t First;
  uint32_t Count;
};

}  // namespace TORVA
