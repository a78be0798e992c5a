/*
 * Translates a subresource number into the offset and pitches of its texels. DescribeSubresource
 * picks a path from the texture layout of the resource, and RequestFor splits the number into mip
 * level, array index and plane. Both paths then put the request to the layout library through
 * QueryOffset, one for the standard swizzle and one for tiled layouts.
 */
#include "resource/subresource_info.h"

#include <bit>

#include "device/device.h"
#include "hw/formats.h"

namespace TORVA {
namespace {

constexpr uint32_t SmallTileSize = 4 * KiB;

// Mip levels count fastest, then array slices, then planes. With 3 mips and 2 slices, subresource
// 10 is mip 1 of slice 3, which is array index 1 in the second plane. Planes of a multi-plane
// format are numbered from one, so that plane is 2 there and 1 otherwise.
RlmOffsetRequest RequestFor(const Resource& resource, uint32_t subresource) {
  const RlmLayout& layout = *resource.Main.LayoutResource;
  const uint32_t slice = subresource / layout.MipCount();
  const uint32_t firstPlane = hw::DescribeFormat(resource.Desc.Format).IsMultiPlane() ? 1 : 0;
  return {.ArrayIndex = slice % layout.ArraySize(),
          .MipLevel = subresource % layout.MipCount(),
          .Plane = firstPlane + slice / layout.ArraySize()};
}

bool IsVolume(const RlmLayout& layout) { return layout.Type() == RlmResourceType::Texture3D; }

// The planes after the first have layouts of their own, and follow each other in memory.
SubresourceInfo DescribeStandardSwizzle(const Resource& resource, RlmOffsetRequest request) {
  const RlmLayout* layout = resource.Main.LayoutResource;
  uint64_t planeOffset = 0;
  // Runs once for each plane before the wanted one, and not at all for planes 0 and 1. For plane 3
  // it adds the sizes of Main and Planes[0] and ends on the layout of Planes[1].
  for (uint32_t extra = 0; extra + 1 < request.Plane; ++extra) {
    Require(extra < resource.ExtraPlaneCount);
    planeOffset += layout->MainSurfaceSize();
    layout = resource.Planes[extra].LayoutResource;
  }

  request.Wanted = RlmOffsetRequest::Kind::StandardSwizzle;
  // The layout reached by the loop describes a single plane, so it is asked for plane 0, and
  // planeOffset is added to its answer.
  request.Plane = 0;
  const auto answer = layout->QueryOffset(request).StandardSwizzle;
  return {.Offset = planeOffset + answer.Offset,
          .RowPitch = answer.RowPitch,
          .DepthPitch = IsVolume(*resource.Main.LayoutResource) ? answer.DepthPitch : 0};
}

// Bits per pixel must be zero or a power of two: 64 passes, 96 does not. Volumes and cubes with
// more than one mip level also need the StandardSwizzle flag.
bool HasKnownSwizzle(const RlmLayout& layout) {
  using enum RlmTileKind;
  const RlmTileKind kind = layout.TileKind();
  const uint32_t bits = layout.BitsPerPixel();
  // The library is asked for the tiled-resource mode as part of this test, although nothing here
  // depends on its answer.
  static_cast<void>(layout.TiledResourceMode());
  const bool mippedVolumeOrCube =
      layout.MaxMipLevel() != 0 && (IsVolume(layout) || layout.Type() == RlmResourceType::Cube);
  return (kind == X || kind == Y || kind == Swizzled4K || kind == Swizzled64K) &&
         layout.SampleCount() < 2 && (bits == 0 || std::has_single_bit(bits)) &&
         (!mippedVolumeOrCube || layout.Has(InfoFlags::StandardSwizzle));
}

// Counts rows, not bytes, outside the Swizzled64K case: a slice pitch of 65536 over a pitch of 512
// gives 128. The request is a copy, so changing Wanted leaves the caller's request alone.
uint32_t TiledDepthPitch(const Resource& resource, RlmOffsetRequest request) {
  const RlmLayout& layout = *resource.Main.LayoutResource;
  if (layout.TileKind() == RlmTileKind::Swizzled64K) {
    return resource.GetDevice().Layout().TileDepth(layout.TileShape()) * layout.TilesPerSlice();
  }
  request.Wanted = RlmOffsetRequest::Kind::Lock;
  return layout.QueryOffset(request).Lock.SlicePitch / layout.Pitch();
}

SubresourceInfo DescribeTiled(const Resource& resource, const RlmOffsetRequest& request) {
  const RlmLayout& layout = *resource.Main.LayoutResource;
  if (!HasKnownSwizzle(layout)) return {};
  const uint32_t tileSize =
      layout.Has(InfoFlags::Tiled64K | InfoFlags::LargeTiles) ? TileSize : SmallTileSize;
  const auto answer = layout.QueryOffset(request).Render;
  // The high half is widened before the shift, or its bits would be lost in 32-bit arithmetic.
  // Halves of 1 and 0x1000 give 0x100001000.
  return {.Offset = uint64_t{answer.OffsetHigh} << 32 | answer.Offset,
          .RowPitch = layout.PitchInTiles() * tileSize,
          .DepthPitch = IsVolume(layout) ? TiledDepthPitch(resource, request) : 0,
          .ByteOffsetInRow = static_cast<uint16_t>(answer.X),
          .RowOffset = static_cast<uint16_t>(answer.Y)};
}

}  // namespace

SubresourceInfo DescribeSubresource(const Resource& resource, uint32_t subresource) {
  const TextureLayout layout = resource.Desc.Layout;
  if (layout == TextureLayout::StandardSwizzle) {
    return DescribeStandardSwizzle(resource, RequestFor(resource, subresource));
  }
  if (layout == TextureLayout::UndefinedSwizzle ||
      (IsDriverLayout(layout) && layout <= TextureLayout::LastTiled4K)) {
    return DescribeTiled(resource, RequestFor(resource, subresource));
  }
  return {};
}

}  // namespace TORVA
