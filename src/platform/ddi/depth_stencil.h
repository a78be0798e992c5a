// The runtime's description of a depth-stencil state.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ddi/comparison_func.h"

namespace TORVA {

enum class DepthWrite : uint32_t { None, All };

enum class StencilOperation : uint32_t {
  Keep = 1,
  Zero,
  Replace,
  IncrementSaturate,
  DecrementSaturate,
  Invert,
  Increment,
  Decrement,
};

struct StencilFaceDesc {
  StencilOperation FailOp;
  StencilOperation DepthFailOp;
  StencilOperation PassOp;
  ComparisonFunc Func;
};

// Older versions pass only the beginning of this record, of the lengths below.
struct DepthStencilDesc {
  uint32_t DepthEnable;
  DepthWrite DepthWriteMask;
  ComparisonFunc DepthFunc;
  uint32_t StencilEnable;
  uint32_t FrontEnable;
  uint32_t BackEnable;
  uint8_t StencilReadMask;
  uint8_t StencilWriteMask;
  uint8_t PaddingAfterMasks[2];
  StencilFaceDesc FrontFace;
  StencilFaceDesc BackFace;
  uint8_t Uninterpreted[20];
  uint32_t DepthBoundsTestEnable;
  // Before build 99 of interface 12.80, the masks above serve both faces.
  uint8_t BackStencilReadMask;
  uint8_t BackStencilWriteMask;
  uint8_t Padding[2];
};
static_assert(offsetof(DepthStencilDesc, FrontFace) == 28);
static_assert(sizeof(DepthStencilDesc) == 88);

inline constexpr size_t DepthStencilDescSize_Ddi12_2 = offsetof(DepthStencilDesc, Uninterpreted);
inline constexpr size_t DepthStencilDescSize_Ddi12_10 =
    offsetof(DepthStencilDesc, DepthBoundsTestEnable);
static_assert(DepthStencilDescSize_Ddi12_2 == 60 && DepthStencilDescSize_Ddi12_10 == 80);

}  // namespace TORVA
