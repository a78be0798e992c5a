// The command-list DDIs that set root signatures and root arguments.

#pragma once

#include <cstdint>

#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/handles.h"

namespace TORVA {

struct DdiCommandListRootSignature {
  static void SetComputeRootSignature(D3D12DDI_HCOMMANDLIST, D3D12DDI_HROOTSIGNATURE) noexcept;
  static void SetGraphicsRootSignature(D3D12DDI_HCOMMANDLIST, D3D12DDI_HROOTSIGNATURE) noexcept;
  static void ClearRootArguments(D3D12DDI_HCOMMANDLIST) noexcept;

  static void SetComputeRootDescriptorTable(D3D12DDI_HCOMMANDLIST, uint32_t parameter,
                                            D3D12DDI_GPU_DESCRIPTOR_HANDLE start) noexcept;
  static void SetGraphicsRootDescriptorTable(D3D12DDI_HCOMMANDLIST, uint32_t parameter,
                                             D3D12DDI_GPU_DESCRIPTOR_HANDLE start) noexcept;

  static void SetComputeRoot32BitConstant(D3D12DDI_HCOMMANDLIST, uint32_t parameter, uint32_t value,
                                          uint32_t firstConstant) noexcept;
  static void SetGraphicsRoot32BitConstant(D3D12DDI_HCOMMANDLIST, uint32_t parameter,
                                           uint32_t value, uint32_t firstConstant) noexcept;
  static void SetComputeRoot32BitConstants(D3D12DDI_HCOMMANDLIST, uint32_t parameter,
                                           uint32_t count, const uint32_t* values,
                                           uint32_t firstConstant) noexcept;
  static void SetGraphicsRoot32BitConstants(D3D12DDI_HCOMMANDLIST, uint32_t parameter,
                                            uint32_t count, const uint32_t* values,
                                            uint32_t firstConstant) noexcept;

  // Constant-buffer, shader-resource and unordered-access views alike.
  static void SetComputeRootView(D3D12DDI_HCOMMANDLIST, uint32_t parameter, GpuAddress) noexcept;
  static void SetGraphicsRootView(D3D12DDI_HCOMMANDLIST, uint32_t parameter, GpuAddress) noexcept;
};

}  // namespace TORVA
