// The DDIs of heaps and resources. `Args` is one of the versions of the runtime's description of a
// resource.

#pragma once

#include <cstdint>

#include "base/result.h"
#include "platform/ddi/debug_allocations.h"
#include "platform/ddi/handles.h"
#include "platform/ddi/residency.h"
#include "platform/ddi/resource.h"

namespace TORVA {

// Stateless entry points for the life of heaps and resources: asking for sizes, creating or
// opening, mapping, paging and destroying. A heap and a resource travel through one call, each
// with its own handle. The queries come in two groups, one working from a description before
// anything exists and the other from an existing resource. Functions marked 12.2 keep that
// interface's signatures beside the newer ones.
struct DdiDeviceResource {
  // Creating, opening, mapping and destroying, in heap_ddis.cpp.

  static HRESULT CreateHeapAndResource_Ddi12_2(D3D12DDI_HDEVICE, const HeapArgs*, D3D12DDI_HHEAP,
                                               RuntimeHandle, ResourceArgs*, const ClearValue*,
                                               D3D10DDI_HRESOURCE) noexcept;
  // Only declared here, so each Args in use must be instantiated where the template is defined, or
  // the link fails. The description is not const, which lets the body write to it.
  template <class Args>
  static HRESULT CreateHeapAndResource(D3D12DDI_HDEVICE, const HeapArgs*, D3D12DDI_HHEAP,
                                       RuntimeHandle, Args*, const ClearValue*,
                                       ProtectedSessionHandle, D3D10DDI_HRESOURCE) noexcept;
  // Takes both handles, as creation and opening do, and has no result through which to report a
  // failure.
  static void DestroyHeapAndResource(D3D12DDI_HDEVICE, D3D12DDI_HHEAP, D3D10DDI_HRESOURCE) noexcept;

  // The counterpart of CalcPrivateHeapAndResourceSizes for opening; it gives the sizes of both
  // objects in one answer and is asked before OpenHeapAndResource.
  static HeapAndResourceSizes CalcPrivateOpenedHeapAndResourceSizes(D3D12DDI_HDEVICE,
                                                                    const OpenHeapArgs*) noexcept;
  static HRESULT OpenHeapAndResource_Ddi12_2(D3D12DDI_HDEVICE, const OpenHeapArgs*, D3D12DDI_HHEAP,
                                             RuntimeHandle, D3D10DDI_HRESOURCE) noexcept;
  // Differs from the 12.2 form by the protected session handle.
  static HRESULT OpenHeapAndResource(D3D12DDI_HDEVICE, const OpenHeapArgs*, D3D12DDI_HHEAP,
                                     RuntimeHandle, ProtectedSessionHandle,
                                     D3D10DDI_HRESOURCE) noexcept;

  static HRESULT MapHeap(D3D12DDI_HDEVICE, D3D12DDI_HHEAP, void** address) noexcept;
  // Takes no address, so the heap handle alone identifies what is to be unmapped.
  static void UnmapHeap(D3D12DDI_HDEVICE, D3D12DDI_HHEAP) noexcept;

  // Paging heaps, descriptor heaps and query heaps in and out, in residency_ddis.cpp.

  static HRESULT MakeResident(D3D12DDI_HDEVICE, MakeResidentArgs*) noexcept;
  // The arguments are const here and in OfferResources, while MakeResident and ReclaimResources
  // take theirs without const and so can hand answers back in them.
  static HRESULT Evict(D3D12DDI_HDEVICE, const EvictArgs*) noexcept;
  static HRESULT OfferResources(D3D12DDI_HDEVICE, const OfferResourcesArgs*) noexcept;
  static HRESULT ReclaimResources(D3D12DDI_HDEVICE, ReclaimResourcesArgs*) noexcept;

  // Asking about a resource, or about one that a description would give, in
  // resource_query_ddis.cpp.

  static HeapAndResourceSizes CalcPrivateHeapAndResourceSizes_Ddi12_2(D3D12DDI_HDEVICE,
                                                                      const HeapArgs*,
                                                                      const ResourceArgs*) noexcept;
  // Takes the description as const, unlike CreateHeapAndResource. Here too, each Args needs an
  // instantiation beside the definition.
  template <class Args>
  static HeapAndResourceSizes CalcPrivateHeapAndResourceSizes(D3D12DDI_HDEVICE, const HeapArgs*,
                                                              const Args*,
                                                              ProtectedSessionHandle) noexcept;

  // The older form is fixed to ResourceArgs and to the 12.2 layout of the answer, so it cannot
  // share the template below.
  static void CheckResourceAllocationInfo_Ddi12_2(D3D12DDI_HDEVICE, ResourceArgs*,
                                                  ResourceOptimizationFlags, uint32_t alignmentCap,
                                                  uint32_t nodeMask,
                                                  ResourceAllocation_Ddi12_2*) noexcept;
  // The answer goes out through the last pointer, and the description is open to change by the
  // body.
  template <class Args>
  static void CheckResourceAllocationInfo(D3D12DDI_HDEVICE, Args*, ResourceOptimizationFlags,
                                          uint32_t alignmentCap, uint32_t nodeMask,
                                          ResourceAllocation*) noexcept;

  // Also gives out an allocation handle through a pointer. The newer form below has no such
  // argument, and CheckResourceAllocationHandle is a call of its own.
  static void CheckExistingResourceAllocationInfo_Ddi12_2(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE,
                                                          ResourceAllocation_Ddi12_2*,
                                                          uint32_t* allocationHandle) noexcept;
  static void CheckExistingResourceAllocationInfo(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE,
                                                  ResourceAllocation*) noexcept;

  static uint32_t CheckResourceAllocationHandle(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE) noexcept;

  // In debug_allocation_ddis.cpp.
  static void GetDebugAllocationInfo(D3D12DDI_HDEVICE, const DdiHandleArea* object, DebugObjectKind,
                                     uint32_t* rangeCount, DebugAddressRange*,
                                     uint32_t* allocationCount, DebugAllocation*) noexcept;
  // The address is the return value itself, so there is no separate result code.
  static GpuAddress CheckResourceVirtualAddress(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE) noexcept;
  static void CheckSubresourceInfo(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE, uint32_t subresource,
                                   SubresourceInfo*) noexcept;
  // Both answers go out through pointers, as the function returns nothing.
  static void GetMipPacking(D3D12DDI_HDEVICE, D3D10DDI_HRESOURCE, uint32_t* packedMips,
                            uint32_t* tiles) noexcept;
};

}  // namespace TORVA
