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

// What BeginQuery, EndQuery and ResolveQueryData are asked for. 9 names nothing.
enum class QueryType : uint32_t {
  Occlusion = 0,
  BinaryOcclusion = 1,
  Timestamp = 2,
  PipelineStatistics = 3,
  StreamOutputStatistics0 = 4,
  StreamOutputStatistics1 = 5,
  StreamOutputStatistics2 = 6,
  StreamOutputStatistics3 = 7,
  VideoDecodeStatistics = 8,
  PipelineStatistics1 = 10,
};

// When SetPredication lets predicated work run: the 64-bit value at its address compares so with 0.
enum class PredicationOp : uint32_t { EqualZero = 0, NotEqualZero = 1 };

struct QueryHeapArgs {
  QueryHeapType Type{};
  uint32_t Count = 0;
  uint32_t NodeMask = 0;
};

}  // namespace TORVA
