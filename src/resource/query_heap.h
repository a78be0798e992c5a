// A query heap: the GPU memory into which queries write their results. It lives in its DDI handle
// and never changes. Making it resident is the application's business.

#pragma once

#include <cstdint>

#include "device/memory/gpu_memory_pool.h"
#include "platform/ddi/object.h"
#include "platform/ddi/query_heap.h"

namespace TORVA {

// The bytes that one query takes, begin and end values together. 0 for an unknown type.
constexpr uint32_t QuerySize(QueryHeapType type) {
  switch (type) {
    case QueryHeapType::Occlusion: return 16;
    case QueryHeapType::Timestamp:
    case QueryHeapType::CopyQueueTimestamp: return 8;
    case QueryHeapType::PipelineStatistics: return 192;
    case QueryHeapType::StreamOutputStatistics: return 32;
    case QueryHeapType::VideoDecodeStatistics: return 64;
    case QueryHeapType::MeshPipelineStatistics: return 240;
  }
  return 0;
}

class QueryHeap : public DdiObject<QueryHeap> {
 public:
  QueryHeap(D3D12DDI_HQUERYHEAP handle, Device& device, const QueryHeapArgs& args)
      : DdiObject(handle),
        Type(args.Type),
        Count(args.Count),
        m_pool(device, PageablePoolPolicy(RlmUsage::Query)),
        m_memory(m_pool.Allocate(uint64_t{QuerySize(Type)} * Count)) {}
  ~QueryHeap() { m_pool.Release(m_memory); }

  // Empty for a heap without queries.
  const AllocationInfo& Memory() const { return m_memory; }

  const QueryHeapType Type;
  const uint32_t Count;

 private:
  GpuMemoryPool m_pool;
  AllocationInfo m_memory;
};

}  // namespace TORVA
