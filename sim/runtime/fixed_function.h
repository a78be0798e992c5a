// Element layouts and blend, depth-stencil and rasterizer states. Each takes the newest description
// and passes it in the form of its device's version.

#pragma once

#include <vector>

#include "sim/runtime/object.h"

namespace TORVA::sim {

// Writes every channel without blending.
BlendDesc DefaultBlendDesc();
// Tests and writes depth with "less". The stencil test is off, and would pass and keep.
DepthStencilDesc DefaultDepthStencilDesc();
// Fills front faces, which are clockwise, and clips depth.
RasterizerDesc DefaultRasterizerDesc();

struct ElementLayout : Object<TORVA::ElementLayout> {
  ElementLayout() = default;
  explicit ElementLayout(Device& device, const std::vector<InputElementDesc>& elements = {});
};

struct BlendState : Object<TORVA::BlendState> {
  BlendState() = default;
  explicit BlendState(Device& device, const BlendDesc& desc = DefaultBlendDesc());
};

struct DepthStencilState : Object<TORVA::DepthStencilState> {
  DepthStencilState() = default;
  explicit DepthStencilState(Device& device,
                             const DepthStencilDesc& desc = DefaultDepthStencilDesc());
};

struct RasterizerState : Object<TORVA::RasterizerState> {
  RasterizerState() = default;
  explicit RasterizerState(Device& device, const RasterizerDesc& desc = DefaultRasterizerDesc());
};

}  // namespace TORVA::sim
