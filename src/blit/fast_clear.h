// Fast clears. They leave the surface alone and mark each of its blocks, in the auxiliary surface,
// as holding the colour of the resource's clear-colour area.

#pragma once

#include <cstdint>
#include <span>

#include "blit/clear_values.h"
#include "blit/view_extent.h"
#include "commandlist/command_list.h"
#include "hw/surface_state.h"
#include "resource/resource.h"

namespace TORVA {

// It decides the flushes around the draw.
enum class FastClearOf { RenderTarget, UnorderedAccess };

struct FastClearDraw {
  FastClearOf View;
  const hw::SurfaceState* Surface;          // Null draws nothing.
  GpuAddress ClearValueAddress = 0;         // 0 keeps that of the surface.
  std::span<const SliceRange> SliceRanges;  // Without any, the surface's own.
  uint32_t AuxMipLevel = 0;                 // For a surface that addresses its auxiliary data.
};

// Through the 3D pipeline. The caller has selected PipelineKind::Blit and stored the colour.
void Emit3DFastClear(CommandList& list, const FastClearDraw& request);

// What that draw covers. One of its pixels stands for many blocks.
ViewExtent FastClearExtent(const hw::SurfaceState& surface);

// These two store the colour themselves. The first runs a kernel, and takes a `FastClearForm`.
void FastClearUnorderedAccessView(CommandList& list, const hw::SurfaceState& view,
                                  const Resource& resource, const ColorWords& values,
                                  const ColorWords& fastClearForm);
void FastClearUnorderedAccessViewWith3D(CommandList& list, const hw::SurfaceState& view,
                                        const Resource& resource, const ColorWords& values,
                                        hw::SurfaceFormat drawnFormat);

}  // namespace TORVA
