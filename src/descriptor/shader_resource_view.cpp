/*
 * Turns a shader-resource view description into the hardware surface state that shaders read
 * through. Init sorts views into acceleration structures, buffers and textures: the first two are
 * built apart and assigned, while a texture is built in place in the caller's state. A texture
 * view starts from either the stencil surface or the main surface of its resource, and is then
 * narrowed to the slices, mips and plane that the view selects. Later steps overwrite fields that
 * earlier ones wrote, so their order matters.
 */
#include <memory>

#include "descriptor/view_encoding.h"
#include "descriptor/views.h"
#include "device/device.h"

namespace TORVA::ShaderResourceView {
namespace {

// What a texture view of any dimension selects.
struct SampledRange {
  uint32_t MostDetailedMip;
  uint32_t MipLevels;
  float MinLodClamp;
  // A Texture3D view leaves this and the two fields below at zero, and InitTexture then skips the
  // slice fields for it.
  uint32_t FirstSlice = 0;
  uint32_t SliceCount = 0;  // Of a cube view, the number of cubes.
  uint32_t PlaneSlice = 0;
};

// The braces fill SampledRange in the order of its fields, so a field moved there must be moved in
// each case here too.
SampledRange RangeOf(const ShaderResourceViewDesc& view) {
  switch (view.Dimension) {
    case ViewDimension::Texture1D: {
      const auto& part = view.Tex1D;
      return {part.MostDetailedMip, part.MipLevels, part.ResourceMinLODClamp, part.FirstArraySlice,
              part.ArraySize};
    }
    case ViewDimension::Texture2D: {
      const auto& part = view.Tex2D;
      return {part.MostDetailedMip, part.MipLevels, part.ResourceMinLODClamp,
              part.FirstArraySlice, part.ArraySize, part.PlaneSlice};
    }
    case ViewDimension::TextureCube: {
      const auto& part = view.TexCube;
      return {part.MostDetailedMip, part.MipLevels, part.ResourceMinLODClamp, part.First2DArrayFace,
              part.NumCubes};
    }
    // Init has dealt with buffers and acceleration structures before this point, so the part read
    // here is that of a Texture3D view.
    default:
      return {view.Tex3D.MostDetailedMip, view.Tex3D.MipLevels, view.Tex3D.ResourceMinLODClamp};
  }
}

bool HoldsDepthOrStencil(const Resource& resource) {
  return resource.Desc.IsDepthStencil() || resource.HasStencil;
}

bool ReadsStencil(const Resource& resource, Format format) {
  return HoldsDepthOrStencil(resource) &&
         (format == Format::X24TypelessG8Uint || format == Format::X32TypelessG8X24Uint);
}

// Callers ask about different formats: EncodeTexture passes the format it encodes for the view,
// SampledAuxiliaryMode the resource's own.
bool HasDepthSampleLayout(const Resource& resource, Format format) {
  return resource.Desc.IsDepthStencil() || format == Format::R24UnormX8Typeless ||
         format == Format::R32FloatX8X24Typeless;
}

// Applications find stencil in the second component, but its own surface has only the first.
hw::Channel StencilChannel(hw::Channel channel) {
  // The mapping Red, Green, Blue, Alpha thus becomes Zero, Red, Blue, Alpha. Each select passes
  // through once, so a Green that has become Red does not go on to become Zero.
  if (channel == hw::Channel::Red) return hw::Channel::Zero;
  return channel == hw::Channel::Green ? hw::Channel::Red : channel;
}

// Needs the component mapping in `state` already, since it reads the four selects back and
// rewrites them. The caller has checked AuxMask::Stencil before the layout is dereferenced here.
void EncodeStencil(hw::SurfaceState& state, const Resource& resource) {
  const RlmLayout& layout = *resource.Stencil.LayoutResource;
  state.Set(state.Address, resource.Stencil.GpuVa);
  state.Set(state.Format, hw::SurfaceFormat::R8Uint);
  EncodeGeometry(state, layout);
  state.Set(state.PitchMinus1, layout.Pitch() - 1);
  // EncodeSamples writes the sample fields and answers whether there are several samples, so a
  // single-sampled stencil gets no depth sample layout.
  state.Set(state.DepthSampleLayout, EncodeSamples(state, layout));
  state.SetChannels(
      StencilChannel(state.Get(state.SelectRed)), StencilChannel(state.Get(state.SelectGreen)),
      StencilChannel(state.Get(state.SelectBlue)), StencilChannel(state.Get(state.SelectAlpha)));
  // A compressed stencil surface gives its own address as the auxiliary one. The mode has to be
  // set before EncodeAuxPitches, which reads it back from `state` to decide whether pitches are
  // needed.
  if (layout.Has(InfoFlags::RenderCompressed)) {
    state.Set(state.AuxiliaryMode, hw::AuxMode::Lossless);
    state.Set(state.AuxAddress, resource.Stencil.GpuVa);
    EncodeAuxPitches(state, resource);
  }
}

// Some GPUs cannot sample multisampled depth while it is compressed.
hw::AuxMode SampledAuxiliaryMode(const Resource& resource, bool multisampled) {
  // All three conditions must hold for None. EncodeAuxSurface still writes the auxiliary address
  // in that case, but EncodeAuxPitches then leaves the pitches alone.
  const bool decompressed = multisampled && HasDepthSampleLayout(resource, resource.Desc.Format) &&
                            !resource.GetDevice().GetAdapter().Info.Features.SampleCompressedDepth;
  return decompressed ? hw::AuxMode::None : AuxiliaryMode(resource);
}

// Not vectorised: the compiler would join the writes of neighbouring dwords into one wide
// read-modify-write, whose read waits for the narrow store just made to the first of them. The
// switch is GCC's own; other compilers build the function as they will.
#if defined(__GNUC__) && !defined(__clang__)
#define TORVA_NARROW_STORES [[gnu::optimize("no-tree-slp-vectorize")]]
#else
#define TORVA_NARROW_STORES
#endif
// Describes the main surface at its full extent. InitTexture narrows the slices, mips and plane
// afterwards.
TORVA_NARROW_STORES void EncodeTexture(hw::SurfaceState& state, const Resource& resource,
                                       Format format) {
  const LayoutAnswers& layout = resource.MainAnswers;
  state.Set(state.Address, resource.Address());
  // The stencil has a surface of its own, so what is left is plain floats.
  const bool depthOnly = format == Format::R32FloatX8X24Typeless && HoldsDepthOrStencil(resource);
  hw::SurfaceFormatFromDxgi(state, depthOnly ? Format::R32Float : format);

  EncodeGeometry(state, layout);
  // One texel of such a view covers two of the resource, so the width from EncodeGeometry is
  // halved: a Yuy2 resource 1920 wide, viewed as R8G8B8A8Uint, gets WidthMinus1 959.
  if (SeesTexelPairs(resource.Desc.Format, format)) {
    state.Set(state.WidthMinus1, layout.Width() / 2 - 1);
  }
  EncodePitch(state, layout);
  // These values last only for Texture3D views, because InitTexture replaces both for the other
  // dimensions. A zero is skipped, as subtracting one from it would wrap around.
  if (const uint32_t depth = layout.DepthOrArraySize()) {
    state.Set(state.DepthMinus1, depth - 1);
    state.Set(state.ViewExtentMinus1, depth - 1);
  }
  const bool multisampled = EncodeSamples(state, layout);
  state.Set(state.DepthSampleLayout, multisampled && HasDepthSampleLayout(resource, format));

  if (resource.Has(AuxMask::MultisampleControl | AuxMask::Compression | AuxMask::SamplerFeedback)) {
    EncodeAuxSurface(state, resource, SampledAuxiliaryMode(resource, multisampled),
                     AuxiliaryAddress(resource));
  }
}

// Of the formats listed, those with one channel pick luma and those with two pick chroma. A format
// that is not listed, such as R16Unorm, falls to the whole surface.
PlaneNumber PlaneOfFormat(Format format) {
  switch (format) {
    case Format::R8Unorm:
    case Format::R8Uint: return PlaneNumber::Luma;
    case Format::R8G8Unorm:
    case Format::R8G8Uint:
    case Format::R16G16Unorm:
    case Format::R16G16Uint: return PlaneNumber::Chroma;
    default: return PlaneNumber::WholeSurface;
  }
}

// Within one allocation it is the view's format that chooses the plane.
void EncodePlaneOffset(hw::SurfaceState& state, const Resource& resource, Format format,
                       const SampledRange& range) {
  const PlaneNumber plane = PlaneOfFormat(format);
  // With no extra planes, chroma shares the allocation with luma and has half its size each way: a
  // 1920 by 1080 resource gives WidthMinus1 959 and HeightMinus1 539. The format written here is
  // the view's own and replaces the one from EncodeTexture, which may have been an override.
  if (plane == PlaneNumber::Chroma && resource.ExtraPlaneCount == 0) {
    const LayoutAnswers& layout = resource.MainAnswers;
    hw::SurfaceFormatFromDxgi(state, format);
    state.Set(state.WidthMinus1, layout.Width() / 2 - 1);
    state.Set(state.HeightMinus1, layout.Height() / 2 - 1);
  }
  // The qualified name picks the shared step, which also moves the address to the plane.
  TORVA::EncodePlaneOffset(state, resource, format, range.FirstSlice, range.PlaneSlice, plane);
}

// Builds where `state` lies, which the caller has made a null descriptor.
void InitTexture(const Resource& resource, const ShaderResourceViewDesc& view,
                 hw::SurfaceState& state) {
  const SampledRange range = RangeOf(view);
  const bool is2D = view.Dimension == ViewDimension::Texture2D;
  const bool stencil = ReadsStencil(resource, view.Format);
  // Returning before the state is constructed leaves the caller's null descriptor, which is the
  // result for a stencil view of a resource without a stencil surface.
  if (stencil && !resource.Has(AuxMask::Stencil)) return;

  // Discards the null descriptor. Some later steps skip fields, such as the pitch of a layout
  // without one, and those keep the values given here.
  std::construct_at(&state, SurfaceTypeOf(view.Dimension));
  state.Set(state.CornerTexelMode, resource.ExtensionLayout);
  state.Set(state.DepthStencilResource, resource.Desc.IsDepthStencil());
  // Must come before EncodeStencil, which rearranges this mapping.
  state.SetComponentMapping(view.ComponentMapping);
  if (stencil) {
    EncodeStencil(state, resource);
  } else {
    // Only this branch asks for a format override; a stencil view is always encoded as R8Uint.
    EncodeTexture(state, resource,
                  TakeFormatOverride(view.Format, ExtensionFunction::ShaderResourceView,
                                     ExtensionFunction::ShaderResourceView2));
  }
  EncodeMocs(state, resource, CachePolicy::ShaderResource);

  // A view of four slices from slice 2 sets Array, DepthMinus1 3, MinArrayElement 2 and
  // ViewExtentMinus1 3. A Texture3D view keeps the depth that EncodeTexture took from the
  // resource.
  if (view.Dimension != ViewDimension::Texture3D) {
    state.Set(state.Array, range.FirstSlice != 0 || range.SliceCount != 0);
    state.Set(state.DepthMinus1, range.SliceCount - 1);
    EncodeSliceRange(state, range.FirstSlice, range.SliceCount);
  }
  // Mips 2 to 5, given as MostDetailedMip 2 and MipLevels 4, are stored as MinLod 2 and a count
  // field of 3.
  state.Set(state.MipCountOrLod, range.MipLevels - 1);
  state.Set(state.MinLod, range.MostDetailedMip);
  if (is2D && IsPlanar(resource)) {
    // A plane that the resource does not have turns the half-built state back into the null
    // descriptor.
    if (LacksPlane(resource, range.PlaneSlice)) {
      std::construct_at(&state);
      return;
    }
    // Has to follow EncodeSliceRange: the first slice goes into the plane's address, and
    // MinArrayElement is set back to zero.
    EncodePlaneOffset(state, resource, view.Format, range);
  }
  state.SetResourceMinLod(range.MinLodClamp);
  // A stencil view of another dimension takes its tile mapping from the main layout, though its
  // geometry came from the stencil's.
  if (stencil && is2D) {
    EncodeLayoutTail(state, resource, *resource.Stencil.LayoutResource);
  } else {
    EncodeLayoutTail(state, resource);
  }
}

hw::SurfaceState InitBuffer(const Resource& resource, const ShaderResourceViewDesc& view) {
  hw::SurfaceState state = EncodeBuffer(resource, view.Format, view.Buffer.Elements,
                                        view.Buffer.Flags, CachePolicy::ShaderResource);
  state.SetComponentMapping(view.ComponentMapping);
  return state;
}

// The view carries a bare GPU address and no resource, so there is no layout or cache policy to
// encode.
hw::SurfaceState InitAccelerationStructure(GpuAddress address) {
  hw::SurfaceState state(hw::SurfaceType::Buffer, hw::SurfaceFormat::Raw);
  state.Set(state.Address, address);
  return state;
}

}  // namespace

// `state` must come in as a null descriptor, because a view without a resource leaves it as it is
// and still counts as a success. False is returned only for a dimension outside the supported
// range, with `state` untouched.
bool Init(const ShaderResourceViewDesc& view, hw::SurfaceState& state) {
  if (view.Dimension == ViewDimension::AccelerationStructure) {
    state = InitAccelerationStructure(view.AccelerationStructure);
    return true;
  }
  if (view.Dimension < ViewDimension::Buffer || view.Dimension > ViewDimension::TextureCube) {
    return false;
  }

  if (const Resource* resource = view.hResource.ObjectOrNull()) {
    if (view.Dimension == ViewDimension::Buffer) {
      state = InitBuffer(*resource, view);
    } else {
      InitTexture(*resource, view, state);
    }
  }
  // Has to come last, since the steps above may replace the whole state. It goes by the view's own
  // format, not an override, and reaches null views as well.
  if (view.Format != Format::Unknown &&
      !hw::SurfaceFormatSupportsTapDiscard(hw::GetSurfaceFormatCode(view.Format))) {
    state.Set(state.TapDiscardDisable);
  }
  return true;
}

}  // namespace TORVA::ShaderResourceView
