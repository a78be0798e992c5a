// The command-list DDIs that clear views and discard resources.

#pragma once

#include <cstdint>

#include "platform/ddi/clear.h"
#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/handles.h"

namespace TORVA {

// Declares static entry points that FillClears installs for direct lists only. They are noexcept,
// so failures have to be dealt with inside each body.
struct DdiCommandListClear {
  // Takes both descriptors of the view, of which the body uses only the CPU one. The array bound
  // on the values is not enforced by the language: it is a plain pointer.
  static void ClearUnorderedAccessViewUint(D3D12DDI_HCOMMANDLIST, D3D12DDI_GPU_DESCRIPTOR_HANDLE,
                                           D3D12DDI_CPU_DESCRIPTOR_HANDLE, D3D10DDI_HRESOURCE,
                                           const uint32_t values[4], uint32_t rectCount,
                                           const Rect*) noexcept;
  static void ClearUnorderedAccessViewFloat(D3D12DDI_HCOMMANDLIST, D3D12DDI_GPU_DESCRIPTOR_HANDLE,
                                            D3D12DDI_CPU_DESCRIPTOR_HANDLE, D3D10DDI_HRESOURCE,
                                            const float values[4], uint32_t rectCount,
                                            const Rect*) noexcept;
  static void ClearRenderTargetView(D3D12DDI_HCOMMANDLIST, D3D12DDI_CPU_DESCRIPTOR_HANDLE,
                                    const float color[4], uint32_t rectCount, const Rect*) noexcept;
  static void ClearDepthStencilView(D3D12DDI_HCOMMANDLIST, D3D12DDI_CPU_DESCRIPTOR_HANDLE,
                                    ClearFlags, float depth, uint8_t stencil, uint32_t rectCount,
                                    const Rect*) noexcept;
  // The region is optional as far as this layer is concerned: it is passed on unchecked, whereas
  // the resource handle is required.
  static void DiscardResource(D3D12DDI_HCOMMANDLIST, D3D10DDI_HRESOURCE,
                              const DiscardRegion*) noexcept;
};

}  // namespace TORVA
