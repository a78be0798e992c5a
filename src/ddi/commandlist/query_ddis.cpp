/*
 * Passes query and predication calls on to the free functions of the same names, which do the
 * recording. The bodies run inside a frame and turn handles into objects there; a query heap and a
 * resolve destination are required, while the predication buffer is optional.
 */
#include "ddi/commandlist/query_ddis.h"

#include "ddi/frames.h"
#include "draw/query/queries.h"
#include "resource/query_heap.h"
#include "resource/resource.h"

namespace TORVA {

void DdiCommandListQuery::BeginQuery(D3D12DDI_HCOMMANDLIST hList, D3D12DDI_HQUERYHEAP hHeap,
                                     QueryType type, uint32_t index) noexcept {
  // The qualified name reaches the free function, which this member's own name would otherwise
  // hide.
  ListFrame(hList,
            [&](CommandList& list) { TORVA::BeginQuery(list, Required(hHeap), type, index); });
}

void DdiCommandListQuery::EndQuery(D3D12DDI_HCOMMANDLIST hList, D3D12DDI_HQUERYHEAP hHeap,
                                   QueryType type, uint32_t index) noexcept {
  ListFrame(hList, [&](CommandList& list) { TORVA::EndQuery(list, Required(hHeap), type, index); });
}

void DdiCommandListQuery::ResolveQueryData(D3D12DDI_HCOMMANDLIST hList, D3D12DDI_HQUERYHEAP hHeap,
                                           QueryType type, uint32_t start, uint32_t count,
                                           D3D10DDI_HRESOURCE hDestination,
                                           uint64_t destinationOffset) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    const QueryHeap& heap = Required(hHeap);
    TORVA::ResolveQueryData(list, heap, type, start, count, Required(hDestination),
                            destinationOffset);
  });
}

void DdiCommandListQuery::SetPredication(D3D12DDI_HCOMMANDLIST hList, D3D10DDI_HRESOURCE hResource,
                                         uint64_t offset, PredicationOp operation) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    const Resource* const resource = hResource ? hResource.Object() : nullptr;
    // Null is a valid request here, so it is not rejected: it passes false and address 0, and the
    // offset is ignored. A buffer at 0x10000 with offset 0x40 passes true and 0x10040.
    TORVA::SetPredication(list, resource != nullptr, resource ? resource->Address() + offset : 0,
                          operation);
  });
}

}  // namespace TORVA
