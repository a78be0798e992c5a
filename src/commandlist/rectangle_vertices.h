// The vertices of the driver's own draws. The hardware takes three corners of each rectangle, in
// pixels, and infers the fourth.

#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "device/memory/chunk_list.h"
#include "hw/templates.h"
#include "platform/ddi/rect.h"

namespace TORVA {

struct PixelRect {
  constexpr PixelRect() = default;
  // The edges may be of any arithmetic type.
  constexpr PixelRect(auto left, auto top, auto right, auto bottom)
      : Left(static_cast<float>(left)),
        Top(static_cast<float>(top)),
        Right(static_cast<float>(right)),
        Bottom(static_cast<float>(bottom)) {}
  constexpr PixelRect(const Rect& rect) : PixelRect(rect.Left, rect.Top, rect.Right, rect.Bottom) {}

  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
};

struct PositionVertex {
  float X;
  float Y;
  float Z = 1;
  float W = 1;
};

// The attribute is a clear's value or a copy's source position.
struct AttributeVertex {
  using Words = std::array<uint32_t, 4>;

  PositionVertex Position;
  Words Attribute;
};

template <class Vertex>
using Rectangle = std::array<Vertex, hw::RectangleVertexCount>;

constexpr Rectangle<PositionVertex> PlainRectangle(const PixelRect& r, float depth = 1) {
  return {{{r.Right, r.Bottom, depth}, {r.Left, r.Bottom, depth}, {r.Left, r.Top, depth}}};
}

constexpr Rectangle<AttributeVertex> ColorRectangle(const PixelRect& rect,
                                                    const AttributeVertex::Words& color) {
  const auto corners = PlainRectangle(rect);
  return {{{corners[0], color}, {corners[1], color}, {corners[2], color}}};
}

// Each attribute is (u, v, slice, q), as floats.
constexpr Rectangle<AttributeVertex> SourcedRectangle(const PixelRect& destination,
                                                      const PixelRect& source, float slice = 0,
                                                      float q = 0) {
  const auto to = PlainRectangle(destination);
  const auto from = PlainRectangle(source);
  const auto vertex = [&](size_t i) {
    const std::array attribute{from[i].X, from[i].Y, slice, q};
    return AttributeVertex{to[i], std::bit_cast<AttributeVertex::Words>(attribute)};
  };
  return {vertex(0), vertex(1), vertex(2)};
}

// Consecutive rectangles in a list's vertex stream.
template <class Vertex>
struct RectangleList {
  static RectangleList Reserve(ChunkList& vertexStream, uint32_t count) {
    const StreamPosition place =
        vertexStream.ReserveAligned(count * sizeof(Rectangle<Vertex>), alignof(Vertex));
    return {reinterpret_cast<Rectangle<Vertex>*>(place.Cpu), place.GpuVa, count};
  }

  Rectangle<Vertex>& operator[](uint32_t index) const { return Rectangles[index]; }
  RectangleList Part(uint32_t first, uint32_t count = 1) const {
    return {Rectangles + first, Address + first * sizeof(Rectangle<Vertex>), count};
  }

  Rectangle<Vertex>* Rectangles = nullptr;
  GpuAddress Address = 0;
  uint32_t Count = 0;
};

}  // namespace TORVA
