// The render targets and the depth-stencil buffer that are bound.

#pragma once

#include <array>

#include "descriptor/target_descriptors.h"

namespace TORVA {

struct TargetState {
  static constexpr uint32_t SlotCount = 8;

  // All start as null views.
  std::array<RenderTargetViewDescriptor, SlotCount> RenderTargets;
  DepthStencilViewDescriptor DepthStencil;

  // What EmitStallingFlush last wrote. It is off only for single-sampled 16-bit depth buffers.
  bool D16Mode = true;
};

}  // namespace TORVA
