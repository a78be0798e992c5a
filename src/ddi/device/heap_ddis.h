// The DDIs that create, open, map and destroy heaps and resources.

#pragma once

#include "ddi/frames.h"
#include "resource/creation.h"

namespace TORVA {

struct DdiDeviceHeap {
  static HRESULT CreateHeapAndResource_Ddi12_2(D3D12DDI_HDEVICE, const HeapArgs*, D3D12DDI_HHEAP,
                                               RuntimeHandle, ResourceArgs*, const ClearValue*,
                                               D3D10DDI_HRESOURCE) noexcept;

  // From 12.30 on. `Args` is one of the versions of the runtime's description.
  template <class Args>
  static HRESULT CreateHeapAndResource(D3D12DDI_HDEVICE hDevice, const HeapArgs* heap,
                                       D3D12DDI_HHEAP hHeap, RuntimeHandle runtimeResource,
                                       Args* resource, const ClearValue* clearValue,
                                       ProtectedSessionHandle hSession,
                                       D3D10DDI_HRESOURCE hResource) noexcept {
    return ResultFrame(hDevice, NoSibling, [&](Device& device) {
      const bool onExtensionHeap = Create(
          device, resource, {heap, clearValue, {runtimeResource, hSession}, hHeap, hResource});
      if (onExtensionHeap) return;
      Sibling(DeviceDdi::CreateHeapAndResource<Args>, heap, hHeap, runtimeResource, resource,
              clearValue, hSession, hResource)(hDevice);
    });
  }

  static void DestroyHeapAndResource(D3D12DDI_HDEVICE, D3D12DDI_HHEAP, D3D10DDI_HRESOURCE) noexcept;

  static HeapAndResourceSizes CalcPrivateOpenedHeapAndResourceSizes(D3D12DDI_HDEVICE,
                                                                    const OpenHeapArgs*) noexcept;
  static HRESULT OpenHeapAndResource_Ddi12_2(D3D12DDI_HDEVICE, const OpenHeapArgs*, D3D12DDI_HHEAP,
                                             RuntimeHandle, D3D10DDI_HRESOURCE) noexcept;
  static HRESULT OpenHeapAndResource(D3D12DDI_HDEVICE, const OpenHeapArgs*, D3D12DDI_HHEAP,
                                     RuntimeHandle, ProtectedSessionHandle,
                                     D3D10DDI_HRESOURCE) noexcept;

  static HRESULT MapHeap(D3D12DDI_HDEVICE, D3D12DDI_HHEAP, void** address) noexcept;
  static void UnmapHeap(D3D12DDI_HDEVICE, D3D12DDI_HHEAP) noexcept;

 private:
  // Answers whether it made an extension heap, which the sibling does not hear of.
  template <class Args>
  static bool Create(Device& device, Args* resource, CreationRequest request) {
    if (resource) {
      request.OnExtensionHeap =
          NormalizeResourceArgs(CommonArgs(*resource), request.HeapDescription);
      request.Description = Describe(*resource);
    }
    TORVA::CreateHeapAndResource(device, request);
    return request.OnExtensionHeap;
  }
};

}  // namespace TORVA
