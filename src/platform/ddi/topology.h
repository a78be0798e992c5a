// How the vertices of a draw are joined into primitives.

#pragma once

#include <cstdint>

namespace TORVA {

enum class PrimitiveTopology : uint32_t {
  Undefined = 0,
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6,
  LineListAdjacency = 10,
  LineStripAdjacency = 11,
  TriangleListAdjacency = 12,
  TriangleStripAdjacency = 13,
  PatchList1 = 33,
  PatchList32 = 64,
};

constexpr PrimitiveTopology PatchListTopology(uint32_t controlPoints) {
  return PrimitiveTopology(static_cast<uint32_t>(PrimitiveTopology::PatchList1) + controlPoints -
                           1);
}

}  // namespace TORVA
