// The command-list DDIs of queries and predication.

#pragma once

#include <cstdint>

#include "platform/ddi/handles.h"
#include "platform/ddi/query_heap.h"

namespace TORVA {

struct DdiCommandListQuery {
  // The heap must not be null, here and in the two calls below.
  static void BeginQuery(D3D12DDI_HCOMMANDLIST, D3D12DDI_HQUERYHEAP, QueryType,
                         uint32_t index) noexcept;
  // Timestamp queries have no beginning and use this call alone.
  static void EndQuery(D3D12DDI_HCOMMANDLIST, D3D12DDI_HQUERYHEAP, QueryType,
                       uint32_t index) noexcept;
  // Covers `count` consecutive queries from `start`: 4 and 3 mean queries 4, 5 and 6. The
  // destination must not be null, and its offset is in bytes.
  static void ResolveQueryData(D3D12DDI_HCOMMANDLIST, D3D12DDI_HQUERYHEAP, QueryType,
                               uint32_t start, uint32_t count, D3D10DDI_HRESOURCE destination,
                               uint64_t destinationOffset) noexcept;
  // A null resource turns predication off.
  static void SetPredication(D3D12DDI_HCOMMANDLIST, D3D10DDI_HRESOURCE, uint64_t offset,
                             PredicationOp) noexcept;
};

}  // namespace TORVA
