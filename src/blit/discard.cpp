/*
 * Handles a discard, after which the contents of the chosen subresources no longer matter.
 * DiscardResource first resolves the HiZ buffers of a depth resource, then, for a compressed one,
 * sends the subresources through a discarding state transition, with the descriptor word in the
 * clear-colour area rewritten ahead of it. The clear value and marker in that area serve the whole
 * resource, so they are reset only when the region covers all of it.
 */
#include <algorithm>

#include "blit/clear_color.h"
#include "blit/clears.h"
#include "commandlist/barrier/aux_state.h"
#include "commandlist/barrier/color_resolve.h"
#include "commandlist/barrier/depth_resolve.h"
#include "descriptor/views.h"

namespace TORVA {
namespace {

uint32_t CountSubresources(const Resource& resource) {
  return uint32_t{resource.Desc.DepthOrArraySize} * resource.Desc.MipLevels;
}

// A range has to start at subresource 0 to count as the whole. With 6 slices of 4 levels, first 0
// and count 24 or more qualifies, while first 1 and count 23 does not.
bool CoversAll(const Resource& resource, const DiscardRegion& region) {
  return region.FirstSubresource == AllSubresources ||
         (region.FirstSubresource == 0 && region.NumSubresources >= CountSubresources(resource));
}

template <class Visit>
void ForEachDiscarded(const Resource& resource, const DiscardRegion& region, Visit&& visit) {
  // The sum is taken in 64 bits so that it can't wrap, then cut to the resource: first 20 and
  // count 10 out of 24 visits 20 to 23. Callers deal with AllSubresources beforehand, as it is no
  // index to count from.
  const uint64_t end = std::min<uint64_t>(
      uint64_t{region.FirstSubresource} + region.NumSubresources, CountSubresources(resource));
  for (uint32_t subresource = region.FirstSubresource; subresource < end; ++subresource)
    visit(subresource);
}

void DiscardHiz(CommandList& list, const Resource& resource, const DiscardRegion& region) {
  const auto resolve = [&](uint32_t subresource) {
    EmitDepthStencilBuffers(list, resource, subresource, DepthResolve::HiZ);
  };
  if (CoversAll(resource, region)) return resolve(AllSubresources);
  ForEachDiscarded(resource, region, resolve);
}

void WriteDiscardedColor(CommandList& list, const Resource& resource, uint32_t descriptor) {
  WriteRenderTargetClearColor(list, PipelineKind::Blit, resource.ClearColor.GpuVa,
                              ClearColorArea::OtherwiseCleared, descriptor, {}, resource);
}

// The pass reads this word from the clear-colour area.
uint32_t DescriptorOf(const Resource& resource) {
  return SurfaceDescriptorWord(*resource.Main.LayoutResource, resource.Desc.Format);
}

void MarkAsCleared(CommandList& list, const Resource& resource, uint32_t subresource) {
  TransitionResourceState(list, resource, subresource, {.Discard = true});
}

// The other subresources may be fast-cleared, so the value and the marker that all share stay.
void DiscardSome(CommandList& list, const Resource& resource, const DiscardRegion& region) {
  ForEachDiscarded(resource, region, [&](uint32_t subresource) {
    // Without a clear-colour area there is no word to refresh, and only the state changes.
    if (const GpuAddress area = resource.ClearColor.GpuVa) {
      if (resource.IsPlaced()) list.EnsurePipelineState();
      list.Batch(PipelineKind::Blit)
          .Emit<hw::StoreDword>(area + ClearColorArea::Descriptor, DescriptorOf(resource));
    }
    MarkAsCleared(list, resource, subresource);
  });
}

void DiscardAll(CommandList& list, const Resource& resource, const DiscardRegion& region) {
  if (resource.ClearColor.GpuVa) WriteDiscardedColor(list, resource, DescriptorOf(resource));
  const auto mark = [&](uint32_t subresource) { MarkAsCleared(list, resource, subresource); };
  // AllSubresources goes through as a single transition. An explicit range that happens to cover
  // everything is still marked one subresource at a time.
  if (region.FirstSubresource == AllSubresources) return mark(AllSubresources);
  ForEachDiscarded(resource, region, mark);
}

// Runs after DiscardAll and replaces the descriptor word written there with one of a null surface,
// so the area no longer describes the resource. Depth resources get a depth of zero instead.
void ForgetClearValue(CommandList& list, const Resource& resource) {
  const GpuAddress area = resource.ClearColor.GpuVa;
  if (resource.Has(AuxMask::HiZ)) {
    return WriteDepthClearValue(list, resource, area, DepthFormatOf(resource.Desc.Format), 0.0f,
                                /*predicated=*/false);
  }
  uint32_t noSurface = 0;
  hw::SurfaceState::Type.Write(&noSurface, hw::SurfaceType::Null);
  WriteDiscardedColor(list, resource, noSurface);
  list.Batch(PipelineKind::Blit).Emit<hw::StoreDword>(area + ClearColorArea::Marker, 0u);
}

}  // namespace

void DiscardResource(CommandList& list, const Resource& resource, const DiscardRegion* given) {
  // The count of 1 has no meaning beside AllSubresources, but it must not be 0, or the test for an
  // empty region below would end the work early.
  constexpr DiscardRegion Everything{.FirstSubresource = AllSubresources, .NumSubresources = 1};
  const DiscardRegion& region = given ? *given : Everything;
  // Contents may stay as they are after a discard, so one limited to rectangles can be dropped.
  if (region.Rects) return;

  if (resource.Has(AuxMask::HiZ)) DiscardHiz(list, resource, region);
  if (!resource.Has(AuxMask::Compression) || !resource.Aux.CompressionControl.GpuVa) return;
  if (region.NumSubresources == 0) return;
  if (!CoversAll(resource, region)) return DiscardSome(list, resource, region);
  DiscardAll(list, resource, region);
  if (resource.Has(AuxMask::ClearColor)) ForgetClearValue(list, resource);
}

}  // namespace TORVA
