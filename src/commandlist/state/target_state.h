// The render targets and the depth-stencil buffer that are bound.

#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "descriptor/target_descriptors.h"

namespace TORVA {

struct TargetState {
  static constexpr uint32_t SlotCount = 8;

  // Handles of the copies below, to bind them again. They form no range.
  std::array<D3D12DDI_CPU_DESCRIPTOR_HANDLE, SlotCount> RenderTargetHandles() {
    std::array<D3D12DDI_CPU_DESCRIPTOR_HANDLE, SlotCount> handles;
    for (uint32_t slot = 0; slot < SlotCount; ++slot)
      handles[slot] = {reinterpret_cast<std::byte*>(&RenderTargets[slot])};
    return handles;
  }
  D3D12DDI_CPU_DESCRIPTOR_HANDLE DepthStencilHandle() {
    return {reinterpret_cast<std::byte*>(&DepthStencil)};
  }

  // Copies of the application's views. Those that are not bound are null views.
  std::array<RenderTargetViewDescriptor, SlotCount> RenderTargets;
  DepthStencilViewDescriptor DepthStencil;
  uint32_t RenderTargetCount = 0;
  bool HasDepthStencil = false;

  // The bound depth-stencil view, when its clear value is in GPU memory.
  D3D12DDI_CPU_DESCRIPTOR_HANDLE DepthViewWithClearValue{};
  // Of the last stencil buffer, on adapters that must not simply change it.
  std::optional<hw::SurfaceType> StencilType;

  // A slot without a target takes the null surface of the pipeline's sample count, which one entry
  // of the targets' binding table names. Null until there is a table.
  uint16_t* NullTargetEntry = nullptr;
  bool NullTargetPending = false;  // A multisampled pipeline state was bound after it was written.

  // What EmitStallingFlush last wrote. It is off only for single-sampled 16-bit depth buffers.
  bool D16Mode = true;
};

}  // namespace TORVA
