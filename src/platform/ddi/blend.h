// The runtime's description of a blend state.

#pragma once

#include <cstddef>
#include <cstdint>

namespace TORVA {

inline constexpr uint32_t MaxRenderTargets = 8;

enum class Blend : uint32_t {
  Zero = 1,
  One,
  SrcColor,
  InvSrcColor,
  SrcAlpha,
  InvSrcAlpha,
  DestAlpha,
  InvDestAlpha,
  DestColor,
  InvDestColor,
  SrcAlphaSaturate,
  BlendFactor = 14,
  InvBlendFactor,
  Src1Color,
  InvSrc1Color,
  Src1Alpha,
  InvSrc1Alpha,
  AlphaFactor,
  InvAlphaFactor,
};

enum class BlendOperation : uint32_t { Add = 1, Subtract, ReverseSubtract, Min, Max };

enum class LogicOperation : uint32_t {
  Clear,
  Set,
  Copy,
  CopyInverted,
  NoOp,
  Invert,
  And,
  Nand,
  Or,
  Nor,
  Xor,
  Equivalent,
  AndReverse,
  AndInverted,
  OrReverse,
  OrInverted,
};

// The bits of a write mask.
struct ColorMask {
  static constexpr uint8_t Red = 1;
  static constexpr uint8_t Green = 2;
  static constexpr uint8_t Blue = 4;
  static constexpr uint8_t Alpha = 8;
  static constexpr uint8_t Rgb = Red | Green | Blue;
  static constexpr uint8_t All = Rgb | Alpha;
};

struct RenderTargetBlendDesc {
  uint32_t BlendEnable;
  uint32_t LogicOpEnable;
  Blend SrcBlend;
  Blend DestBlend;
  BlendOperation BlendOp;
  Blend SrcBlendAlpha;
  Blend DestBlendAlpha;
  BlendOperation BlendOpAlpha;
  LogicOperation LogicOp;
  uint8_t RenderTargetWriteMask;
  uint8_t Padding[3];
};
static_assert(sizeof(RenderTargetBlendDesc) == 40);

struct BlendDesc_Ddi12_2 {
  uint32_t AlphaToCoverageEnable;
  uint32_t IndependentBlendEnable;
  RenderTargetBlendDesc RenderTarget[MaxRenderTargets];
};
static_assert(sizeof(BlendDesc_Ddi12_2) == 328);

struct BlendDesc {
  uint32_t AlphaToCoverageEnable;
  uint32_t IndependentBlendEnable;
  RenderTargetBlendDesc RenderTarget[MaxRenderTargets];
  uint8_t Uninterpreted[16];

  // The entry that is in force for a render target.
  const RenderTargetBlendDesc& For(uint32_t renderTarget) const {
    return RenderTarget[IndependentBlendEnable ? renderTarget : 0];
  }
};
static_assert(sizeof(BlendDesc) == 344);

}  // namespace TORVA
