// What render-target and depth-stencil heaps hold: the hardware state, ready to be copied into a
// command list, and what binding and clearing need to know beside it. Descriptors in a heap are not
// aligned, so they are read and written whole, by LoadDescriptor and StoreDescriptor.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hw/output_commands.h"
#include "hw/surface_state.h"
#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/resource.h"

namespace TORVA {

// Starts as the null view.
struct RenderTargetViewDescriptor {
  static constexpr uint32_t Size = 82;  // In a heap, the padding at the end is left out.

  hw::SurfaceState State;
  GpuAddress ClearColorAddress = 0;
  Resource* Target = nullptr;
  bool WholeResource = false;  // All slices of mip 0, however many mips there are.
  bool Compressed = false;     // The resource could be fast-cleared when the view was made.
};
static_assert(offsetof(RenderTargetViewDescriptor, Compressed) == 81);

// Starts as the null view.
struct DepthStencilViewDescriptor {
  static constexpr uint32_t Size = 136;

  hw::DepthBuffer Depth;
  hw::StencilBuffer Stencil;
  hw::HierDepthBuffer HierDepth;
  Resource* Target = nullptr;
  ClearValue OptimizedClearValue;
  uint32_t SampleCount = 0;
  GpuAddress ClearValueAddress = 0;  // Only with a HiZ surface. It overrides the optimized value.
  bool WholeResource = false;        // All slices of a resource that has one mip.
};
static_assert(offsetof(DepthStencilViewDescriptor, Target) == 88);
static_assert(offsetof(DepthStencilViewDescriptor, SampleCount) == 116);
static_assert(offsetof(DepthStencilViewDescriptor, WholeResource) == 128);
static_assert(sizeof(DepthStencilViewDescriptor) == DepthStencilViewDescriptor::Size);

template <class Descriptor>
Descriptor LoadDescriptor(D3D12DDI_CPU_DESCRIPTOR_HANDLE handle) {
  Descriptor descriptor;
  std::memcpy(static_cast<void*>(&descriptor), handle.Address, Descriptor::Size);
  return descriptor;
}

inline void StoreDescriptor(D3D12DDI_CPU_DESCRIPTOR_HANDLE handle,
                            const RenderTargetViewDescriptor& descriptor) {
  std::memcpy(handle.Address, &descriptor, descriptor.Size);
}

// Leaves the two stretches of padding as they are.
inline void StoreDescriptor(D3D12DDI_CPU_DESCRIPTOR_HANDLE handle,
                            const DepthStencilViewDescriptor& descriptor) {
  using Descriptor = DepthStencilViewDescriptor;
  constexpr size_t CommandsEnd = offsetof(Descriptor, HierDepth) + sizeof(hw::HierDepthBuffer);
  constexpr size_t RestStart = offsetof(Descriptor, Target);
  constexpr size_t RestEnd = offsetof(Descriptor, WholeResource) + sizeof(bool);
  const auto* bytes = reinterpret_cast<const std::byte*>(&descriptor);
  std::memcpy(handle.Address, bytes, CommandsEnd);
  std::memcpy(handle.Address + RestStart, bytes + RestStart, RestEnd - RestStart);
}

}  // namespace TORVA
