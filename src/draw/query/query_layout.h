// Where the snapshots of each query type lie in a query's slot, and which counters they hold.

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "hw/registers.h"
#include "platform/ddi/query_heap.h"

namespace TORVA {

struct QuerySlotLayout {
  uint32_t SlotSize = 0;
  uint32_t EndOffset = 0;     // Of the end snapshot; a query without a beginning has only that.
  uint32_t ResultSize = 0;    // Of one result of ResolveQueryData.
  uint32_t ExtraCounter = 0;  // Where a statistics snapshot keeps the other pixel-shader count.
};

// The counters of a statistics snapshot, by their place in it. A counter that this GPU does not
// keep has no register, and its place holds 0.
struct StatisticsCounter {
  uint32_t Offset;
  std::optional<hw::Register> Source;
};

inline constexpr uint32_t PsInvocationsOffset = 56;

inline constexpr std::array<StatisticsCounter, 14> StatisticsCounters{{
    {0, hw::Register::IaVertices},
    {8, hw::Register::IaPrimitives},
    {16, hw::Register::VsInvocations},
    {24, hw::Register::GsInvocations},
    {32, hw::Register::GsPrimitives},
    {40, hw::Register::ClipperInvocations},
    {48, hw::Register::ClipperPrimitives},
    {PsInvocationsOffset, hw::Register::PsInvocations},
    {64, hw::Register::HsInvocations},
    {72, hw::Register::DsInvocations},
    {80, hw::Register::CsInvocations},
    {88, std::nullopt},   // amplification-shader invocations
    {96, std::nullopt},   // mesh-shader invocations
    {104, std::nullopt},  // mesh-shader primitives
}};

constexpr std::span<const StatisticsCounter> CountersOf(QueryType type) {
  return std::span(StatisticsCounters).first(type == QueryType::PipelineStatistics1 ? 14 : 11);
}

// Empty for a type that names no query, and for video statistics, which need no slot work.
constexpr QuerySlotLayout SlotLayoutOf(QueryType type) {
  switch (type) {
    case QueryType::Occlusion:
    case QueryType::BinaryOcclusion: return {16, 8, 8, 0};
    case QueryType::Timestamp: return {8, 0, 8, 0};
    case QueryType::PipelineStatistics: return {192, 96, 88, 88};
    case QueryType::StreamOutputStatistics0:
    case QueryType::StreamOutputStatistics1:
    case QueryType::StreamOutputStatistics2:
    case QueryType::StreamOutputStatistics3: return {32, 16, 16, 0};
    case QueryType::PipelineStatistics1: return {240, 120, 112, 112};
    case QueryType::VideoDecodeStatistics: break;
  }
  return {};
}

constexpr bool IsQueryType(QueryType type) {
  return type == QueryType::VideoDecodeStatistics || SlotLayoutOf(type).SlotSize != 0;
}

constexpr uint32_t StreamOf(QueryType type) {
  return static_cast<uint32_t>(type) - static_cast<uint32_t>(QueryType::StreamOutputStatistics0);
}

}  // namespace TORVA
