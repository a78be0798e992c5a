// Not every unit of the GPU understands a surface's auxiliary data. This decides which resolves a
// change of state needs before the next unit sees the surface, and has them recorded.

#pragma once

#include <cstdint>

#include "commandlist/barrier/color_resolve.h"
#include "commandlist/command_list.h"
#include "resource/resource.h"

namespace TORVA {

struct TransitionWork {
  ColorResolve Color;
  bool MarkAuxCompressed = false;  // Ahead of a colour resolve: shaders have written the surface.
  bool DepthResolve = false;       // Of the plane that the subresource lies in.
  bool PartialDepthResolve = false;
  bool StencilResolve = false;
  bool HizResolve = false;

  constexpr bool operator==(const TransitionWork&) const = default;
};

struct SurfaceFormatCaps {
  bool ReadableWhenCompressed;  // By the engines that take a surface in the common state.
};
SurfaceFormatCaps LookupSurfaceFormat(hw::SurfaceFormat format);

// Only decides. `subresource` may be AllSubresources here and below.
TransitionWork PlanSurfaceBarrier(const Adapter& adapter, const Resource& resource,
                                  uint32_t subresource, ResourceStates before,
                                  ResourceStates after);

void ApplyTransition(CommandList& list, const Resource& resource, uint32_t subresource,
                     const TransitionWork& work);

// Does both, and lets the image filters know of a resource that returns to the common state.
inline void ApplySurfaceBarrier(CommandList& list, Resource& resource, uint32_t subresource,
                                ResourceStates before, ResourceStates after) {
  if (after == ResourceStates::Common)
    list.Filtered.TrackHelperResource(list.GetDevice().SubObjects, resource);
  if (!resource.Has(AuxMask::HiZ | AuxMask::ColorCompression | AuxMask::Compression)) return;
  ApplyTransition(list, resource, subresource,
                  PlanSurfaceBarrier(list.GetAdapter(), resource, subresource, before, after));
}

}  // namespace TORVA
