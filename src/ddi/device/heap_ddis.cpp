// The DDIs that create, open, map and destroy heaps and resources.

#include "ddi/device/resource_ddis.h"
#include "ddi/frames.h"
#include "resource/creation.h"
#include "resource/extension_channel.h"
#include "resource/heap.h"

namespace TORVA {
namespace {

template <class Args>
CreationRequest WithDescription(CreationRequest request, Args* resource) {
  if (resource) {
    request.OnExtensionHeap = NormalizeResourceArgs(CommonArgs(*resource), request.HeapDescription);
    request.Description = Describe(*resource);
  }
  return request;
}

}  // namespace

HRESULT DdiDeviceResource::CreateHeapAndResource_Ddi12_2(D3D12DDI_HDEVICE hDevice,
                                                         const HeapArgs* heap, D3D12DDI_HHEAP hHeap,
                                                         RuntimeHandle runtimeResource,
                                                         ResourceArgs* resource,
                                                         const ClearValue* clearValue,
                                                         D3D10DDI_HRESOURCE hResource) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    TORVA::CreateHeapAndResource(
        device, WithDescription({heap, clearValue, {runtimeResource}, hHeap, hResource}, resource));
  });
}

template <class Args>
HRESULT DdiDeviceResource::CreateHeapAndResource(D3D12DDI_HDEVICE hDevice, const HeapArgs* heap,
                                                 D3D12DDI_HHEAP hHeap,
                                                 RuntimeHandle runtimeResource, Args* resource,
                                                 const ClearValue* clearValue,
                                                 ProtectedSessionHandle hSession,
                                                 D3D10DDI_HRESOURCE hResource) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    const CreationRequest request = WithDescription(
        {heap, clearValue, {runtimeResource, hSession}, hHeap, hResource}, resource);
    TORVA::CreateHeapAndResource(device, request);
    if (request.OnExtensionHeap) return;

    // The runtime destroys nothing after a failed call, even if it was the sibling that failed it.
    ScopeExit undo([&] { UndoCreation(request); });
    Sibling(DeviceDdi::CreateHeapAndResource<Args>, heap, hHeap, runtimeResource, resource,
            clearValue, hSession, hResource)(hDevice);
    undo.Dismiss();
  });
}

#define TORVA_INSTANTIATE_RESOURCE_CREATION(Args)                                                 \
  template HRESULT DdiDeviceResource::CreateHeapAndResource(                                      \
      D3D12DDI_HDEVICE, const HeapArgs*, D3D12DDI_HHEAP, RuntimeHandle, Args*, const ClearValue*, \
      ProtectedSessionHandle, D3D10DDI_HRESOURCE) noexcept

TORVA_INSTANTIATE_RESOURCE_CREATION(ResourceArgs);
TORVA_INSTANTIATE_RESOURCE_CREATION(ResourceArgs_Ddi12_70);
TORVA_INSTANTIATE_RESOURCE_CREATION(ResourceArgs_Ddi12_80);

// The sibling goes first here, while the objects that it may refer to still exist.
void DdiDeviceResource::DestroyHeapAndResource(D3D12DDI_HDEVICE hDevice, D3D12DDI_HHEAP hHeap,
                                               D3D10DDI_HRESOURCE hResource) noexcept {
  VoidFrame(hDevice, NoSibling, [&](Device& device) {
    Sibling(DeviceDdi::DestroyHeapAndResource, hHeap, hResource)(hDevice);
    TORVA::DestroyHeapAndResource(device, hHeap, hResource);
  });
}

HeapAndResourceSizes DdiDeviceResource::CalcPrivateOpenedHeapAndResourceSizes(
    D3D12DDI_HDEVICE hDevice, const OpenHeapArgs* args) noexcept {
  HeapAndResourceSizes sizes;
  VoidFrame(hDevice, NoSibling, [&](Device&) {
    if (args) sizes = {.Heap = 144, .Resource = 1728};  // Only the handle areas are used.
    const auto added = Sibling(DeviceDdi::CalcPrivateOpenedHeapAndResourceSizes, args)(hDevice);
    sizes = {sizes.Heap + added.Heap, sizes.Resource + added.Resource};
  });
  return sizes;
}

HRESULT DdiDeviceResource::OpenHeapAndResource_Ddi12_2(D3D12DDI_HDEVICE hDevice,
                                                       const OpenHeapArgs* args,
                                                       D3D12DDI_HHEAP hHeap,
                                                       RuntimeHandle runtimeResource,
                                                       D3D10DDI_HRESOURCE hResource) noexcept {
  const auto sibling =
      Sibling(DeviceDdi::OpenHeapAndResource_Ddi12_2, args, hHeap, runtimeResource, hResource);
  return ResultFrame(hDevice, sibling, [&](Device& device) {
    if (args) TORVA::OpenHeapAndResource(device, *args, {runtimeResource}, hHeap, hResource);
  });
}

HRESULT DdiDeviceResource::OpenHeapAndResource(D3D12DDI_HDEVICE hDevice, const OpenHeapArgs* args,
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

HRESULT DdiDeviceResource::MapHeap(D3D12DDI_HDEVICE hDevice, D3D12DDI_HHEAP hHeap,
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

void DdiDeviceResource::UnmapHeap(D3D12DDI_HDEVICE hDevice, D3D12DDI_HHEAP hHeap) noexcept {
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
