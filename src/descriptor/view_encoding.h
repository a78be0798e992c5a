// The steps that several kinds of view share, beyond those of surface_encoding.h.

#pragma once

#include <cstdint>

#include "descriptor/surface_encoding.h"
#include "device/pending_extension.h"

namespace TORVA {

// Uses up this thread's pending extension record if it has one of the two functions. Such a record
// can give the view the one format that the runtime has no name for.
inline Format TakeFormatOverride(Format format, ExtensionFunction function,
                                 ExtensionFunction secondRevision) {
  constexpr uint64_t FormatField = 40;
  const auto record = PendingExtension::Take(function, secondRevision);
  const bool overridden =
      record && record->ReadOrZero<Format>(FormatField) == Format::R10G10B10A2Extension;
  return overridden ? Format::R10G10B10A2Extension : format;
}

hw::SurfaceType SurfaceTypeOf(ViewDimension dimension);

// A raw, structured or typed buffer, with its layout tail and cache control. A typed view throws
// E_INVALIDARG for a format outside the format table.
hw::SurfaceState EncodeBuffer(const Resource& resource, Format format,
                              const BufferElements& elements, BufferViewFlags flags,
                              CachePolicy use);

// The slices that a writing view covers. Under the extension layout, a 3D view always covers the
// whole depth of its mip level.
uint32_t CoveredSliceCount(const Resource& resource, ViewDimension dimension,
                           const ViewSlices& slices);

// A view in one of these formats sees two texels of a packed YUV resource as one.
bool SeesTexelPairs(Format resourceFormat, Format viewFormat);

// Planes of a resource in one allocation, as the layout library numbers them.
enum class PlaneNumber : uint32_t { WholeSurface, Luma, Chroma };

inline PlaneNumber PlaneOfSlice(uint32_t planeSlice) {
  return planeSlice == 1 ? PlaneNumber::Chroma : PlaneNumber::Luma;
}

inline bool IsPlanar(const Resource& resource) { return resource.Planar; }

// A view of a plane that is neither the first nor one of those allocated apart is a null view.
inline bool LacksPlane(const Resource& resource, uint32_t planeSlice) {
  return resource.ExtraPlaneCount != 0 && planeSlice > resource.ExtraPlaneCount;
}

// Points a 2D view of a planar resource at its first slice in one plane: `planeSlice` when the
// planes are allocated apart, and else `plane`. Throws E_INVALIDARG for a format outside the table.
void EncodePlaneOffset(hw::SurfaceState& state, const Resource& resource, Format format,
                       uint32_t firstSlice, uint32_t planeSlice, PlaneNumber plane);

}  // namespace TORVA
