// The runtime's description of a query heap.

#pragma once

#include <cstdint>

namespace TORVA {

enum class QueryHeapType : uint32_t {
  Occlusion = 0,
  Timestamp = 1,
  PipelineStatistics = 2,
  StreamOutputStatistics = 3,
  VideoDecodeStatistics = 4,
  CopyQueueTimestamp = 5,
  MeshPipelineStatistics = 7,
};

struct QueryHeapArgs {
  QueryHeapType Type{};
  uint32_t Count = 0;
  uint32_t NodeMask = 0;
};

}  // namespace TORVA
