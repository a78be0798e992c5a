// Queries and predication. BeginQuery and EndQuery store snapshots of counters into the two halves
// of a query's slot in its heap; ResolveQueryData turns the two snapshots into the application's
// result, with the command streamer's arithmetic or, for many occlusion or timestamp queries, with
// a compute kernel of the driver's own. SetPredication puts the following predicated work under a
// 64-bit value in memory.
//
// A type that names no query (9, or above 10) is E_INVALIDARG, and then nothing is written.

#pragma once

#include <cstdint>

#include "commandlist/command_list.h"
#include "platform/ddi/query_heap.h"

namespace TORVA {

class QueryHeap;
class Resource;

// A timestamp has no beginning: beginning one is E_INVALIDARG.
void BeginQuery(CommandList& list, const QueryHeap& heap, QueryType type, uint32_t index);
void EndQuery(CommandList& list, const QueryHeap& heap, QueryType type, uint32_t index);

void ResolveQueryData(CommandList& list, const QueryHeap& heap, QueryType type, uint32_t start,
                      uint32_t count, const Resource& destination, uint64_t destinationOffset);

// Work that was recorded before is not caught by the new predicate.
void SetPredication(CommandList& list, bool enable, GpuAddress address, PredicationOp operation);

}  // namespace TORVA
