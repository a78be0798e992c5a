// The steps from which every surface state of a resource is made, be it a view's or an internal
// pass's. Each writes one group of fields, asks only the resource and its layout objects, and
// neither allocates nor locks.

#pragma once

#include <cstdint>

#include "adapter/layout_binding.h"
#include "base/bits.h"
#include "hw/raster_commands.h"
#include "hw/surface_state.h"
#include "platform/ddi/views.h"
#include "resource/resource.h"

namespace TORVA {

// The encoders of geometry take a layout object, or a resource's answers from its main layout,
// which give the same values without a call.

// Tiling, alignments, QPitch, width and height.
template <class Layout>
[[gnu::always_inline]] inline void EncodeGeometry(hw::SurfaceState& state, const Layout& layout) {
  state.Set(state.Tiling, hw::TileMode{layout.TileMode()});
  state.Set(state.VerticalAlignment, layout.VerticalAlignment());
  state.Set(state.HorizontalAlignment, layout.HorizontalAlignment());
  state.Set(state.QPitchDiv4, layout.QPitch() / 4);
  state.Set(state.WidthMinus1, layout.Width() - 1);
  state.Set(state.HeightMinus1, layout.Height() - 1);
}

// For the driver's own draws, which go by the kind of tile instead of the layout's own mode.
hw::TileMode TileModeOfKind(RlmTileKind kind);

// Leaves the field alone for a layout without a pitch.
template <class Layout>
[[gnu::always_inline]] inline void EncodePitch(hw::SurfaceState& state, const Layout& layout) {
  if (const uint32_t pitch = layout.Pitch()) state.Set(state.PitchMinus1, pitch - 1);
}

// Answers whether the surface is multisampled.
template <class Layout>
[[gnu::always_inline]] inline bool EncodeSamples(hw::SurfaceState& state, const Layout& layout) {
  const uint32_t samples = layout.SampleCount();
  if (samples < 2) return false;
  state.Set(state.SamplesLog2, hw::SampleCountCode(samples));
  if (layout.SamplePattern() == RlmSamplePattern::Standard) {
    state.Set(state.SamplePalette, state.CenterPalette);
  }
  return true;
}

// The first slice and the number of slices, in the fields that bound a view.
void EncodeSliceRange(hw::SurfaceState& state, uint32_t first, uint32_t count);

// How a tiled resource maps its tiles. The extension bit always comes from the main surface.
template <class Layout>
[[gnu::always_inline]] inline void EncodeLayoutTail(hw::SurfaceState& state,
                                                    const Resource& resource,
                                                    const Layout& layout) {
  state.Set(state.TileAddressMapping, TestBit(layout.TileAddressMapping(), 0));
  state.Set(state.TiledResourceMode, layout.TiledResourceMode());
  state.Set(state.MipTailStart, layout.MipTailStart());
  state.Set(state.LayoutExtension, resource.MainAnswers.SurfaceExtension() == 1);
}
inline void EncodeLayoutTail(hw::SurfaceState& state, const Resource& resource) {
  EncodeLayoutTail(state, resource, resource.MainAnswers);
}

// `use` is ShaderResource, UnorderedAccess or RenderTarget; the resource may call for another.
void EncodeMocs(hw::SurfaceState& state, const Resource& resource, CachePolicy use);

// The hardware cannot write B8G8R8A8, so shaders write it as R8G8B8A8 with red and blue exchanged.
void EncodeWritableFormat(hw::SurfaceState& state, Format format);

// The mode of a resource that has auxiliary data. Each user decides when to ask.
hw::AuxMode AuxiliaryMode(const Resource& resource);

// The multisample-control surface if there is one, and else the compression-control surface.
GpuAddress AuxiliaryAddress(const Resource& resource);

// The pitches of the multisample-control surface, if the mode in `state` uses that surface.
void EncodeAuxPitches(hw::SurfaceState& state, const Resource& resource);

// Mode, address, pitches, media compression and the clear colour's address.
void EncodeAuxSurface(hw::SurfaceState& state, const Resource& resource, hw::AuxMode mode,
                      GpuAddress address);

// The whole resource as a two-dimensional surface that shaders write, or the null surface. The
// auxiliary data of a sampler-feedback map is reached through it.
hw::SurfaceState BuildResourceSurfaceState(const Resource* resource);

}  // namespace TORVA
