/*
 * Supplies what shader-resource and unordered-access views share: complete buffer states,
 * questions about slices and paired texels, and the placement of planes. EncodeBuffer returns a
 * state to which the callers add only their own extras. EncodePlaneOffset instead amends a texture
 * state, replacing its address, first slice and QPitch, so it has to run after the steps that
 * write those.
 */
#include "descriptor/view_encoding.h"

#include <algorithm>

#include "device/device.h"

namespace TORVA {
namespace {

uint32_t ElementSize(Format format) {
  // The format is checked against the table's range before it is looked up.
  Require(hw::IsFormatInRange(format));
  return hw::DescribeFormat(format).BytesPerElement();
}

}  // namespace

hw::SurfaceType SurfaceTypeOf(ViewDimension dimension) {
  switch (dimension) {
    case ViewDimension::Texture1D: return hw::SurfaceType::Texture1D;
    case ViewDimension::Texture2D: return hw::SurfaceType::Texture2D;
    case ViewDimension::Texture3D: return hw::SurfaceType::Texture3D;
    case ViewDimension::TextureCube: return hw::SurfaceType::Cube;
    default: return hw::SurfaceType::Buffer;
  }
}

hw::SurfaceState EncodeBuffer(const Resource& resource, Format format,
                              const BufferElements& elements, BufferViewFlags flags,
                              CachePolicy use) {
  constexpr uint32_t RawElementSize = 4;
  constexpr uint64_t MaxEntries = uint64_t{1} << 32;

  hw::SurfaceState state(hw::SurfaceType::Buffer);
  uint64_t entries = elements.NumElements;
  // The Raw flag wins over a structure stride, and its elements are four bytes each. A stride of
  // zero then means a typed buffer.
  uint32_t stride =
      HasAny(flags, BufferViewFlags::Raw) ? RawElementSize : elements.StructureByteStride;
  if (stride != 0) {
    state.Set(state.Format, hw::SurfaceFormat::Raw);
    // Raw entries are bytes: 100 structures of 16 bytes make 1600 entries. A typed buffer counts
    // elements instead and puts the element size in the pitch.
    entries *= stride;
  } else {
    stride = ElementSize(format);
    state.Set(state.PitchMinus1, stride - 1);
    if (use == CachePolicy::UnorderedAccess) {
      EncodeWritableFormat(state, format);
    } else {
      hw::SurfaceFormatFromDxgi(state, format);
    }
  }
  // The product was formed in 64 bits, so a large view is capped at MaxEntries and does not wrap
  // around. An empty view counts as one entry.
  state.SetBufferEntries(std::clamp<uint64_t>(entries, 1, MaxEntries));
  // The first element is scaled by the same stride: element 10 of 16-byte structures starts 160
  // bytes in.
  state.Set(state.Address, resource.Address() + elements.FirstElement * stride);
  EncodeLayoutTail(state, resource);
  EncodeMocs(state, resource, use);
  return state;
}

// For a 3D resource with the extension layout, the view's own slice count is ignored and the full
// depth of the selected mip is used.
uint32_t CoveredSliceCount(const Resource& resource, ViewDimension dimension,
                           const ViewSlices& slices) {
  const RlmLayout& layout = *resource.Main.LayoutResource;
  const bool wholeDepth =
      dimension == ViewDimension::Texture3D && layout.Has(InfoFlags::ExtensionLayout);
  return wholeDepth ? layout.MipDepth(slices.MipSlice) : slices.SliceCount;
}

// These packed formats hold two pixels in four components, so a four-component view has half as
// many texels across. Callers halve the width when this is true.
bool SeesTexelPairs(Format resourceFormat, Format viewFormat) {
  using enum Format;
  if (resourceFormat == Yuy2) return viewFormat == R8G8B8A8Unorm || viewFormat == R8G8B8A8Uint;
  return (resourceFormat == Y210 || resourceFormat == Y216) &&
         (viewFormat == R16G16B16A16Unorm || viewFormat == R16G16B16A16Uint);
}

void EncodePlaneOffset(hw::SurfaceState& state, const Resource& resource, Format format,
                       uint32_t firstSlice, uint32_t planeSlice, PlaneNumber plane) {
  const uint32_t elementSize = ElementSize(format);
  const bool apart = resource.ExtraPlaneCount != 0;
  // Planes after the first are stored from index 0, so plane slice 1 is Planes[0], while plane
  // slice 0 is the main surface.
  const SurfaceRecord& surface =
      apart && planeSlice != 0 ? resource.Planes[planeSlice - 1] : resource.Main;

  using enum RlmOffsetRequest::Kind;
  // A plane with a surface of its own is asked for as a whole, by its standard-swizzle offset.
  // Within a shared surface the layout has to find `plane` itself, by the render offset.
  const RlmOffsetRequest answer = surface.LayoutResource->QueryOffset(
      {.Wanted = apart ? StandardSwizzle : Render,
       .ArrayIndex = firstSlice,
       .Plane = ToUnderlying(apart ? PlaneNumber::WholeSurface : plane)});

  state.Set(state.Address,
            surface.GpuVa + (apart ? answer.StandardSwizzle.Offset : answer.Render.Offset));
  // X is divided by the element size to give texels, then by four: 64 at two bytes per element is
  // 32 texels, stored as 8. An element size of zero gives 0 instead of a division by zero.
  state.Set(state.XOffsetDiv4, elementSize != 0 ? answer.Render.X / elementSize / 4 : 0);
  state.Set(state.YOffsetDiv4, answer.Render.Y / 4);
  // The offset was asked for at `firstSlice`, so the address already points there; keeping the
  // index would count the slice twice.
  state.Set(state.MinArrayElement, 0);
  state.Set(state.QPitchDiv4, surface.LayoutResource->PlaneQPitch(answer.Plane) / 4);
}

}  // namespace TORVA
