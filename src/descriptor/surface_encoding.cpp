/*
 * Fills in the groups of surface-state fields that different kinds of view have in common: cache
 * control, slice bounds, writable formats and auxiliary surfaces. Most functions amend a state
 * that the caller is building, or answer a question about the resource that the caller needs for
 * it. BuildResourceSurfaceState chains them into a complete state for a whole resource. The
 * auxiliary pitches depend on the mode already stored in the state, so the mode has to be written
 * first.
 */
#include "descriptor/surface_encoding.h"

#include <array>

#include "device/device.h"
#include "hw/raster_commands.h"

namespace TORVA {
namespace {

// The tests run in order of precedence. A presentable or X-tiled resource gets Special whatever
// the use, and unordered access is settled before sharing is looked at, so it never gets the
// cross-adapter policy.
CachePolicy ChooseCachePolicy(const Resource& resource, CachePolicy use) {
  const LayoutAnswers& layout = resource.MainAnswers;
  if (layout.Has(UsageFlags::Presentable) || layout.IsTiledX()) return CachePolicy::Special;
  if (use == CachePolicy::UnorderedAccess) {
    return layout.Has(UsageFlags::Reserved) ? CachePolicy::UnorderedAccessAlternative : use;
  }
  // A target that is also read gets the policy under which another adapter can see it.
  const bool sharedTarget =
      HasAll(resource.Desc.Flags, ResourceFlags::RenderTarget | ResourceFlags::ShaderReadable);
  // Both flags are needed: a render target that shaders may also read gets the cross-adapter
  // policy even when the view at hand is a shader-resource view.
  return sharedTarget ? CachePolicy::CrossAdapterRenderTarget : use;
}

}  // namespace

// The table is indexed by the numeric value of the kind, so its order must match RlmTileKind. Kind
// 6 gives TileW and kind 12 TileY, while a value of 20 or more lies past the end and gives Linear.
hw::TileMode TileModeOfKind(RlmTileKind kind) {
  using enum hw::TileMode;
  constexpr std::array modes{TileX, TileY, TileY, Linear, Linear, Linear, TileW,
                             TileW, TileX, TileX, TileX,  TileX,  TileY,  TileY,
                             TileY, TileY, TileY, TileY,  TileY,  TileY};
  return ToUnderlying(kind) < modes.size() ? modes[ToUnderlying(kind)] : Linear;
}

// The extent is stored less one: slices 2 to 5, passed as first 2 and count 4, become 2 and 3.
void EncodeSliceRange(hw::SurfaceState& state, uint32_t first, uint32_t count) {
  state.Set(state.MinArrayElement, first);
  state.Set(state.ViewExtentMinus1, count - 1);
}

void EncodeMocs(hw::SurfaceState& state, const Resource& resource, CachePolicy use) {
  const Adapter& adapter = resource.GetDevice().GetAdapter();
  state.SetMocs(adapter.CacheControl(ChooseCachePolicy(resource, use)), resource.IsProtected());
}

void EncodeWritableFormat(hw::SurfaceState& state, Format format) {
  // Only this exact format is exchanged. The channels are set after it, and so replace a mapping
  // that `state` had before.
  if (format != Format::B8G8R8A8Unorm) return hw::SurfaceFormatFromDxgi(state, format);
  using enum hw::Channel;
  state.Set(state.Format, hw::SurfaceFormat::R8G8B8A8Unorm);
  state.SetChannels(Blue, Green, Red, Alpha);
}

// Sampler feedback is tested first, so such a map does not depend on the layout being
// render-compressed. For other resources that flag is required; then both kinds of data give
// CompressedMultisample, either one alone Lossless, and neither None.
hw::AuxMode AuxiliaryMode(const Resource& resource) {
  if (resource.Has(AuxMask::SamplerFeedback)) return hw::AuxMode::CompressionControl;
  if (!resource.Main.LayoutResource->Has(InfoFlags::RenderCompressed)) return hw::AuxMode::None;
  const bool multisample = resource.Has(AuxMask::MultisampleControl);
  const bool lossless = resource.Has(AuxMask::Compression);
  if (multisample && lossless) return hw::AuxMode::CompressedMultisample;
  return multisample || lossless ? hw::AuxMode::Lossless : hw::AuxMode::None;
}

GpuAddress AuxiliaryAddress(const Resource& resource) {
  return resource.Has(AuxMask::MultisampleControl) ? resource.Aux.MultisampleControl.GpuVa
                                                   : resource.Aux.CompressionControl.GpuVa;
}

void EncodeAuxPitches(hw::SurfaceState& state, const Resource& resource) {
  // Read back from `state`, so the caller must have set the mode. Lossless needs the control
  // surface only for a multisampled resource without HiZ.
  const hw::AuxMode mode = state.Get(state.AuxiliaryMode);
  const bool usesControl = mode == hw::AuxMode::CompressedMultisample ||
                           (mode == hw::AuxMode::Lossless && resource.Desc.IsMultisampled() &&
                            !resource.Has(AuxMask::HiZ));
  // Depth resources and opened ones can be compressed and multisampled without that surface.
  const RlmLayout* control = resource.Aux.MultisampleControl.LayoutResource;
  if (!usesControl || !control) return;
  // A pitch of 8 tiles is stored as 7, and a QPitch of 256 as 64.
  state.Set(state.AuxPitchInTilesMinus1, control->AuxPitchInTiles() - 1);
  state.Set(state.AuxQPitchDiv4, control->AuxQPitch() / 4);
}

void EncodeAuxSurface(hw::SurfaceState& state, const Resource& resource, hw::AuxMode mode,
                      GpuAddress address) {
  state.Set(state.AuxiliaryMode, mode);
  state.Set(state.MediaCompression, resource.Main.LayoutResource->Has(InfoFlags::MediaCompressed));
  state.Set(state.AuxAddress, address);
  // Relies on the mode set above.
  EncodeAuxPitches(state, resource);
  if (resource.Has(AuxMask::ClearColor)) state.EnableClearAddress(resource.ClearColor.GpuVa);
}

hw::SurfaceState BuildResourceSurfaceState(const Resource* resource) {
  if (!resource) return {};
  const ResourceDescription& desc = resource->Desc;

  hw::SurfaceState state(hw::SurfaceType::Texture2D);
  state.Set(state.Address, resource->Address());
  // Marks the surface of a sampler-feedback map, whose auxiliary data is what the state is used to
  // reach.
  state.Set(state.AddressesAuxSurface, resource->Has(AuxMask::SamplerFeedback));
  EncodeWritableFormat(state, desc.Format);
  EncodeGeometry(state, *resource->Main.LayoutResource);
  EncodePitch(state, *resource->Main.LayoutResource);
  state.Set(state.Array, desc.DepthOrArraySize != 0);
  // Depth or array size serves for both the depth and the view extent, so the state covers all
  // slices from slice 0.
  state.Set(state.DepthMinus1, desc.DepthOrArraySize - 1u);
  EncodeSliceRange(state, 0, desc.DepthOrArraySize);
  state.Set(state.MipCountOrLod, desc.MipLevels - 1u);
  EncodeLayoutTail(state, *resource);
  EncodeMocs(state, *resource, CachePolicy::UnorderedAccess);
  // The mode is fixed here instead of coming from AuxiliaryMode, and the address is the
  // compression-control surface's even if there is a multisample-control surface.
  if (resource->Has(AuxMask::ColorCompression | AuxMask::SamplerFeedback)) {
    EncodeAuxSurface(state, *resource, hw::AuxMode::CompressionControl,
                     resource->Aux.CompressionControl.GpuVa);
  }
  return state;
}

}  // namespace TORVA
