// The DDIs that create descriptor heaps, locate their descriptors and copy between them.

#pragma once

#include "base/result.h"
#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/handles.h"

namespace TORVA {

// The functions are static and take the device first, so device_table.cpp can enter them directly
// as table slots. One set of bodies serves all interface versions.
struct DdiDeviceDescriptorHeap {
  static uint64_t CalcPrivateDescriptorHeapSize(D3D12DDI_HDEVICE,
                                                const CreateDescriptorHeapArgs*) noexcept;
  static HRESULT CreateDescriptorHeap(D3D12DDI_HDEVICE, const CreateDescriptorHeapArgs*,
                                      D3D12DDI_HDESCRIPTORHEAP) noexcept;
  static void DestroyDescriptorHeap(D3D12DDI_HDEVICE, D3D12DDI_HDESCRIPTORHEAP) noexcept;

  // The stride by which callers step from a heap's start handle. If it were 64, descriptor 5 would
  // lie 320 bytes past the start.
  static uint32_t GetDescriptorSizeInBytes(D3D12DDI_HDEVICE, DescriptorHeapType) noexcept;
  static D3D12DDI_CPU_DESCRIPTOR_HANDLE GetCPUDescriptorHandleForHeapStart(
      D3D12DDI_HDEVICE, D3D12DDI_HDESCRIPTORHEAP) noexcept;
  static D3D12DDI_GPU_DESCRIPTOR_HANDLE GetGPUDescriptorHandleForHeapStart(
      D3D12DDI_HDEVICE, D3D12DDI_HDESCRIPTORHEAP) noexcept;

  // Each side is a count with an array of range starts and an array of range sizes, the sizes
  // counted in descriptors.
  static void CopyDescriptors(D3D12DDI_HDEVICE, uint32_t toCount,
                              const D3D12DDI_CPU_DESCRIPTOR_HANDLE* toStarts,
                              const uint32_t* toSizes, uint32_t fromCount,
                              const D3D12DDI_CPU_DESCRIPTOR_HANDLE* fromStarts,
                              const uint32_t* fromSizes, DescriptorHeapType) noexcept;
  // One contiguous run of count descriptors on each side, which may overlap.
  static void CopyDescriptorsSimple(D3D12DDI_HDEVICE, uint32_t count,
                                    D3D12DDI_CPU_DESCRIPTOR_HANDLE to,
                                    D3D12DDI_CPU_DESCRIPTOR_HANDLE from,
                                    DescriptorHeapType) noexcept;
};

}  // namespace TORVA
