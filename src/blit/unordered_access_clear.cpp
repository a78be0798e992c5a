/*
 * Clears an unordered access view by the quickest route that its state allows. The two entry
 * points copy the surface state out of the descriptor, send views of an aux surface to a fill of
 * their own, and pack the rest into an UnorderedAccessClear that differs by how the values and the
 * drawn format were made. ClearUnorderedAccessView then tries a fast clear and otherwise falls
 * back to the compute path or the internal kernel, depending on the list.
 */
#include "base/bytes.h"
#include "blit/clear_draw.h"
#include "blit/clear_surface.h"
#include "blit/clears.h"
#include "blit/fast_clear.h"
#include "blit/kernels/clear_kernels.h"

namespace TORVA {
namespace {

struct UnorderedAccessClear {
  const hw::SurfaceState& View;
  const Resource& Target;
  ColorWords Values;
  hw::SurfaceFormat DrawnFormat;  // The format in which a draw makes sense of the values.
  Rects Rectangles;
  ClearValues Kind;
};

void ClearAuxSurfaceView(CommandList& list, const Resource& resource,
                         const hw::SurfaceState& view) {
  if (list.IsComputeByDefault()) return FillAuxSurfaceOnComputeList(list, resource, view);
  FillAuxSurface(list, resource, view);
}

// One stored colour must serve all of the resource.
bool CanShareClearColor(const UnorderedAccessClear& clear) {
  const Resource& resource = clear.Target;
  // The view must reach all slices: one of 4 slices on an array of 6 fails, since the other 2
  // would keep their old colour.
  return resource.ClearColor.GpuVa != 0 && resource.Desc.MipLevels <= 1 &&
         SliceRange::Of(clear.View).Count >= resource.Desc.DepthOrArraySize;
}

bool IsEligibleForFastClear(const CommandList& list, const UnorderedAccessClear& clear) {
  const bool isPackedFloat = clear.View.Get(clear.View.Format) == hw::SurfaceFormat::R11G11B10Float;
  // Rectangles are empty here when the clear covers the whole level, because the caller has
  // already dropped a rectangle that does. A packed float view qualifies only with values equal to
  // a default ColorWords.
  return IsCompressedView(clear.View) && CanShareClearColor(clear) && clear.Rectangles.empty() &&
         !list.Blit.FastClearDisabled && clear.Target.Has(AuxMask::ColorCompression) &&
         (!isPackedFloat || clear.Values == ColorWords{});
}

bool TryFastClear(CommandList& list, const UnorderedAccessClear& clear) {
  const hw::SurfaceState& view = clear.View;
  if (list.Blit.FastClearEnabled) {
    // Values without a fast clear form are not yet refused: they can still take the 3D route
    // below, if its option is set.
    if (const auto form = FastClearForm(clear.Values, view.Get(view.Format))) {
      FastClearUnorderedAccessView(list, view, clear.Target, clear.Values, *form);
      return true;
    }
  }
  if (!HasAny(list.Blit.Options, BlitOptions::FastClearWith3D)) return false;
  FastClearUnorderedAccessViewWith3D(list, view, clear.Target, clear.Values, clear.DrawnFormat);
  return true;
}

void ClearUnorderedAccessView(CommandList& list, UnorderedAccessClear clear) {
  hw::SurfaceState view = clear.View;
  const Rects given = clear.Rectangles;
  // The rectangle is clamped first, so on level 1 of a 256 x 256 view one of 200 x 200 at the
  // origin covers the 128 x 128 texels and is dropped.
  if (BaseExtent(view).AtLevel(view.Get(view.MipCountOrLod)).IsCoveredBy(clear.Rectangles))
    clear.Rectangles = {};

  if (!IsEligibleForFastClear(list, clear)) {
    list.Blit.PostClearHint =
        CanShareClearColor(clear) ? PostClearHint::OneClearColor : PostClearHint::NoClearColor;
  } else if (TryFastClear(list, clear)) {
    return;
  }

  if (list.IsComputeByDefault()) {
    // An empty list with a non-null pointer is passed on as it came. The reset above has replaced
    // it in clear.Rectangles by a span with a null pointer, which would lose that difference.
    const bool noneGiven = given.empty() && given.data();
    return ClearOnComputeList(list, view, clear.Values, noneGiven ? given : clear.Rectangles,
                              clear.Kind);
  }
  // Set only now, since the fast clears and the compute path take the view in its own format.
  view.Set(view.Format, clear.DrawnFormat);
  ClearViewWithInternalKernel(list, view, clear.Values, clear.Rectangles);
}

}  // namespace

void ClearUnorderedAccessViewUint(CommandList& list, D3D12DDI_CPU_DESCRIPTOR_HANDLE handle,
                                  const Resource& resource, const ColorWords& values, Rects rects) {
  ++list.Work.Copies;
  const auto view = LoadUnaligned<hw::SurfaceState>(handle.Address);
  if (view.Get(view.AddressesAuxSurface)) return ClearAuxSurfaceView(list, resource, view);

  list.FlushBarrierBatch();
  const hw::SurfaceFormat rawFormat = RemapBlitSurfaceFormat(view.Get(view.Format));
  ClearUnorderedAccessView(list, {view, resource, values, rawFormat, rects, ClearValues::Uint});
}

void ClearUnorderedAccessViewFloat(CommandList& list, D3D12DDI_CPU_DESCRIPTOR_HANDLE handle,
                                   const Resource& resource, const FloatColor& values,
                                   Rects rects) {
  ++list.Work.Copies;
  list.FlushBarrierBatch();
  const auto view = LoadUnaligned<hw::SurfaceState>(handle.Address);
  if (view.Get(view.AddressesAuxSurface)) return ClearAuxSurfaceView(list, resource, view);

  const hw::SurfaceFormat format = view.Get(view.Format);
  // The values are converted to the view's own format, so the drawn format stays the same, unlike
  // in the Uint clear, which remaps it.
  ClearUnorderedAccessView(
      list, {view, resource, ConvertClearValue(values, format), format, rects, ClearValues::Float});
}

}  // namespace TORVA
