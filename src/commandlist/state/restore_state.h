// The application's fixed-function state, kept so that the next draw can put back whatever one of
// the driver's own passes has overwritten.

#pragma once

#include <array>
#include <cstdint>

#include "base/flags.h"
#include "platform/ddi/render_state.h"
#include "platform/ddi/topology.h"

namespace TORVA {

enum class RestoreMask : uint32_t {
  None = 0,
  RenderTargets = 0x1,
  DepthStencil = 0x2,
  Scissors = 0x4,
  Viewports = 0x8,
  Topology = 0x10,
  BlendFactor = 0x20,
  VertexBuffer0 = 0x40,

  All = 0x7F,
  AllButDepthStencil = All & ~DepthStencil,
};
TORVA_FLAG_OPERATORS(RestoreMask);

struct RestoreState {
  RestoreMask Mask = RestoreMask::None;
  bool Restoring = false;  // The state that arrives now is the saved state, not a new one.

  // The saved targets are in TargetState.
  PrimitiveTopology Topology = PrimitiveTopology::Undefined;
  VertexBufferView VertexBuffer0{};
  BlendConstant BlendFactor{};
  uint32_t ViewportCount = 0;
  uint32_t ScissorCount = 0;
  std::array<Viewport, MaxViewports> Viewports{};
  std::array<Rect, MaxViewports> Scissors{};
};

}  // namespace TORVA
