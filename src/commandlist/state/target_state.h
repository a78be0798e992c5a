// The render targets and the depth-stencil buffer that are bound.

#pragma once

#include <array>
#include <cstdint>

#include "descriptor/target_descriptors.h"

namespace TORVA {

struct TargetState {
  static constexpr uint32_t SlotCount = 8;

  // All start as null views.
  std::array<RenderTargetViewDescriptor, SlotCount> RenderTargets;
  DepthStencilViewDescriptor DepthStencil;

  // A slot without a target takes the null surface of the pipeline's sample count, which one entry
  // of the targets' binding table names. Null until there is a table.
  uint16_t* NullTargetEntry = nullptr;
  bool NullTargetPending = false;  // A multisampled pipeline state was bound after it was written.

  // What EmitStallingFlush last wrote. It is off only for single-sampled 16-bit depth buffers.
  bool D16Mode = true;
};

}  // namespace TORVA
