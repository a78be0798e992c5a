/*
 * Serves the descriptor heap DDIs by running each body in a frame that is also given the sibling's
 * matching call. Creation builds a DescriptorHeap behind the runtime's handle, and the two start
 * queries read their addresses from that object. The copies work on bare CPU addresses and touch
 * no heap object. They step by DescriptorSize, the same value that GetDescriptorSizeInBytes
 * reports, so callers and copies agree on the stride. CopyDescriptors alone keeps the sibling out
 * of its frame and calls it by hand.
 */
#include "ddi/device/descriptor_heap_ddis.h"

#include <cstring>

#include "ddi/frames.h"
#include "descriptor/descriptor_copy.h"
#include "descriptor/descriptor_heap.h"

namespace TORVA {

uint64_t DdiDeviceDescriptorHeap::CalcPrivateDescriptorHeapSize(
    D3D12DDI_HDEVICE hDevice, const CreateDescriptorHeapArgs* args) noexcept {
  return SizeFrameWithArgs(DeviceDdi::CalcPrivateDescriptorHeapSize, hDevice, args);
}

// Required stops null arguments inside the frame's body, before a DescriptorHeap is constructed.
HRESULT DdiDeviceDescriptorHeap::CreateDescriptorHeap(D3D12DDI_HDEVICE hDevice,
                                                      const CreateDescriptorHeapArgs* args,
                                                      D3D12DDI_HDESCRIPTORHEAP hHeap) noexcept {
  return ResultFrame(
      hDevice, Sibling(DeviceDdi::CreateDescriptorHeap, args, hHeap),
      [&](Device& device) { CreateObject<DescriptorHeap>(hHeap, device, Required(args)); });
}

void DdiDeviceDescriptorHeap::DestroyDescriptorHeap(D3D12DDI_HDEVICE hDevice,
                                                    D3D12DDI_HDESCRIPTORHEAP hHeap) noexcept {
  DestroyFrame(DeviceDdi::DestroyDescriptorHeap, hDevice, hHeap);
}

uint32_t DdiDeviceDescriptorHeap::GetDescriptorSizeInBytes(D3D12DDI_HDEVICE hDevice,
                                                           DescriptorHeapType type) noexcept {
  return VoidFrame(hDevice, Sibling(DeviceDdi::GetDescriptorSizeInBytes, type),
                   [&](Device&) { return DescriptorSize(type); });
}

D3D12DDI_CPU_DESCRIPTOR_HANDLE DdiDeviceDescriptorHeap::GetCPUDescriptorHandleForHeapStart(
    D3D12DDI_HDEVICE hDevice, D3D12DDI_HDESCRIPTORHEAP hHeap) noexcept {
  return VoidFrame(hDevice, Sibling(DeviceDdi::GetCPUDescriptorHandleForHeapStart, hHeap),
                   [&](Device&) { return Required(hHeap).CpuStart(); });
}

D3D12DDI_GPU_DESCRIPTOR_HANDLE DdiDeviceDescriptorHeap::GetGPUDescriptorHandleForHeapStart(
    D3D12DDI_HDEVICE hDevice, D3D12DDI_HDESCRIPTORHEAP hHeap) noexcept {
  return VoidFrame(hDevice, Sibling(DeviceDdi::GetGPUDescriptorHandleForHeapStart, hHeap),
                   [&](Device&) { return Required(hHeap).GpuStart(); });
}

void DdiDeviceDescriptorHeap::CopyDescriptors(D3D12DDI_HDEVICE hDevice, uint32_t toCount,
                                              const D3D12DDI_CPU_DESCRIPTOR_HANDLE* toStarts,
                                              const uint32_t* toSizes, uint32_t fromCount,
                                              const D3D12DDI_CPU_DESCRIPTOR_HANDLE* fromStarts,
                                              const uint32_t* fromSizes,
                                              DescriptorHeapType type) noexcept {
  // The sibling does not hear of a copy of nothing.
  VoidFrame(hDevice, NoSibling, [&](Device&) {
    // In D3D12 the two sides may be cut into ranges differently: destination ranges of 3 and 1
    // descriptors can be filled from one source range of 4.
    if (CopyDescriptorRanges({toCount, toStarts, toSizes}, {fromCount, fromStarts, fromSizes},
                             DescriptorSize(type))) {
      // Sibling only prepares the call; applying it to hDevice makes it. It therefore runs after
      // the driver's own copy, and only if CopyDescriptorRanges returned true.
      Sibling(DeviceDdi::CopyDescriptors, toCount, toStarts, toSizes, fromCount, fromStarts,
              fromSizes, type)(hDevice);
    }
  });
}

void DdiDeviceDescriptorHeap::CopyDescriptorsSimple(D3D12DDI_HDEVICE hDevice, uint32_t count,
                                                    D3D12DDI_CPU_DESCRIPTOR_HANDLE to,
                                                    D3D12DDI_CPU_DESCRIPTOR_HANDLE from,
                                                    DescriptorHeapType type) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::CopyDescriptorsSimple, count, to, from, type),
            [&](Device&) {
              // Both addresses must be set even when count is 0, as this check comes before the
              // size is looked at.
              Require(to && from);
              // The count is widened before the multiplication: 134217728 descriptors of 32 bytes
              // make 4294967296 bytes, which would wrap to 0 in 32 bits. memmove keeps the result
              // right when the two ranges overlap.
              std::memmove(to.Address, from.Address, size_t{count} * DescriptorSize(type));
            });
}

}  // namespace TORVA
