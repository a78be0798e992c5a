/*
 * Picks the integer format in which a copy moves its texels, so that the bits pass through without
 * conversion. ChooseCopyFormat first sets aside the cases whose element size must stay. For the
 * rest it takes the smaller of two widths: what the layouts of both surfaces permit, and what
 * their row sizes and offsets divide into. The result can join several texels in one element or
 * split one texel over several. Planes of video formats get their format from a separate table.
 */
#include "blit/copy/copy_format.h"

#include <algorithm>
#include <bit>

namespace TORVA {
namespace {

constexpr uint32_t WidestBits = 128;
constexpr uint32_t TripleDwordBits = 96;

hw::SurfaceFormat IntegerFormatOf(uint32_t bits, hw::SurfaceFormat otherwise) {
  using enum hw::SurfaceFormat;
  switch (bits) {
    case 8: return R8Uint;
    case 16: return R16Uint;
    case 32: return R32Uint;
    case 64: return R32G32Uint;
    case 128: return R32G32B32A32Uint;
    // Sizes such as 24 and 96 bits have no single integer format here.
    default: return otherwise;
  }
}

bool IsVideoFormat(LayoutContext& layouts, uint32_t layoutFormat) {
  return layouts.IsPlanar(layoutFormat) || layouts.IsPackedVideo(layoutFormat);
}

// In elements.
uint32_t LevelWidth(const CopySide& side, uint32_t mip) {
  const uint32_t texels = side.Footprint ? side.Footprint->Width : side.Layout->MipWidth(mip);
  return DivideRoundingUp(texels, side.Format.BlockWidth());
}

// Where the texels of such a side lie depends on the size of its elements.
bool KeepsElementSize(LayoutContext& layouts, const CopySide& side, uint32_t mip,
                      uint32_t sourceBits) {
  const RlmLayout& layout = *side.Layout;
  if (layout.Has(InfoFlags::StandardTiles | InfoFlags::FixedElementTiling) ||
      layout.Has(UsageFlags::Reserved) || IsVideoFormat(layouts, layout.Format())) {
    return true;
  }
  // A 96-bit source is left out, as it has to be split into dwords.
  if (sourceBits != TripleDwordBits && side.Type() == RlmResourceType::Texture1D &&
      layout.TileKind() == RlmTileKind::Linear) {
    return true;
  }
  // Compares elements with texels: with blocks 4 wide, a level of 16 texels has 4 elements and
  // keeps its size, while one of 20 has 5 and may change.
  return side.Format.HasBlocks() && LevelWidth(side, mip) <= side.Format.BlockWidth();
}

bool MayWiden(const CopySide& destination, const CopySide& source) {
  const auto isTiled = [](RlmTileKind kind) {
    return kind == RlmTileKind::X || kind == RlmTileKind::Y;
  };
  const RlmTileKind to = destination.Layout->TileKind();
  const RlmTileKind from = source.Layout->TileKind();
  const RlmResourceType type = destination.Type();
  // X and Y tiling may be mixed, but other kinds must match exactly.
  return (to == from || (isTiled(to) && isTiled(from))) && type == source.Type() &&
         destination.Format.Bits() == source.Format.Bits() &&
         (type == RlmResourceType::Texture1D || type == RlmResourceType::Texture2D);
}

// The elements to which the hardware pads a mip level.
uint32_t LevelAlignment(const CopySide& destination, const CopySide& source) {
  const auto elements = [](const CopySide& side) {
    // Codes 0 and 1 both give 4 elements, 2 gives 8 and 3 gives 16.
    return 2u << std::max(side.Layout->HorizontalAlignment() % 4, 1u);
  };
  return std::max(elements(destination), elements(source));
}

// Whether `count` neighbouring elements can be copied as one.
bool CanCombine(uint32_t count, const CopySide& destination, const CopySide& source,
                const CopyColumns& columns) {
  // The count is a power of two, so it divides the combined bits exactly when it divides each
  // value. For a count of 4, 8 | 12 | 20 is 28 and passes, but 8 | 12 | 22 is 30 and fails.
  const uint32_t edges = columns.SourceX | columns.DestinationX | columns.Width |
                         LevelWidth(source, columns.SourceMip) |
                         LevelWidth(destination, columns.DestinationMip);
  if (edges % count != 0) return false;

  if (const uint32_t samples = destination.Layout->SampleCount(); samples > 1) {
    // The same factor by which interleaved samples widen a surface. Four samples and a count of 2
    // need edges that are multiples of 4.
    const uint32_t sampleColumns = samples >= 8 ? 4 : 2;
    return edges % (count * sampleColumns) == 0;
  }

  // The hardware places a level by the padded width of an earlier one.
  const bool levelsInOneRow = destination.Type() == RlmResourceType::Texture1D;
  // A 1D level depends on the one before it, and a 2D level on level 1. Level 0, and level 1 in
  // 2D, therefore pass at once.
  const uint32_t earlier = levelsInOneRow && columns.SourceMip != 0 ? columns.SourceMip - 1 : 1;
  if (earlier >= columns.SourceMip) return true;
  // If padding changed this width, the level would start elsewhere than in the original format. At
  // an alignment of 4, a width of 64 joined by fours gives 16 and passes, but 100 gives 25 and
  // fails.
  const uint32_t earlierWidth = DivideRoundingUp(source.Layout->MipWidth(earlier), count);
  return earlierWidth % LevelAlignment(destination, source) == 0;
}

uint32_t WidestElement(const CopySide& destination, const CopySide& source,
                       const CopyColumns& columns) {
  const uint32_t bits = source.Format.Bits();
  if (bits == TripleDwordBits) return bits / 3;
  if (!MayWiden(destination, source)) {
    // Bytes suit whatever offset a plain buffer has.
    return destination.IsPlainBuffer() || source.IsPlainBuffer() ? 8 : bits;
  }
  if (bits >= WidestBits || !std::has_single_bit(bits)) return bits;

  // Tries the widest first: for 32 bits, four texels, then two, then one.
  uint32_t count = WidestBits / bits;
  while (count > 1 && !CanCombine(count, destination, source, columns)) count /= 2;
  return count * bits;
}

// The widest element that divides the rows of both sides and the offsets of their footprints.
uint32_t AlignmentCap(const CopySide& destination, const CopySide& source,
                      const CopyColumns& columns) {
  const auto edges = [](const CopySide& side, uint32_t mip) {
    return side.Footprint
               ? side.Footprint->Offset | uint64_t{side.Footprint->Width} * side.Format.Bytes()
               : uint64_t{LevelWidth(side, mip)} * side.Format.Bytes();
  };
  // The 16 bytes joined in here cap the result at 128 bits and keep the value from being 0. Rows
  // of 100 bytes allow 32 bits, and an odd offset allows 8.
  const uint64_t bytes = edges(source, columns.SourceMip) |
                         edges(destination, columns.DestinationMip) | WidestBits / 8;
  return 8u << std::countr_zero(bytes);
}

uint32_t PlaneFormatOf(uint32_t layoutFormat, uint32_t plane) {
  using namespace RlmFormat;
  switch (layoutFormat) {
    case Yuy2:
    case Ayuv:
    case Y410:
    case R8G8B8G8:
    // A 32-bit element of Yuy2 holds a pair of texels that share their chroma, so it moves as a
    // unit.
    case G8R8G8B8: return R32Uint;
    case Planar8:
    case Nv11:
    case Nv12: return plane == ChromaPlane ? R8G8Unorm : R8Unorm;
    case P010:
    case Planar16:
    case P016: return plane == ChromaPlane ? R16G16Unorm : R16Unorm;
    case Y210:
    case Y216:
    case Y416: return R16G16B16A16Uint;
    default: return layoutFormat;
  }
}

}  // namespace

CopyFormat ChooseCopyFormat(LayoutContext& layouts, const CopySide& destination,
                            const CopySide& source, const CopyColumns& columns,
                            hw::SurfaceFormat fallback) {
  const uint32_t bits = source.Format.Bits();
  // Triples of 24 or 48 bits become three elements of 8 or 16. Those of 96 go on below, where
  // alignment may split them further.
  if (source.Format.IsTriple() && bits != TripleDwordBits) {
    return {IntegerFormatOf(bits / 3, fallback), 3};
  }

  const CopyFormat unchanged{IntegerFormatOf(bits, fallback)};
  // The test for 0 also protects the divisions below.
  if (bits == 0 || KeepsElementSize(layouts, source, columns.SourceMip, bits) ||
      KeepsElementSize(layouts, destination, columns.DestinationMip, bits)) {
    return unchanged;
  }

  const uint32_t copyBits = std::min(WidestElement(destination, source, columns),
                                     AlignmentCap(destination, source, columns));
  // For 32-bit texels, a 128-bit copy gives 0.25 and 4, and an 8-bit copy gives 4 and 1. The
  // integer quotient is 0 when a texel is split, hence the lower bound of 1.
  return {IntegerFormatOf(copyBits, unchanged.Format),
          static_cast<float>(bits) / static_cast<float>(copyBits), std::max(copyBits / bits, 1u)};
}

hw::SurfaceFormat RemapPlanarCopyFormat(LayoutContext& layouts, uint32_t layoutFormat,
                                        hw::SurfaceFormat format, uint32_t plane) {
  if (!IsVideoFormat(layouts, layoutFormat)) return format;
  return hw::SurfaceFormat{layouts.HardwareFormat(PlaneFormatOf(layoutFormat, plane))};
}

}  // namespace TORVA
