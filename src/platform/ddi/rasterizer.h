// The runtime's description of a rasterizer state.

#pragma once

#include <cstddef>
#include <cstdint>

namespace TORVA {

enum class FillMode : uint32_t { Wireframe = 2, Solid = 3 };
enum class CullMode : uint32_t { None = 1, Front, Back };

template <class Bias>
struct BasicRasterizerDesc {
  FillMode Fill;
  CullMode Cull;
  uint32_t FrontCounterClockwise;
  Bias DepthBias;
  float DepthBiasClamp;
  float SlopeScaledDepthBias;
  uint32_t DepthClipEnable;
  uint32_t ScissorEnable;
  uint32_t MultisampleEnable;
  uint32_t AntialiasedLineEnable;
  uint32_t ForcedSampleCount;
  uint32_t ConservativeRasterizationMode;
  uint8_t Uninterpreted[16];  // Interface 12.2 does not pass these.
};

// The depth bias is a float from build 99 of interface 12.80 on.
using RasterizerDesc = BasicRasterizerDesc<float>;
using IntegerBiasRasterizerDesc = BasicRasterizerDesc<int32_t>;
static_assert(offsetof(RasterizerDesc, ForcedSampleCount) == 40);
static_assert(sizeof(RasterizerDesc) == 64);

inline constexpr size_t RasterizerDescSize_Ddi12_2 = offsetof(RasterizerDesc, Uninterpreted);

}  // namespace TORVA
