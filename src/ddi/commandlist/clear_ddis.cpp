/*
 * Checks the arguments of clears and discards, then passes them to the functions that do the work.
 * Each entry point runs inside ListFrame, where the small helpers refuse a null view or colour and
 * turn the raw arrays into values. The free functions share their names with the members, so the
 * calls are qualified with TORVA::; unqualified, the name would find the member instead.
 */
#include "ddi/commandlist/clear_ddis.h"

#include "blit/clears.h"
#include "ddi/frames.h"

namespace TORVA {
namespace {

// Copies the channels out of the caller's array. Only the pointer can be checked, so four values
// must really be there.
template <class T>
std::array<T, 4> FourChannels(const T* values) {
  return {Required(values), values[1], values[2], values[3]};
}

// A zero address counts as no view and is refused before the clear begins.
D3D12DDI_CPU_DESCRIPTOR_HANDLE RequiredView(D3D12DDI_CPU_DESCRIPTOR_HANDLE view) {
  Require(view.Address);
  return view;
}

// A null array becomes an empty list whatever the count says, so a count of 3 without an array
// gives no rectangles.
Rects ClearRects(uint32_t count, const Rect* rects) { return {rects, rects ? count : 0}; }

}  // namespace

// The GPU descriptor is left unnamed and ignored; the view is found through the CPU handle. The
// resource must be given as well.
void DdiCommandListClear::ClearUnorderedAccessViewUint(D3D12DDI_HCOMMANDLIST hList,
                                                       D3D12DDI_GPU_DESCRIPTOR_HANDLE,
                                                       D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                                                       D3D10DDI_HRESOURCE hResource,
                                                       const uint32_t values[4], uint32_t rectCount,
                                                       const Rect* rects) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    TORVA::ClearUnorderedAccessViewUint(list, RequiredView(view), Required(hResource),
                                        FourChannels(values), ClearRects(rectCount, rects));
  });
}

void DdiCommandListClear::ClearUnorderedAccessViewFloat(D3D12DDI_HCOMMANDLIST hList,
                                                        D3D12DDI_GPU_DESCRIPTOR_HANDLE,
                                                        D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                                                        D3D10DDI_HRESOURCE hResource,
                                                        const float values[4], uint32_t rectCount,
                                                        const Rect* rects) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    TORVA::ClearUnorderedAccessViewFloat(list, RequiredView(view), Required(hResource),
                                         FourChannels(values), ClearRects(rectCount, rects));
  });
}

void DdiCommandListClear::ClearRenderTargetView(D3D12DDI_HCOMMANDLIST hList,
                                                D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                                                const float color[4], uint32_t rectCount,
                                                const Rect* rects) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    TORVA::ClearRenderTargetView(list, RequiredView(view), FourChannels(color),
                                 ClearRects(rectCount, rects));
  });
}

void DdiCommandListClear::ClearDepthStencilView(D3D12DDI_HCOMMANDLIST hList,
                                                D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                                                ClearFlags flags, float depth, uint8_t stencil,
                                                uint32_t rectCount, const Rect* rects) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    // Flags, both clear values and the rectangles travel as one aggregate, so their order here
    // must match its members.
    TORVA::ClearDepthStencilView(list, RequiredView(view),
                                 {flags, depth, stencil, ClearRects(rectCount, rects)});
  });
}

void DdiCommandListClear::DiscardResource(D3D12DDI_HCOMMANDLIST hList, D3D10DDI_HRESOURCE hResource,
                                          const DiscardRegion* region) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    Require(hResource);
    // Discards are counted as copies, and before the object is looked up.
    ++list.Work.Copies;
    // A valid handle may still have no object behind it. Such a call has been counted but does
    // nothing more.
    if (const Resource* resource = hResource.Object())
      TORVA::DiscardResource(list, *resource, region);
  });
}

}  // namespace TORVA
