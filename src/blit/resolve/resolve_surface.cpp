/*
 * Turns one side of a resolve into the surface state that the hardware reads, and writes the
 * barriers around the draw. MainResolveSurface first gathers layouts and addresses from a
 * resource; a caller may then swap some of them, as the blit does for a stencil plane, before
 * FillResolveSurface encodes the result. The auxiliary data goes in last, and only if the side has
 * an auxiliary layout. The barriers stand apart and are reached through FlushForResolve.
 */
#include "blit/resolve/resolve_surface.h"

#include "descriptor/surface_encoding.h"

namespace TORVA {
namespace {

// A layout without a type counts as one-dimensional, and types not listed fall back to
// two-dimensional.
hw::SurfaceType SurfaceTypeOf(RlmResourceType type) {
  using enum hw::SurfaceType;
  switch (type) {
    case RlmResourceType::None:
    case RlmResourceType::Texture1D: return Texture1D;
    case RlmResourceType::Texture3D: return Texture3D;
    case RlmResourceType::Cube: return Cube;
    case RlmResourceType::Scratch:
    case RlmResourceType::Buffer: return Buffer;
    default: return Texture2D;
  }
}

// Without an auxiliary layout the state stays untouched, so a mode set in the surface then has no
// effect.
void EncodeAuxiliaryData(hw::SurfaceState& state, const ResolveSurface& surface) {
  const RlmLayout* aux = surface.AuxLayout;
  if (!aux) return;
  state.Set(state.AuxiliaryMode, surface.AuxMode);
  // The hardware finds compressed data through its own table, without these pitches.
  if (aux->Has(InfoFlags::Compressed) && surface.AuxMode != hw::AuxMode::CompressedMultisample) {
    state.Set(state.AuxPitchInTilesMinus1, state.AuxPitchInTilesMinus1.Max);
  } else {
    // The fields hold the pitch less one and the row pitch in units of four: 8 tiles are stored as
    // 7, and 256 rows as 64.
    state.Set(state.AuxPitchInTilesMinus1, aux->AuxPitchInTiles() - 1);
    state.Set(state.AuxQPitchDiv4, aux->AuxQPitch() / 4);
  }
  state.Set(state.AuxAddress, surface.AuxAddress);
  if (surface.ClearColor) state.EnableClearAddress(surface.ClearColor);
}

}  // namespace

void FlushAroundResolve(CommandList& list, ChunkList& batch) {
  using enum hw::Pipe;
  // The guard spans both pipe controls, so it is lifted only after the second one is written.
  SetInvalidationGuard(list, batch, true);
  WritePipeControl(batch, ReadOnlyCacheInvalidate | StateCacheInvalidate | TextureCacheInvalidate);
  WriteCompletedPipeControl(list, batch,
                            HdcPipelineFlush | DepthCacheFlush | DcFlush | RenderTargetCacheFlush |
                                CsStall | TileCacheFlush);
  SetInvalidationGuard(list, batch, false);
}

// The choice rests on the layout pointer alone. If neither surface is laid out, AuxLayout is null
// and no auxiliary data is encoded, whatever the mode.
ResolveSurface MainResolveSurface(const Resource& resource, hw::AuxMode mode) {
  const SurfaceRecord& aux = resource.Aux.MultisampleControl.LayoutResource
                                 ? resource.Aux.MultisampleControl
                                 : resource.Aux.CompressionControl;
  return {.Layout = resource.Main.LayoutResource,
          .Address = resource.Address(),
          .AuxLayout = aux.LayoutResource,
          .AuxAddress = aux.GpuVa,
          .ClearColor = resource.ClearColor.GpuVa,
          .AuxMode = mode};
}

hw::SurfaceState FillResolveSurface(LayoutContext& layouts, const ResolveSurface& surface,
                                    uint32_t layoutFormat, uint32_t slice) {
  const RlmLayout& layout = *surface.Layout;
  hw::SurfaceState state;
  state.SetType(SurfaceTypeOf(layout.Type()));
  state.Set(state.Array, ((layout.Depth() - 1) & 0x7FF) != 0);
  state.Set(state.Format, hw::SurfaceFormat{layouts.HardwareFormat(layoutFormat)});
  state.Set(state.VerticalAlignment, layout.VerticalAlignment());
  state.Set(state.HorizontalAlignment, layout.HorizontalAlignment());
  state.Set(state.Tiling, TileModeOfKind(layout.TileKind()));
  state.Set(state.QPitchDiv4, layout.QPitch() / 4);
  state.Set(state.WidthMinus1, layout.Width() - 1);
  state.Set(state.HeightMinus1, layout.Height() - 1);
  state.Set(state.PitchMinus1, layout.Pitch() - 1);
  state.Set(state.LayoutExtension, TestBit(layout.SurfaceExtension(), 0));
  const uint32_t arraySize = layout.ArraySize();
  // An array counts its slices and other layouts their depth, each less one: 6 slices give 5, and
  // a single slice of depth 16 gives 15.
  const uint32_t extent = arraySize >= 2 ? arraySize - 1 : layout.Depth() - 1;
  state.Set(state.DepthMinus1, extent);
  state.Set(state.ViewExtentMinus1, extent);
  // The slice moves only the first element; the extent above stays that of the whole layout.
  state.Set(state.MinArrayElement, slice);
  // This is the value for a surface that is read. For the destination, EmitResolveBlit overwrites
  // the field with the level to write.
  state.Set(state.MipCountOrLod, layout.MaxMipLevel());
  state.Set(state.MipTailStart, layout.MipTailStart());
  state.Set(state.TiledResourceMode, layout.TiledResourceMode());
  state.Set(state.Address, surface.Address);
  EncodeAuxiliaryData(state, surface);
  return state;
}

}  // namespace TORVA
