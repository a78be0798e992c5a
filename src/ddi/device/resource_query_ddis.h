// The DDIs that ask about a resource, or about one that a description would give. `Args` is one of
// the versions of the runtime's description.

#pragma once

#include <cstdint>

#include "platform/ddi/handles.h"
#include "platform/ddi/resource.h"

namespace TORVA {

// The functions are static and noexcept and keep no state, so each can stand in a table as a plain
// function pointer. The _Ddi12_2 forms call no sibling; the others do.
struct DdiDeviceResourceQuery {
  static HeapAndResourceSizes CalcPrivateHeapAndResourceSizes_Ddi12_2(D3D12DDI_HDEVICE,
                                                                      const HeapArgs*,
                                                                      const ResourceArgs*) noexcept;
  // A null heap or null args is allowed and adds nothing to its half of the driver's share; the
  // sibling's sizes are added on top.
  template <class Args>
  static HeapAndResourceSizes CalcPrivateHeapAndResourceSizes(D3D12DDI_HDEVICE, const HeapArgs*,
                                                              const Args*,
                                                              ProtectedSessionHandle) noexcept;

  // The node mask is ignored here; the template below hands it to the sibling and does not use it
  // itself.
  static void CheckResourceAllocationInfo_Ddi12_2(D3D12DDI_HDEVICE, ResourceArgs*,
                                                  ResourceOptimizationFlags, uint32_t alignmentCap,
                                                  uint32_t nodeMask,
                                                  ResourceAllocation_Ddi12_2*) noexcept;
  template <class Args>
  static void CheckResourceAllocationInfo(D3D12DDI_HDEVICE, Args*, ResourceOptimizationFlags,
                                          uint32_t alignmentCap, uint32_t nodeMask,
                                          ResourceAllocation*) noexcept;

  // Both outputs must be non-null. The handle is the same one that CheckResourceAllocationHandle
  // gives.
  static void CheckExistingResourceAllocationInfo_Ddi12_2(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE,
                                                          ResourceAllocation_Ddi12_2*,
                                                          uint32_t* allocationHandle) noexcept;
  static void CheckExistingResourceAllocationInfo(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE,
                                                  ResourceAllocation*) noexcept;

  // The driver's answer is 0 when the resource handle is refused, here and for the address below.
  static uint32_t CheckResourceAllocationHandle(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE) noexcept;
  static GpuAddress CheckResourceVirtualAddress(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE) noexcept;
  static void CheckSubresourceInfo(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE, uint32_t subresource,
                                   SubresourceInfo*) noexcept;
  // Both outputs are required. A buffer gets a fixed mip count and its size in tiles.
  static void GetMipPacking(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE, uint32_t* packedMips,
                            uint32_t* tiles) noexcept;
};

}  // namespace TORVA
