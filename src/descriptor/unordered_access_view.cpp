/*
 * Builds the surface state through which shaders write to a resource. Init checks the dimension,
 * settles the format once, and passes both on to the buffer or the texture path. The buffer path
 * adds an optional append counter to the shared buffer encoding. The texture path applies the
 * shared steps in turn, with the plane offset after the geometry and slice range, because it
 * replaces parts of both.
 */
#include "descriptor/view_encoding.h"
#include "descriptor/views.h"

namespace TORVA::UnorderedAccessView {
namespace {

hw::SurfaceState InitBuffer(const Resource& resource, Format format,
                            const UnorderedAccessViewDesc::BufferPart& buffer) {
  hw::SurfaceState state =
      EncodeBuffer(resource, format, buffer.Elements, buffer.Flags, CachePolicy::UnorderedAccess);
  // The counter occupies the auxiliary fields: its address is that of the counter resource plus
  // the byte offset, and the mode tells the hardware to treat it as a counter. Without one, the
  // fields stay as EncodeBuffer left them.
  if (const Resource* counter = buffer.hCounter.ObjectOrNull()) {
    state.Set(state.AuxAddress, counter->Address() + buffer.CounterOffsetInBytes);
    state.Set(state.AuxiliaryMode, hw::AuxMode::AppendCounter);
  }
  return state;
}

void EncodeLayout(hw::SurfaceState& state, const Resource& resource, Format format) {
  const LayoutAnswers& layout = resource.MainAnswers;
  EncodeGeometry(state, layout);
  // Unlike the sampler, a writing view pairs 16-bit texels only as integers.
  if (SeesTexelPairs(resource.Desc.Format, format) && format != Format::R16G16B16A16Unorm) {
    state.Set(state.WidthMinus1, layout.Width() / 2 - 1);
  }
  EncodePitch(state, layout);
  state.Set(state.CornerTexelMode, resource.ExtensionLayout);
}

hw::SurfaceState InitTexture(const Resource& resource, Format format, ViewDimension dimension,
                             const PlaneViewSlices& texture) {
  const ViewSlices& slices = texture.Slices;
  const bool is3D = dimension == ViewDimension::Texture3D;

  hw::SurfaceState state(SurfaceTypeOf(dimension));
  state.Set(state.Address, resource.Address());
  EncodeWritableFormat(state, format);
  EncodeLayout(state, resource, format);

  state.Set(state.Array, !is3D && slices.SliceCount != 0);
  // A 3D view gives the depth of the whole resource, whichever mip it selects; the slices it
  // covers are bounded separately below.
  state.Set(state.DepthMinus1, (is3D ? resource.Desc.DepthOrArraySize : slices.SliceCount) - 1u);
  state.Set(state.MinLod, slices.MipSlice);
  EncodeSliceRange(state, slices.FirstSlice, CoveredSliceCount(resource, dimension, slices));
  // Must follow EncodeSliceRange, whose first slice is folded into the address here. The plane
  // comes from the view's plane slice, where a shader-resource view goes by its format. A missing
  // plane yields the null state.
  if (dimension == ViewDimension::Texture2D && IsPlanar(resource)) {
    if (LacksPlane(resource, texture.PlaneSlice)) return {};
    EncodePlaneOffset(state, resource, format, slices.FirstSlice, texture.PlaneSlice,
                      PlaneOfSlice(texture.PlaneSlice));
  }

  // A 1D view keeps the initial values of the tile-mapping fields.
  if (dimension != ViewDimension::Texture1D) EncodeLayoutTail(state, resource);
  EncodeMocs(state, resource, CachePolicy::UnorderedAccess);
  // The address is the compression-control surface's in every case, even where AuxiliaryAddress
  // would prefer the multisample-control surface.
  if (resource.Has(AuxMask::ColorCompression | AuxMask::Compression)) {
    EncodeAuxSurface(state, resource, AuxiliaryMode(resource),
                     resource.Aux.CompressionControl.GpuVa);
  }
  return state;
}

}  // namespace

// No value means the dimension is not supported, whereas a view without a resource is valid and
// gives the null state. The comparison relies on the order of the enumerators.
std::optional<hw::SurfaceState> Init(const UnorderedAccessViewDesc& view) {
  if (view.Dimension < ViewDimension::Buffer || view.Dimension > ViewDimension::Texture3D) {
    return std::nullopt;
  }
  const Resource* resource = view.hResource.ObjectOrNull();
  if (!resource) return hw::SurfaceState();

  // Asked for after the null check, so a view without a resource does not ask for an override.
  const Format format = TakeFormatOverride(view.Format, ExtensionFunction::UnorderedAccessView,
                                           ExtensionFunction::UnorderedAccessView2);
  return view.Dimension == ViewDimension::Buffer
             ? InitBuffer(*resource, format, view.Buffer)
             : InitTexture(*resource, format, view.Dimension, view.Texture);
}

}  // namespace TORVA::UnorderedAccessView
