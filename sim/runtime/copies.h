// Copies and resolves as an application records them. A failure that the driver reports is thrown.
//
//   CopyTexture(list, Subresource(texture), Footprint(upload, FootprintOf(format, 64, 64)));

#pragma once

#include <cstdint>
#include <optional>

#include "hw/formats.h"
#include "sim/runtime/command_list.h"

namespace TORVA::sim {

// A subresource, or a footprint in a buffer.
struct TexturePlace {
  // The tag points into this object, so the place must outlive the call that receives the tag.
  CopyLocationTag Tag() const {
    return Footprint ? CopyLocationTag{CopyLocationKind::Footprint, &*Footprint}
                     : CopyLocationTag{};
  }

  // Its second number is a subresource index without a Footprint, and a byte offset into the
  // buffer with one.
  CopyLocation Location;
  std::optional<PlacedFootprint> Footprint;
};

inline TexturePlace Subresource(D3D10DDI_HRESOURCE resource, uint32_t index = 0) {
  return {{resource, index}};
}

inline TexturePlace Footprint(D3D10DDI_HRESOURCE buffer, const PlacedFootprint& footprint,
                              uint64_t offset = 0) {
  return {{buffer, offset}, footprint};
}

// With the row alignment that the runtime demands.
constexpr PlacedFootprint FootprintOf(Format format, uint32_t width, uint32_t height,
                                      uint32_t depth = 1) {
  constexpr uint32_t RowAlignment = 256;
  const hw::FormatDesc& desc = hw::DescribeFormat(format);
  // Sizes are counted in whole blocks. With blocks of 4 by 4 texels, a 10 by 10 image has 3
  // columns and 3 rows, and the footprint reports 12 by 12 texels.
  const uint32_t columns = DivideRoundingUp(width, desc.BlockWidth());
  const uint32_t rows = DivideRoundingUp(height, desc.BlockHeight());
  // At 4 bytes per one-texel element, a width of 64 gives exactly 256 bytes, while 65 gives 260
  // and is padded to 512.
  const uint32_t pitch = AlignUp(columns * desc.BytesPerElement(), RowAlignment);
  // The last value is the size of one depth slice, so `depth` is not multiplied in.
  return {format,      columns * desc.BlockWidth(), rows * desc.BlockHeight(), depth, pitch,
          pitch * rows};
}

// Without a box, the whole source is copied.
inline void CopyTexture(CommandList& list, const TexturePlace& destination,
                        const TexturePlace& source, const std::optional<Box>& box = {},
                        uint32_t x = 0, uint32_t y = 0, uint32_t z = 0) {
  // x, y and z place the copy in the destination; the box refers to the source.
  list.Check(ListDdi::CopyTextureRegion, &destination.Location, destination.Tag(), x, y, z,
             &source.Location, source.Tag(), box ? &*box : nullptr);
}

inline void CopyResource(CommandList& list, D3D10DDI_HRESOURCE destination,
                         D3D10DDI_HRESOURCE source) {
  // No region is given, so D3D12 expects the two resources to match in kind and size.
  list.Check(ListDdi::ResourceCopy, destination, source);
}

inline void CopyBuffer(CommandList& list, BufferPlacement destination, BufferPlacement source,
                       uint64_t byteCount) {
  list.Check(ListDdi::CopyBufferRegion, destination, source, byteCount);
}

// The format is passed separately because the resources may be typeless, and the driver then needs
// to be told how to read the samples.
inline void ResolveSubresource(CommandList& list, D3D10DDI_HRESOURCE destination,
                               uint32_t destinationSubresource, D3D10DDI_HRESOURCE source,
                               uint32_t sourceSubresource, Format format) {
  list.Check(ListDdi::ResourceResolveSubresource, destination, destinationSubresource, source,
             sourceSubresource, format);
}

// Without a rectangle, the whole source subresource is resolved.
struct RegionResolve {
  uint32_t DestinationSubresource = 0;
  // X and Y are the corner in the destination at which the resolved region lands.
  uint32_t X = 0;
  uint32_t Y = 0;
  uint32_t SourceSubresource = 0;
  std::optional<Rect> SourceRect;
  Format ViewFormat = Format::Unknown;
  ResolveMode Mode = ResolveMode::Average;
};

inline void ResolveRegion(CommandList& list, D3D10DDI_HRESOURCE destination,
                          D3D10DDI_HRESOURCE source, const RegionResolve& resolve) {
  // The rectangle is passed by its address inside `resolve`, or as null when it is absent.
  list.Check(ListDdi::ResourceResolveSubresourceRegion, destination, resolve.DestinationSubresource,
             resolve.X, resolve.Y, source, resolve.SourceSubresource,
             resolve.SourceRect ? &*resolve.SourceRect : nullptr, resolve.ViewFormat, resolve.Mode);
}

}  // namespace TORVA::sim
