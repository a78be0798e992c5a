// Clears a surface that shaders write, by binding it as a render target and drawing over it.

#pragma once

#include "blit/clear_values.h"
#include "blit/view_extent.h"
#include "commandlist/command_list.h"
#include "hw/surface_state.h"
#include "resource/resource.h"

namespace TORVA {

// The values are of the surface's format. A raw buffer takes the first for each of its dwords.
void ClearViewWithInternalKernel(CommandList& list, const hw::SurfaceState& view,
                                 const ColorWords& values, Rects rects);

// A stretch of an auxiliary surface. The default is all of it.
struct AuxBytes {
  uint64_t Offset = 0;
  uint64_t Size = UINT64_MAX;
};

// What an internal kernel's writes must wait for.
void FlushBeforeInternalKernel(CommandList& list);

// Sets every bit of the auxiliary surface that a view addresses, or of a part of it.
void FillAuxSurface(CommandList& list, const Resource& resource, const hw::SurfaceState& view,
                    AuxBytes part = {});

// That auxiliary surface, or the part, as a raw buffer.
hw::SurfaceState AuxSurfaceAsBuffer(const Resource& resource, hw::SurfaceState view,
                                    AuxBytes part = {});

}  // namespace TORVA
