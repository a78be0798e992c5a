// The DDIs that ask about a resource, or about one that a description would give.

#include "ddi/device/resource_ddis.h"
#include "ddi/frames.h"
#include "hw/field.h"
#include "resource/allocation_query.h"
#include "resource/resource.h"
#include "resource/subresource_info.h"

namespace TORVA {
namespace {

// The two halves are worked out apart: a null heap or null args gives 0 for its own half, and args
// is described only when it is there. The resource half is the handle area plus the helper's size.
// The helper also gets heap, which may still be null.
template <class Args>
HeapAndResourceSizes OwnPrivateSizes(const Device& device, const HeapArgs* heap, const Args* args) {
  constexpr uint64_t HandleArea = sizeof(DdiHandleArea);
  return {heap ? HandleArea : 0,
          args ? HandleArea + CalcHelperPrivateSize(device, Describe(*args), heap) : 0};
}

// Both routes fill the same allocation from the same query. The marker is looked at before
// Describe runs, so a change that the look makes to args shows in the description on either route.
template <class Args>
ResourceAllocation MeasureDescription(const Device& device, Args& args,
                                      ResourceOptimizationFlags flags, uint32_t alignmentCap) {
  // Of the flags, Primary alone has a say in the measurement; the rest are not looked at here.
  const AllocationQuery query{alignmentCap, HasAny(flags, ResourceOptimizationFlags::Primary)};
  ResourceAllocation allocation;
  // An extension heap is never a large one, wherever the description places it.
  if (TakeExtensionHeapMarker(CommonArgs(args))) {
    ComputeAllocationInfo(device, Describe(args), query, allocation);
  } else {
    QueryAllocationInfo(device, Describe(args), query, allocation);
  }
  return allocation;
}

// The older record splits the layout markers: {a, b, c, d, e} become LaterLayoutMarkers {b, c, d,
// e} and FirstLayoutMarker a. Designated initialisers must follow the order in which the record
// declares its fields, so these lines cannot be sorted freely.
ResourceAllocation_Ddi12_2 InOldestForm(const ResourceAllocation& allocation) {
  const auto& markers = allocation.LayoutMarkers;
  return {.ResourceDataSize = allocation.ResourceDataSize,
          .AdditionalDataHeaderSize = allocation.AdditionalDataHeaderSize,
          .AdditionalDataSize = allocation.AdditionalDataSize,
          .ResourceDataAlignment = allocation.ResourceDataAlignment,
          .AdditionalDataHeaderAlignment = allocation.AdditionalDataHeaderAlignment,
          .LaterLayoutMarkers = {markers[1], markers[2], markers[3], markers[4]},
          .AdditionalDataAlignment = allocation.AdditionalDataAlignment,
          .Layout = allocation.Layout,
          .FirstLayoutMarker = markers[0]};
}

}  // namespace

HeapAndResourceSizes DdiDeviceResource::CalcPrivateHeapAndResourceSizes_Ddi12_2(
    D3D12DDI_HDEVICE hDevice, const HeapArgs* heap, const ResourceArgs* args) noexcept {
  return VoidFrame(hDevice, NoSibling,
                   [&](Device& device) { return OwnPrivateSizes(device, heap, args); });
}

// Here and below, an answer kept outside the frame survives a failure of the sibling.
template <class Args>
HeapAndResourceSizes DdiDeviceResource::CalcPrivateHeapAndResourceSizes(
    D3D12DDI_HDEVICE hDevice, const HeapArgs* heap, const Args* args,
    ProtectedSessionHandle session) noexcept {
  HeapAndResourceSizes sizes;
  // The frame is told of no sibling because the body calls it by hand: the two answers have to be
  // added, so both must be at hand here.
  VoidFrame(hDevice, NoSibling, [&](Device& device) {
    sizes = OwnPrivateSizes(device, heap, args);
    const HeapAndResourceSizes share =
        Sibling(DeviceDdi::CalcPrivateHeapAndResourceSizes<Args>, heap, args, session)(hDevice);
    // Heap and resource sizes add up separately: own sizes {64, 200} and a share of {0, 48} give
    // {64, 248}.
    sizes = {sizes.Heap + share.Heap, sizes.Resource + share.Resource};
  });
  return sizes;
}

void DdiDeviceResource::CheckResourceAllocationInfo_Ddi12_2(
    D3D12DDI_HDEVICE hDevice, ResourceArgs* args, ResourceOptimizationFlags flags,
    uint32_t alignmentCap, uint32_t, ResourceAllocation_Ddi12_2* allocation) noexcept {
  VoidFrame(hDevice, NoSibling, [&](Device& device) {
    // The answer is cleared before args is checked, so a failure from there on leaves zeros and
    // not what the caller's memory held.
    Required(allocation) = {};
    *allocation = InOldestForm(MeasureDescription(device, Required(args), flags, alignmentCap));
  });
}

template <class Args>
void DdiDeviceResource::CheckResourceAllocationInfo(D3D12DDI_HDEVICE hDevice, Args* args,
                                                    ResourceOptimizationFlags flags,
                                                    uint32_t alignmentCap, uint32_t nodeMask,
                                                    ResourceAllocation* allocation) noexcept {
  const auto sibling = Sibling(DeviceDdi::CheckResourceAllocationInfo<Args>, args, flags,
                               alignmentCap, nodeMask, allocation);
  VoidFrame(hDevice, sibling, [&](Device& device) {
    Required(allocation) = {};
    *allocation = MeasureDescription(device, Required(args), flags, alignmentCap);
    // A description that the library refuses has no size to adjust.
    if (allocation->ResourceDataSize != 0) {
      // The adjustment is made in place, as for a committed resource. The 12.2 form above has no
      // such step, so the two can answer differently for one description.
      AdjustAllocationInfo(device, Describe(*args), /*committed=*/true, *allocation);
    }
  });
}

void DdiDeviceResource::CheckExistingResourceAllocationInfo_Ddi12_2(
    D3D12DDI_HDEVICE hDevice, D3D10DDI_HRESOURCE hResource, ResourceAllocation_Ddi12_2* allocation,
    uint32_t* allocationHandle) noexcept {
  VoidFrame(hDevice, NoSibling, [&](Device&) {
    // Nothing is measured: the allocation kept in the resource is put into the older form. The
    // handle comes out here as well, while the newer form leaves it to
    // CheckResourceAllocationHandle.
    const Resource& resource = Required(hResource);
    Required(allocation) = InOldestForm(resource.Allocation);
    Required(allocationHandle) = resource.Main.Handle;
  });
}

void DdiDeviceResource::CheckExistingResourceAllocationInfo(
    D3D12DDI_HDEVICE hDevice, D3D10DDI_HRESOURCE hResource,
    ResourceAllocation* allocation) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CheckExistingResourceAllocationInfo, hResource, allocation),
            [&](Device&) { Required(allocation) = Required(hResource).Allocation; });
}

uint32_t DdiDeviceResource::CheckResourceAllocationHandle(D3D12DDI_HDEVICE hDevice,
                                                          D3D10DDI_HRESOURCE hResource) noexcept {
  // Stays 0 if the body fails before it can set the handle.
  KernelHandle handle = 0;
  VoidFrame(hDevice, Sibling(DeviceDdi::CheckResourceAllocationHandle, hResource),
            [&](Device&) { handle = Required(hResource).Main.Handle; });
  return handle;
}

GpuAddress DdiDeviceResource::CheckResourceVirtualAddress(D3D12DDI_HDEVICE hDevice,
                                                          D3D10DDI_HRESOURCE hResource) noexcept {
  GpuAddress address = 0;
  // The address is put through CanonicalAddress before it leaves the driver.
  VoidFrame(hDevice, Sibling(DeviceDdi::CheckResourceVirtualAddress, hResource),
            [&](Device&) { address = hw::CanonicalAddress(Required(hResource).Address()); });
  return address;
}

void DdiDeviceResource::CheckSubresourceInfo(D3D12DDI_HDEVICE hDevice, D3D10DDI_HRESOURCE hResource,
                                             uint32_t subresource, SubresourceInfo* info) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CheckSubresourceInfo, hResource, subresource, info),
            [&](Device&) {
              // The resource is checked before info is touched, so a refused handle does not get
              // as far as clearing info.
              const Resource& resource = Required(hResource);
              Required(info) = {};
              *info = DescribeSubresource(resource, subresource);
            });
}

void DdiDeviceResource::GetMipPacking(D3D12DDI_HDEVICE hDevice, D3D10DDI_HRESOURCE hResource,
                                      uint32_t* packedMips, uint32_t* tiles) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::GetMipPacking, hResource, packedMips, tiles), [&](Device&) {
    // Both outputs are checked together, so the body writes neither when the other is null.
    Require(packedMips && tiles);
    const Resource& resource = Required(hResource);
    const RlmLayout& layout = *resource.Main.LayoutResource;
    if (!resource.Desc.IsBuffer()) return layout.GetMipPacking(packedMips, tiles);
    // A buffer does not ask the layout for its packing. It answers 2 packed mips and the whole
    // tiles in the layout's size, rounded down: a size of five and a half tiles gives 5.
    constexpr uint32_t PackedMipsOfABuffer = 2;
    *packedMips = PackedMipsOfABuffer;
    *tiles = Low32(layout.Size() / TileSize);
  });
}

// The templates are defined in this source file, so other files can link only against the forms
// instantiated here. The last semicolon is left to the place of use.
#define TORVA_INSTANTIATE_RESOURCE_QUERIES(Args)                                        \
  template HeapAndResourceSizes DdiDeviceResource::CalcPrivateHeapAndResourceSizes(     \
      D3D12DDI_HDEVICE, const HeapArgs*, const Args*, ProtectedSessionHandle) noexcept; \
  template void DdiDeviceResource::CheckResourceAllocationInfo(                         \
      D3D12DDI_HDEVICE, Args*, ResourceOptimizationFlags, uint32_t, uint32_t,           \
      ResourceAllocation*) noexcept

// A further version of the description needs a line of its own here, or calls with it from other
// files will not link.
TORVA_INSTANTIATE_RESOURCE_QUERIES(ResourceArgs);
TORVA_INSTANTIATE_RESOURCE_QUERIES(ResourceArgs_Ddi12_70);
TORVA_INSTANTIATE_RESOURCE_QUERIES(ResourceArgs_Ddi12_80);

}  // namespace TORVA
