// What the clears of colour surfaces have in common.

#pragma once

#include <cstdint>

#include "blit/view_extent.h"
#include "commandlist/rectangle_draw.h"
#include "hw/surface_state.h"

namespace TORVA {

// Only such a view can be fast-cleared.
constexpr bool IsCompressedView(const hw::SurfaceState& state) {
  const hw::AuxMode mode = state.Get(state.AuxiliaryMode);
  return mode == hw::AuxMode::CompressedMultisample || mode == hw::AuxMode::Lossless;
}

// The viewport and the sample count of a draw into this surface.
constexpr RectangleDrawDesc DescribeDrawInto(const hw::SurfaceState& target) {
  const ViewExtent base = BaseExtent(target);
  return {.Width = static_cast<uint32_t>(base.Width),
          .Height = static_cast<uint32_t>(base.Height),
          .SamplesLog2 = hw::SampleCountCode(1u << target.Get(target.SamplesLog2)),
          .ScratchWrite = true};
}

// The same, with the shader that writes the vertices' colour.
inline RectangleDrawDesc DescribeClearOf(const hw::SurfaceState& target) {
  RectangleDrawDesc desc = DescribeDrawInto(target);
  desc.Shader = &InternalShaderTable[ShaderIndex::Clear];
  desc.OrderIndependent = true;
  return desc;
}

// The render target for one of the slices before `endSlice`.
constexpr hw::SurfaceState SliceOfTarget(hw::SurfaceState state, uint32_t slice,
                                         uint32_t endSlice) {
  const bool isVolume = state.Get(state.Type) == hw::SurfaceType::Texture3D;
  state.Set(state.MinArrayElement, slice);
  state.Set(state.ViewExtentMinus1, isVolume ? endSlice - slice - 1 : state.Get(state.DepthMinus1));
  return state;
}

}  // namespace TORVA
