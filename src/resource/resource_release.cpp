// Takes a resource apart, however far its construction got. A step that fails is passed over: there
// is nobody to tell, and the remaining steps must still run.

#include <span>
#include <utility>

#include "adapter/adapter.h"
#include "device/device.h"
#include "device/image_filter.h"
#include "resource/heap.h"
#include "resource/resource.h"

namespace TORVA {

// Origin decides the path: a resource out of a large heap only hands its layouts back to the
// library, while others go through ReleaseSurfaces, which also gives up addresses and allocations.
// The filter data is released last on both paths.
void Resource::ReleaseBacking() noexcept {
  if (Source == Origin::LargeHeap) {
    LayoutContext& library = m_device.Layout();
    // With m_heapOwnsMainLayout set, the main layout is not this resource's to release. The
    // stencil layout has no such exception.
    if (Main.LayoutResource && !m_heapOwnsMainLayout) library.ReleaseLayout(Main.LayoutResource);
    if (Stencil.LayoutResource) library.ReleaseLayout(Stencil.LayoutResource);
  } else {
    ReleaseSurfaces();
  }
  if (AdaptiveFilterData) m_device.SubObjects.FilterA->ReleaseResourceData(AdaptiveFilterData);
  if (SimpleFilterData) m_device.SubObjects.FilterB->ReleaseResourceData(SimpleFilterData);
}

void Resource::ReleaseSurfaces() noexcept {
  // Must come first: removing the compression entries needs the layouts and addresses of Main and
  // Stencil, which the steps below clear.
  ReleaseAddressRanges();

  const std::pair<SurfaceRecord*, AuxMask> others[] = {
      {&Aux.HiZ, AuxMask::HiZ},
      {&Stencil, AuxMask::Stencil},
      {&Aux.MultisampleControl, AuxMask::MultisampleControl},
      {&Aux.CompressionControl, AuxMask::CompressionControl},
      {&ClearColor, AuxMask::ClearColor},
      {&Planes[0], AuxMask::None},
      {&Planes[1], AuxMask::None}};
  // Pointers to layouts that a surface does not own are dropped here. The loop further down
  // destroys whatever pointer is left, so without this step it would destroy a layout that belongs
  // elsewhere.
  for (const auto& [surface, bits] : others) {
    if (!HasOwnLayout(*surface)) surface->LayoutResource = nullptr;
  }

  ReleaseSurface(Main);
  for (const auto& [surface, bits] : others) {
    if (Has(bits)) {
      ReleaseSurface(*surface);
    } else if (surface->LayoutResource) {
      // A surface outside the mask never got addresses of its own.
      m_device.Layout().DestroyLayout(std::exchange(surface->LayoutResource, nullptr));
    }
  }
}

void Resource::ReleaseAddressRanges() noexcept {
  // The count is zeroed while the span is built, so a repeated call finds no ranges. A Guard for
  // each range keeps one failure from stopping the rest.
  for (const RlmRangeRelease& range :
       std::span(m_tiledRanges).first(std::exchange(m_tiledRangeCount, 0))) {
    Guard([&] { m_device.LayoutCallbacks->ReleaseRange(nullptr, range); });
  }
  RemoveCompressionEntries(Main);
  RemoveCompressionEntries(Stencil);
  if (m_privateRange.BaseAddress != 0) {
    m_device.Callbacks.Kernel(KernelCallback::FreeGpuVirtualAddress, &m_privateRange);
    m_privateRange = {};
  }
}

void Resource::RemoveCompressionEntries(const SurfaceRecord& surface) const noexcept {
  if (!surface.LayoutResource || surface.GpuVa == 0) return;
  Guard([&] {
    if (RlmPageTableManager* const pageTables = CompressionTableOf(surface)) {
      pageTables->UpdateCompression(
          {.Layout = surface.LayoutResource, .Address = surface.GpuVa, .Immediate = true});
    }
  });
}

// Leaving the guarded block early, by return or exception, skips only the address and allocation
// steps. The layout is destroyed and the record cleared in either case.
void Resource::ReleaseSurface(SurfaceRecord& surface) noexcept {
  RlmLayout* const layout = surface.LayoutResource;
  if (!layout) return;
  Guard([&] {
    if (!layout->Has(UsageFlags::Reserved)) return;
    m_device.Layout().ReleaseAddresses(m_device.TileClient(), m_device.PagingQueue.Handle, &surface,
                                       *layout);
    // Backing belongs to the resource, not to one surface, so the first reserved surface to get
    // here evicts and drops it. Eviction comes before the reset because it reads the handle out of
    // Backing.
    if (Backing) {
      const D3DDDICB_EVICT evict{1, &Backing->Memory.Handle, 0};
      m_device.Callbacks.Kernel(KernelCallback::Evict, &evict);
      Backing.reset();
    }
    ReleaseLayoutSubAllocations(*layout);
  });
  m_device.Layout().DestroyLayout(layout);
  surface.LayoutResource = nullptr;
  surface.Handle = 0;
}

// The loop leaves the first entry out: of three entries it deallocates the second and third. The
// first pointer is also the start of the array that holds the entries, so it is freed before the
// pointer array it is read from. The layout then forgets both, as its pointers would dangle.
void Resource::ReleaseLayoutSubAllocations(RlmLayout& layout) {
  const std::span entries(layout.SubAllocations(), layout.SubAllocationCount());
  if (entries.empty()) return;
  for (RlmSubAllocation* const entry : entries.subspan(1)) {
    m_device.Callbacks.Deallocate(std::exchange(entry->Handle, 0), Identity.RuntimeResource);
    m_device.Layout().DestroyLayout(entry->Layout);
  }
  delete[] entries.front();
  delete[] entries.data();
  layout.ForgetSubAllocations();
}

}  // namespace TORVA
