// What a transcode shader is told of a sampler-feedback map: the element size of its surface, the
// block of regions that each thread works on, and the constant block that it reads.

#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/layout_library.h"
#include "platform/program.h"
#include "resource/resource.h"

namespace TORVA {

// The element size of the map's surface, as (bits - 16) / 16.
enum class ElementClass : uint32_t { Bits16 = 0, Bits32 = 1, Bits64 = 3, Bits128 = 7 };

// Empty for a size that no transcode has blocks for.
std::optional<ElementClass> ClassOf(Format surfaceFormat);

// The largest of the class's blocks that fits the region.
uint32_t ChooseTier(ElementClass c, const MipRegion& region);

struct FeedbackMap {
  const RlmLayout& Layout;
  FeedbackKind Kind;
  ElementClass Class;
  MipRegion Region;
  uint32_t Mip;  // Of a region-used map; a min-mip map has one value for all levels.
  uint32_t Slice;
};

inline constexpr uint32_t FeedbackConstantWords = 144;
using FeedbackConstants = std::array<uint32_t, FeedbackConstantWords>;

FeedbackConstants BuildFeedbackConstants(const FeedbackMap& map, uint32_t tier);

}  // namespace TORVA
