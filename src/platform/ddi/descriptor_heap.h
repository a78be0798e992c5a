// Descriptor heaps and descriptor handles, as the runtime sees them.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/flags.h"

namespace TORVA {

enum class DescriptorHeapType : uint32_t { CbvSrvUav, Sampler, RenderTarget, DepthStencil };
inline constexpr uint32_t DescriptorHeapTypeCount = 4;

enum class DescriptorHeapFlags : uint32_t { None = 0, CpuVisible = 1, ShaderVisible = 2 };
TORVA_FLAG_OPERATORS(DescriptorHeapFlags);

struct CreateDescriptorHeapArgs {
  DescriptorHeapType Type;
  uint32_t NumDescriptors;
  DescriptorHeapFlags Flags;
  uint32_t NodeMask;
};

// The address of a descriptor, which need not be aligned.
struct D3D12DDI_CPU_DESCRIPTOR_HANDLE {
  std::byte* Address;

  explicit operator bool() const { return Address != nullptr; }
};

// The low half is the descriptor's byte offset in its heap's memory.
struct D3D12DDI_GPU_DESCRIPTOR_HANDLE {
  uint64_t Value;
};

}  // namespace TORVA
