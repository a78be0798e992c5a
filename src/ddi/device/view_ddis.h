// The DDIs that write one view or sampler into a descriptor heap.

#pragma once

#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/sampler.h"
#include "platform/ddi/views.h"

namespace TORVA {

// The members are static and hold no state, so each can stand in a DDI table as a plain function
// pointer. They return nothing, so a null description or destination is reported through the
// device's error callback.
struct DdiDeviceView {
  using Destination = D3D12DDI_CPU_DESCRIPTOR_HANDLE;

  static void CreateConstantBufferView(D3D12DDI_HDEVICE, const ConstantBufferViewDesc*,
                                       Destination) noexcept;
  // Also discards a pending placement request, even when no descriptor results.
  static void CreateShaderResourceView(D3D12DDI_HDEVICE, const ShaderResourceViewDesc*,
                                       Destination) noexcept;
  // If the description yields no descriptor, the slot keeps its content without an error.
  static void CreateUnorderedAccessView(D3D12DDI_HDEVICE, const UnorderedAccessViewDesc*,
                                        Destination) noexcept;
  // Also updates a device-wide flag that tells whether the viewed resource is media compressed.
  static void CreateRenderTargetView(D3D12DDI_HDEVICE, const RenderTargetViewDesc*,
                                     Destination) noexcept;
  static void CreateDepthStencilView(D3D12DDI_HDEVICE, const DepthStencilViewDesc*,
                                     Destination) noexcept;

  // The feedback map's surface, which reaches its auxiliary data. The targeted resource may be
  // null.
  static void CreateSamplerFeedbackUnorderedAccessView(D3D12DDI_HDEVICE,
                                                       D3D10DDI_HRESOURCE targeted,
                                                       D3D10DDI_HRESOURCE feedback,
                                                       Destination) noexcept;

  static void CreateSampler(D3D12DDI_HDEVICE, const CreateSamplerArgs*, Destination) noexcept;
  // Writes what CreateSampler writes, without calling the sibling.
  static void CreateSampler_Build99(D3D12DDI_HDEVICE, const CreateSamplerArgs*,
                                    Destination) noexcept;
};

}  // namespace TORVA
