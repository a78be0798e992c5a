/*
 * Turns the description of a sampler-feedback map into the constant block of its transcode shader.
 * ClassOf sorts the surface format by element size, ChooseTier picks a block size for that class
 * and the mip region, and BuildFeedbackConstants writes both out with the layout's measures and a
 * table of 32 entries. The tier given to BuildFeedbackConstants must be the one that selected the
 * shader, since the block size in the constants comes from it.
 */
#include "blit/resolve/feedback_constants.h"

#include <algorithm>
#include <bit>

#include "base/bits.h"
#include "commandlist/internal_shaders.h"
#include "hw/formats.h"

namespace TORVA {
namespace {

// The shaders work on blocks of regions, as large as the class allows and the region takes.
struct BlockShape {
  uint32_t WidthLog2;
  uint32_t HeightLog2;
};

// Sides are kept as log2, so {4, 2} is 16 by 4. Within a row each tier doubles one side of the
// tier before it, which lets ChooseTier search from the top and stop at the first fit.
BlockShape BlockOf(ElementClass c, uint32_t tier) {
  constexpr BlockShape Blocks[4][ShaderIndex::FeedbackTierCount] = {
      {{4, 2}, {4, 3}, {4, 4}, {5, 4}, {5, 5}, {6, 5}},
      {{3, 2}, {3, 3}, {3, 4}, {4, 4}, {4, 5}, {5, 5}},
      {{2, 2}, {3, 2}, {3, 3}, {4, 3}, {4, 4}, {5, 4}},
      {{1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 4}, {4, 4}},
  };
  // The enumerators are 0, 1, 3 and 7, so they cannot index the four rows directly.
  const uint32_t row = c == ElementClass::Bits16   ? 0
                       : c == ElementClass::Bits32 ? 1
                       : c == ElementClass::Bits64 ? 2
                                                   : 3;
  return Blocks[row][tier];
}

// Moves bit k of `value` to bit 2k + `first`, for the bits below `count`.
constexpr uint32_t SpreadBits(uint32_t value, uint32_t first, uint32_t count) {
  // For example, value 5 with `first` 7 and `count` 5 sets bits 7 and 11, giving 0x880.
  uint32_t spread = 0;
  for (uint32_t k = 0; k < count; ++k) spread |= (value >> k & 1) << (2 * k + first);
  return spread;
}

// An alignment of 0 counts as 1 and gives 0; countr_zero alone would give 32. An alignment of 16
// gives 4.
constexpr uint32_t Log2OfAlignment(uint32_t alignment) {
  return static_cast<uint32_t>(std::countr_zero(std::max(alignment, 1u)));
}

}  // namespace

std::optional<ElementClass> ClassOf(Format surfaceFormat) {
  switch (hw::DescribeFormat(surfaceFormat).BitsPerElement) {
    case 16: return ElementClass::Bits16;
    case 32: return ElementClass::Bits32;
    case 64: return ElementClass::Bits64;
    case 128: return ElementClass::Bits128;
    default: return std::nullopt;
  }
}

// For Bits32 an 8 by 8 region fails tier 2, which is 8 by 16, and gets tier 1. Tier 0 is returned
// untested when no larger block fits, so a 4 by 4 region gets the 8 by 4 block.
uint32_t ChooseTier(ElementClass c, const MipRegion& region) {
  for (uint32_t tier = ShaderIndex::FeedbackTierCount - 1; tier >= 1; --tier) {
    const BlockShape block = BlockOf(c, tier);
    if (region.Width >= 1u << block.WidthLog2 && region.Height >= 1u << block.HeightLog2) {
      return tier;
    }
  }
  return 0;
}

FeedbackConstants BuildFeedbackConstants(const FeedbackMap& map, uint32_t tier) {
  const RlmLayout& layout = map.Layout;
  const uint32_t width = Low32(layout.Width()), height = layout.Height();
  const uint32_t alignX = layout.HorizontalAlignmentInTexels();
  const uint32_t alignY = layout.VerticalAlignmentInTexels();
  const BlockShape block = BlockOf(map.Class, tier);
  const bool narrow = map.Class == ElementClass::Bits16 || map.Class == ElementClass::Bits32;

  FeedbackConstants words{};
  words[0] = map.Region.Width;
  words[1] = map.Region.Height;
  words[2] = block.WidthLog2;
  words[3] = block.HeightLog2;
  words[4] = 31;
  words[5] = narrow ? 31 : 15;
  words[6] = Log2OfAlignment(alignX);
  words[7] = Log2OfAlignment(alignY);
  words[8] = map.Kind == FeedbackKind::RegionUsed ? map.Mip : 0;
  words[9] = DivideRoundingUp(width, std::max(alignX, 1u));
  // Level 2 sits to the right of level 1, so three levels need at least two alignment units
  // across. A width of 16 aligned to 16 gives 1, raised to 2 here.
  if (layout.MipCount() >= 3) words[9] = std::max(words[9], 2u);
  words[10] = narrow ? 6 : 7;
  words[11] = map.Class == ElementClass::Bits16 ? 3 : map.Class == ElementClass::Bits128 ? 1 : 2;
  words[12] = width;
  words[13] = height;
  words[14] = std::bit_cast<uint32_t>(1.0f / static_cast<float>(width));
  words[15] = std::bit_cast<uint32_t>(1.0f / static_cast<float>(height));

  // The table starts at word 16 with four words an entry, and 16 + 4 * 32 fills the 144 words
  // exactly.
  constexpr uint32_t Entries = 32;
  uint32_t x = 0, y = 0;
  for (uint32_t i = 0; i < Entries; ++i) {
    // The two spreads take alternate bits and never overlap: bits 7 to 15 by twos here, and 6 to
    // 14 or 8 to 14 in the next word.
    words[16 + 4 * i] = SpreadBits(i, 7, 5);
    words[17 + 4 * i] = narrow ? SpreadBits(i, 6, 5) : SpreadBits(i, 8, 4);
    // Entries past the last level still need their spread words; their offsets stay zero from the
    // initialisation.
    if (i >= layout.MipCount()) continue;
    words[18 + 4 * i] = x;
    words[19 + 4 * i] = y;
    // Level 1 lies below level 0, level 2 right of level 1, and the rest below level 2.
    if (i == 1) {
      // With a 64 by 64 map aligned to 16, level 1 is at (0, 64), level 2 at (32, 64) and level 3
      // at (32, 80).
      x += AlignUp(std::max(width >> i, 1u), std::max(alignX, 1u));
    } else {
      y += AlignUp(std::max(height >> i, 1u), std::max(alignY, 1u));
    }
  }
  return words;
}

}  // namespace TORVA
