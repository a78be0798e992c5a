// The DDIs that page heaps, descriptor heaps and query heaps in and out.

#include "ddi/device/resource_ddis.h"
#include "ddi/frames.h"
#include "descriptor/descriptor_heap.h"
#include "resource/heap.h"
#include "resource/query_heap.h"
#include "resource/residency.h"

namespace TORVA {
namespace {

const AllocationInfo& ResolvePageable(const Pageable& pageable) {
  switch (pageable.Type) {
    case HandleType::DescriptorHeap:
      return Required(D3D12DDI_HDESCRIPTORHEAP{pageable.Area}).Store();
    case HandleType::Heap: return Required(D3D12DDI_HHEAP{pageable.Area}).Memory;
    case HandleType::QueryHeap: return Required(D3D12DDI_HQUERYHEAP{pageable.Area}).Memory();
    default: Throw(E_INVALIDARG);
  }
}

}  // namespace

// The first object decides whether the whole list is the driver's or the sibling's.
HRESULT DdiDeviceResource::MakeResident(D3D12DDI_HDEVICE hDevice, MakeResidentArgs* args) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    if (Required(args).Count != 0 && IsVideoHandleType(args->pObjects[0].Type)) {
      const HRESULT result = Sibling(DeviceDdi::MakeResident, args)(hDevice);
      return Failed(result) ? result : S_OK;
    }
    return Residency::MakeResident(device, *args, ResolvePageable);
  });
}

HRESULT DdiDeviceResource::Evict(D3D12DDI_HDEVICE hDevice, const EvictArgs* args) noexcept {
  return ResultFrame(hDevice, Sibling(DeviceDdi::Evict, args), [&](Device& device) {
    return Residency::Evict(device, Required(args), ResolvePageable);
  });
}

HRESULT DdiDeviceResource::OfferResources(D3D12DDI_HDEVICE hDevice,
                                          const OfferResourcesArgs* args) noexcept {
  return ResultFrame(hDevice, Sibling(DeviceDdi::OfferResources, args), [&](Device& device) {
    return Residency::OfferResources(device, Required(args), ResolvePageable);
  });
}

HRESULT DdiDeviceResource::ReclaimResources(D3D12DDI_HDEVICE hDevice,
                                            ReclaimResourcesArgs* args) noexcept {
  return ResultFrame(hDevice, Sibling(DeviceDdi::ReclaimResources, args), [&](Device& device) {
    return Residency::ReclaimResources(device, Required(args), ResolvePageable);
  });
}

}  // namespace TORVA
