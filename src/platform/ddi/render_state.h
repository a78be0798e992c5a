// The arguments by which a command list sets the fixed-function state that no pipeline state holds.

#pragma once

#include <array>
#include <cstdint>

#include "platform/ddi/format.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/rect.h"

namespace TORVA {

// Each viewport has one scissor rectangle.
inline constexpr uint32_t MaxViewports = 16;

struct Viewport {
  float TopLeftX;
  float TopLeftY;
  float Width;
  float Height;
  float MinDepth;
  float MaxDepth;

  bool operator==(const Viewport&) const = default;
};
static_assert(sizeof(Viewport) == 24);

// In sixteenths of a pixel from its centre, -8 to 7.
struct SamplePosition {
  int8_t X;
  int8_t Y;
};

// Red, green, blue and alpha.
using BlendConstant = std::array<float, 4>;

struct IndexBufferView {
  GpuAddress BufferLocation;
  uint32_t SizeInBytes;
  TORVA::Format Format;
};
static_assert(sizeof(IndexBufferView) == 16);

struct VertexBufferView {
  GpuAddress BufferLocation;
  uint32_t SizeInBytes;
  uint32_t StrideInBytes;
};
static_assert(sizeof(VertexBufferView) == 16);

struct StreamOutputBufferView {
  GpuAddress BufferLocation;
  uint64_t SizeInBytes;
  GpuAddress BufferFilledSizeLocation;
};
static_assert(sizeof(StreamOutputBufferView) == 24);

// How many pixels, across by down, one invocation of the pixel shader covers.
enum class CoarsePixelSize : uint32_t {
  Size1x1 = 0,
  Size1x2 = 1,
  Size2x1 = 4,
  Size2x2 = 5,
  Size2x4 = 6,
  Size4x2 = 9,
  Size4x4 = 10,
};

enum class ShadingRateCombiner : uint32_t {};  // This GPU has nothing to combine a rate with.

}  // namespace TORVA
