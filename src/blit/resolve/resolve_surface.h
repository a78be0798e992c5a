// What the multisample resolves and the sampler-feedback transcodes share: the flushes around their
// draws, and the surface state of one side filled from its layout.

#pragma once

#include <algorithm>
#include <cstdint>

#include "commandlist/command_list.h"
#include "hw/surface_state.h"
#include "resource/resource.h"

namespace TORVA {

// The immediate form of the flushes before and after a resolve's draw. With tracked flushes, the
// list writes what is pending instead.
void FlushAroundResolve(CommandList& list, ChunkList& batch);
inline constexpr FlushRequest FlushForResolve{.Immediate = FlushAroundResolve};

// A subresource as the mip level and array slice of its layout. A layout that claims no levels
// counts as one of a single level.
struct LayoutPlace {
  static LayoutPlace Of(const RlmLayout& layout, uint32_t subresource) {
    const uint32_t mips = std::max(layout.MipCount(), 1u);
    return {subresource % mips, subresource / mips};
  }
  // Counts on past the last subresource from the first again.
  static LayoutPlace OfAnySubresource(const RlmLayout& layout, uint32_t subresource) {
    return Of(layout, subresource % std::max(layout.MipCount() * layout.ArraySize(), 1u));
  }

  uint32_t Mip = 0;
  uint32_t Slice = 0;
};

// The feedback of one slice of a sampler-feedback map, in bytes of its auxiliary surface. The
// slices follow each other there.
inline uint64_t FeedbackSliceBytes(const RlmLayout& map) {
  constexpr uint32_t MainBytesPerFeedbackByte = 256;
  return uint64_t{map.QPitch() / 4 * 4} * map.Pitch() / MainBytesPerFeedbackByte;
}

// One surface that a resolve reads or writes, with the auxiliary surface that goes with it.
struct ResolveSurface {
  const RlmLayout* Layout = nullptr;
  GpuAddress Address = 0;
  const RlmLayout* AuxLayout = nullptr;  // Null leaves the state without auxiliary data.
  GpuAddress AuxAddress = 0;
  GpuAddress ClearColor = 0;
  hw::AuxMode AuxMode = hw::AuxMode::None;
};

// The main surface, with the multisample-control surface where one is laid out and else the
// compression-control surface.
ResolveSurface MainResolveSurface(const Resource& resource, hw::AuxMode mode);

// The layout's whole geometry in the surface's format, which is given by the layout library's code.
// The caller chooses the memory-object control value and the level.
hw::SurfaceState FillResolveSurface(LayoutContext& layouts, const ResolveSurface& surface,
                                    uint32_t layoutFormat, uint32_t slice);

}  // namespace TORVA
