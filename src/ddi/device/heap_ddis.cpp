#include "ddi/device/heap_ddis.h"

#include "resource/extension_channel.h"
#include "resource/heap.h"

namespace TORVA {

HRESULT DdiDeviceHeap::CreateHeapAndResource_Ddi12_2(D3D12DDI_HDEVICE hDevice, const HeapArgs* heap,
                                                     D3D12DDI_HHEAP hHeap,
                                                     RuntimeHandle runtimeResource,
                                                     ResourceArgs* resource,
                                                     const ClearValue* clearValue,
                                                     D3D10DDI_HRESOURCE hResource) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    Create(device, resource, {heap, clearValue, {runtimeResource}, hHeap, hResource});
  });
}

// The sibling goes first here, while the objects that it may refer to still exist.
void DdiDeviceHeap::DestroyHeapAndResource(D3D12DDI_HDEVICE hDevice, D3D12DDI_HHEAP hHeap,
                                           D3D10DDI_HRESOURCE hResource) noexcept {
  VoidFrame(hDevice, NoSibling, [&](Device& device) {
    Sibling(DeviceDdi::DestroyHeapAndResource, hHeap, hResource)(hDevice);
    TORVA::DestroyHeapAndResource(device, hHeap, hResource);
  });
}

HeapAndResourceSizes DdiDeviceHeap::CalcPrivateOpenedHeapAndResourceSizes(
    D3D12DDI_HDEVICE hDevice, const OpenHeapArgs* args) noexcept {
  HeapAndResourceSizes sizes;
  VoidFrame(hDevice, NoSibling, [&](Device&) {
    if (args) sizes = {.Heap = 144, .Resource = 1728};  // Only the handle areas are used.
    const auto added = Sibling(DeviceDdi::CalcPrivateOpenedHeapAndResourceSizes, args)(hDevice);
    sizes = {sizes.Heap + added.Heap, sizes.Resource + added.Resource};
  });
  return sizes;
}

HRESULT DdiDeviceHeap::OpenHeapAndResource_Ddi12_2(D3D12DDI_HDEVICE hDevice,
                                                   const OpenHeapArgs* args, D3D12DDI_HHEAP hHeap,
                                                   RuntimeHandle runtimeResource,
                                                   D3D10DDI_HRESOURCE hResource) noexcept {
  const auto sibling =
      Sibling(DeviceDdi::OpenHeapAndResource_Ddi12_2, args, hHeap, runtimeResource, hResource);
  return ResultFrame(hDevice, sibling, [&](Device& device) {
    if (args) TORVA::OpenHeapAndResource(device, *args, {runtimeResource}, hHeap, hResource);
  });
}

HRESULT DdiDeviceHeap::OpenHeapAndResource(D3D12DDI_HDEVICE hDevice, const OpenHeapArgs* args,
                                           D3D12DDI_HHEAP hHeap, RuntimeHandle runtimeResource,
                                           ProtectedSessionHandle hSession,
                                           D3D10DDI_HRESOURCE hResource) noexcept {
  const auto sibling =
      Sibling(DeviceDdi::OpenHeapAndResource, args, hHeap, runtimeResource, hSession, hResource);
  return ResultFrame(hDevice, sibling, [&](Device& device) {
    if (!args) return;
    TORVA::OpenHeapAndResource(device, *args, {runtimeResource, hSession}, hHeap, hResource);
  });
}

HRESULT DdiDeviceHeap::MapHeap(D3D12DDI_HDEVICE hDevice, D3D12DDI_HHEAP hHeap,
                               void** address) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    Heap& heap = Required(hHeap);
    *address = heap.Map();
    if (heap.Extension) return;
    if (device.TracksMappedHeaps() && heap.Memory.GpuVa != 0) {
      heap.Memory.LayoutResource->Type();  // The library expects this query before each entry.
      device.MappedHeaps.Insert(heap.MappedMemory());
    }
    Sibling(DeviceDdi::MapHeap, hHeap, address)(hDevice);
  });
}

void DdiDeviceHeap::UnmapHeap(D3D12DDI_HDEVICE hDevice, D3D12DDI_HHEAP hHeap) noexcept {
  VoidFrame(hDevice, NoSibling, [&](Device&) {
    const Heap& heap = Required(hHeap);
    if (heap.Extension) {
      DispatchExtension(heap.GetDevice(), heap.Extension);
    } else {
      Sibling(DeviceDdi::UnmapHeap, hHeap)(hDevice);
    }
  });
}

}  // namespace TORVA
