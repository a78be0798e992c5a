// The DDIs that page heaps, descriptor heaps and query heaps in and out.

#include "ddi/device/resource_ddis.h"
#include "ddi/frames.h"
#include "descriptor/descriptor_heap.h"
#include "resource/residency.h"

namespace TORVA {
namespace {

// Handed to the Residency functions as a callback. It reads the pageable's area as a descriptor
// heap handle and returns the allocation info of that heap's store, so it must be called only for
// descriptor heaps.
const AllocationInfo& ResolveDescriptorHeap(const Pageable& pageable) {
  return Required(D3D12DDI_HDESCRIPTORHEAP{pageable.Area}).Store();
}

}  // namespace

// The first object decides whether the whole list is the driver's or the sibling's.
HRESULT DdiDeviceResource::MakeResident(D3D12DDI_HDEVICE hDevice, MakeResidentArgs* args) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    // The count is tested first, so an empty list may come with a null pObjects and goes to the
    // driver's own path.
    if (Required(args).Count != 0 && IsVideoHandleType(Required(args->pObjects).Type)) {
      const HRESULT result = Sibling(DeviceDdi::MakeResident, args)(hDevice);
      // Success codes other than S_OK are flattened to S_OK; failures pass through unchanged.
      return Failed(result) ? result : S_OK;
    }
    return Residency::MakeResident(device, *args, ResolveDescriptorHeap);
  });
}

HRESULT DdiDeviceResource::Evict(D3D12DDI_HDEVICE hDevice, const EvictArgs* args) noexcept {
  // Unlike MakeResident, this and the two calls below give the frame both the sibling and the
  // driver's work, without looking at the type of the first object.
  return ResultFrame(hDevice, Sibling(DeviceDdi::Evict, args), [&](Device& device) {
    return Residency::Evict(device, Required(args), ResolveDescriptorHeap);
  });
}

HRESULT DdiDeviceResource::OfferResources(D3D12DDI_HDEVICE hDevice,
                                          const OfferResourcesArgs* args) noexcept {
  return ResultFrame(hDevice, Sibling(DeviceDdi::OfferResources, args), [&](Device& device) {
    return Residency::OfferResources(device, Required(args), ResolveDescriptorHeap);
  });
}

HRESULT DdiDeviceResource::ReclaimResources(D3D12DDI_HDEVICE hDevice,
                                            ReclaimResourcesArgs* args) noexcept {
  return ResultFrame(hDevice, Sibling(DeviceDdi::ReclaimResources, args), [&](Device& device) {
    return Residency::ReclaimResources(device, Required(args), ResolveDescriptorHeap);
  });
}

}  // namespace TORVA
