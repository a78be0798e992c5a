// What a copy is told about its two ends, whichever engine carries it out. The records live on the
// stack of one operation, and refer to layout objects that their resources own.

#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "hw/formats.h"
#include "hw/surface_state.h"
#include "platform/ddi/copy.h"
#include "resource/resource.h"

namespace TORVA {

struct Point3D {
  uint32_t X = 0;
  uint32_t Y = 0;
  uint32_t Z = 0;

  bool operator==(const Point3D&) const = default;
};

// A format as copies see it. Its sizes are divisors, so even a format without a shape has some.
struct BlitFormat {
  constexpr BlitFormat(Format format = Format::Unknown) : Desc(&hw::DescribeFormat(format)) {}

  uint32_t Code() const { return Desc->RlmFormat; }
  uint32_t Bits() const { return Desc->BitsPerElement; }
  uint32_t Bytes() const { return std::max(Desc->BytesPerElement(), 1u); }
  uint32_t BlockWidth() const { return std::max(Desc->BlockWidth(), 1u); }
  uint32_t BlockHeight() const { return std::max(Desc->BlockHeight(), 1u); }
  // Whether an element holds more than one texel.
  bool HasBlocks() const { return Desc->IsBlockCompressed() || Desc->IsPacked(); }
  // Elements of three channels, for which no integer format can be drawn to.
  bool IsTriple() const { return Bits() == 24 || Bits() == 48 || Bits() == 96; }
  // The planes of a planar format count from 1.
  uint32_t FirstPlane() const { return Desc->IsMultiPlane() ? 1 : 0; }

  // The elements that hold a box of texels, and the one that holds a texel.
  Box ToElements(const Box& texels) const;
  Point3D ToElements(const Point3D& texel) const {
    return {texel.X / BlockWidth(), texel.Y / BlockHeight(), texel.Z};
  }

  const hw::FormatDesc* Desc;
};

// Texels in the format of their side, laid out by the application instead of the layout library.
struct BlitFootprint {
  uint32_t Width = 1;
  uint32_t Height = 1;
  uint32_t Depth = 1;
  uint32_t RowPitch = 0;
  uint32_t DepthPitch = 0;
  uint64_t Offset = 0;
};

struct CopyAuxSurface {
  const RlmLayout* Layout = nullptr;
  GpuAddress Address = 0;
  hw::AuxMode Mode = hw::AuxMode::None;
};

struct CopySide {
  static CopySide Of(const SurfaceRecord& surface, BlitFormat format) {
    return {.Layout = surface.LayoutResource, .Address = surface.GpuVa, .Format = format};
  }
  static CopySide Of(const Resource& resource) { return Of(resource.Main, resource.Desc.Format); }

  GpuAddress Base() const { return Address + (Footprint ? Footprint->Offset : 0); }
  // A footprint has as many dimensions as it uses.
  RlmResourceType Type() const;
  bool IsInBuffer() const { return Layout->Type() == RlmResourceType::Buffer; }
  bool IsPlainBuffer() const { return !Footprint && IsInBuffer(); }
  // Such a volume interleaves its slices, so that no address leads to a single one.
  bool IsStandardTiledVolume() const;

  uint32_t Mip() const { return Subresource % Layout->MipCount(); }
  uint32_t ArraySlice() const { return Subresource / Layout->MipCount() % Layout->ArraySize(); }
  uint32_t Plane() const {
    return Subresource / (Layout->MipCount() * Layout->ArraySize()) + Format.FirstPlane();
  }

  // All texels of one plane of a mip level, in whole blocks.
  Box LevelBox(uint32_t mip, uint32_t plane = 0) const;
  // Where the layout library puts one slice of a mip level. The faces of a cube count as slices.
  RlmOffsetRequest Locate(uint32_t mip, uint32_t arraySlice, uint32_t depthSlice) const;

  const RlmLayout* Layout = nullptr;
  GpuAddress Address = 0;
  BlitFormat Format;
  uint32_t Subresource = 0;
  std::optional<BlitFootprint> Footprint;

  // Only draws read these.
  CopyAuxSurface Aux;
  GpuAddress ClearColor = 0;
  bool DepthStencil = false;
};

struct BlitCopyDesc {
  CopySide Destination;
  CopySide Source;
  Point3D Position;  // In the destination, in texels.
  Box SourceBox;
};

inline constexpr uint32_t ChromaPlane = 2;

// By how much the chroma plane of a layout format is narrower and lower than its luma plane.
constexpr uint32_t ChromaSubsampling(uint32_t layoutFormat) {
  using namespace RlmFormat;
  return layoutFormat == Nv12 || layoutFormat == P010 || layoutFormat == P016 ? 2 : 1;
}

constexpr uint64_t RenderOffsetOf(const RlmOffsetRequest& answer) {
  return uint64_t{answer.Render.OffsetHigh} << 32 | answer.Render.Offset;
}

}  // namespace TORVA
