/*
 * Encodes a render-target view as a hardware surface state, together with its resource and clear
 * information. Init rejects dimensions outside the known range, answers a null resource with a
 * default descriptor, settles the format, and then goes down a buffer or a texture path. The
 * texture path writes general layout values first and lets the view's own slices overwrite them,
 * so the order of its steps matters.
 */
#include "descriptor/view_encoding.h"
#include "descriptor/views.h"

namespace TORVA::RenderTargetView {
namespace {

void EncodeLayout(hw::SurfaceState& state, const Resource& resource) {
  const LayoutAnswers& layout = resource.MainAnswers;
  EncodeGeometry(state, layout);
  state.Set(state.PitchMinus1, layout.Pitch() - 1);
  // A layout depth of 0 leaves the field at its default, since 0 - 1 would wrap. For dimensions
  // other than 3D, InitTexture replaces the value later.
  if (const uint32_t depth = layout.DepthOrArraySize()) state.Set(state.DepthMinus1, depth - 1);
  EncodeSamples(state, layout);
  state.Set(state.CornerTexelMode, resource.ExtensionLayout);
  EncodeMocs(state, resource, CachePolicy::RenderTarget);
}

void EncodeAuxSurface(RenderTargetViewDescriptor& target, const Resource& resource) {
  if (resource.Has(AuxMask::MultisampleControl | AuxMask::ColorCompression |
                   AuxMask::Compression)) {
    TORVA::EncodeAuxSurface(target.State, resource, AuxiliaryMode(resource),
                            AuxiliaryAddress(resource));
    target.ClearColorAddress = resource.ClearColor.GpuVa;
  }
  // A depth resource that is drawn to as colour keeps its clear value whether compressed or not.
  if (resource.Has(AuxMask::HiZ)) {
    // This comes after the block above and overrides its clear address: a resource with
    // hierarchical depth but no clear colour ends with 0.
    const bool hasClearColor = resource.Has(AuxMask::ClearColor);
    target.ClearColorAddress = hasClearColor ? resource.ClearColor.GpuVa : 0;
    if (hasClearColor) target.State.EnableClearAddress(resource.ClearColor.GpuVa);
  }
}

RenderTargetViewDescriptor InitBuffer(Resource& resource, Format format,
                                      const RenderTargetViewDesc::BufferPart& buffer) {
  return {.State = EncodeBuffer(resource, format, {buffer.FirstElement, buffer.NumElements},
                                BufferViewFlags::None, CachePolicy::RenderTarget),
          .Target = &resource};
}

RenderTargetViewDescriptor InitTexture(Resource& resource, Format format, ViewDimension dimension,
                                       const PlaneViewSlices& texture) {
  const ViewSlices& slices = texture.Slices;
  // The covered count, not the raw SliceCount of the view, feeds the whole-resource test and the
  // slice fields below.
  const uint32_t sliceCount = CoveredSliceCount(resource, dimension, slices);
  const bool is2D = dimension == ViewDimension::Texture2D;
  const bool is3D = dimension == ViewDimension::Texture3D;

  RenderTargetViewDescriptor target{.State = hw::SurfaceState(SurfaceTypeOf(dimension)),
                                    .Target = &resource,
                                    .WholeResource = slices.MipSlice == 0 &&
                                                     slices.FirstSlice == 0 &&
                                                     sliceCount == resource.Desc.DepthOrArraySize,
                                    .Compressed = resource.Has(AuxMask::ColorCompression)};
  hw::SurfaceState& state = target.State;
  state.Set(state.Address, resource.Address());
  hw::SurfaceFormatFromDxgi(state, format);
  EncodeLayout(state, resource);

  // Must follow EncodeLayout, which wrote the depth of the whole resource. A 3D view keeps that
  // value; a view of 4 array slices stores 3 here.
  if (!is3D) state.Set(state.DepthMinus1, sliceCount - 1);
  state.Set(state.Array, slices.FirstSlice != 0 || sliceCount != 0);
  state.Set(state.MipCountOrLod, slices.MipSlice);
  EncodeSliceRange(state, slices.FirstSlice, sliceCount);
  if (is2D && IsPlanar(resource)) {
    // A plane that the resource does not have discards all that was encoded so far and gives the
    // same default descriptor as a null resource.
    if (LacksPlane(resource, texture.PlaneSlice)) return {};
    EncodePlaneOffset(state, resource, format, slices.FirstSlice, texture.PlaneSlice,
                      PlaneOfSlice(texture.PlaneSlice));
  }

  // One-dimensional views go without the layout tail, and both they and cube views go without an
  // auxiliary surface.
  if (dimension != ViewDimension::Texture1D) EncodeLayoutTail(state, resource);
  if (is2D || is3D) EncodeAuxSurface(target, resource);
  return target;
}

}  // namespace

std::optional<RenderTargetViewDescriptor> Init(const RenderTargetViewDesc& view) {
  // This relies on the order of the enumerators, with Buffer first and TextureCube last among the
  // accepted ones.
  if (view.Dimension < ViewDimension::Buffer || view.Dimension > ViewDimension::TextureCube) {
    return std::nullopt;
  }
  Resource* resource = view.hResource.ObjectOrNull();
  if (!resource) return RenderTargetViewDescriptor();

  // Reached only with a resource, so a null view returns before an override is looked up. Buffers
  // and textures both use the resulting format.
  const Format format = TakeFormatOverride(view.Format, ExtensionFunction::RenderTargetView,
                                           ExtensionFunction::RenderTargetView2);
  return view.Dimension == ViewDimension::Buffer
             ? InitBuffer(*resource, format, view.Buffer)
             : InitTexture(*resource, format, view.Dimension, view.Texture);
}

}  // namespace TORVA::RenderTargetView
