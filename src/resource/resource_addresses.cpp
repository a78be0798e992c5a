// Where each surface of a resource lies, once the resource has memory.

#include <algorithm>

#include "adapter/adapter.h"
#include "device/device.h"
#include "resource/paging.h"
#include "resource/resource.h"

namespace TORVA {

void Resource::AssignAddresses(GpuAddress base, KernelHandle allocation, uint64_t offset) {
  // A placed resource that comes with a heap of its own moves into that heap.
  ReleaseAddressRanges();

  const bool swizzled = Desc.Layout == TextureLayout::StandardSwizzle && !Desc.IsBuffer();
  if (swizzled) {
    MapTiledSurface(Main, offset, allocation, base);
    uint64_t planeOffset = offset + Main.Size;
    for (SurfaceRecord& plane : std::span(Planes).first(ExtraPlaneCount)) {
      MapTiledSurface(plane, planeOffset, allocation, base);
      planeOffset += plane.Size;
    }
  } else {
    Main.GpuVa = base + offset;
  }

  if (IsPlaced() && Has(AuxMask::Compression) && !m_device.IsHostBacked()) MapPrivateRange(offset);
  AddCompressionEntries(Main);
  // The range of a swizzled surface ends with it, so what follows is reached through the heap.
  if (Aux.Mask != AuxMask::None) AssignAuxiliaryAddresses(swizzled ? base + offset : Main.GpuVa);
}

// The heap holds the tiles in the order that applications know, and the GPU reads them in its own.
// A range of its own puts each run of tiles where the GPU expects it.
void Resource::MapTiledSurface(SurfaceRecord& surface, uint64_t offset, KernelHandle allocation,
                               GpuAddress base) {
  RlmPageTableManager* const pageTables = m_device.LayoutCallbacks;
  Require(pageTables, E_FAIL);
  const RlmLayout& layout = *surface.LayoutResource;
  const GpuAddressRange& window = m_device.Info().AddressRanges.Tiled;

  RlmTiledRange range{.PagingQueue = m_device.PagingQueue.Handle,
                      .MinimumAddress = window.Base,
                      .MaximumAddress = window.Limit,
                      .Size = Low32(layout.Size())};
  ThrowIfFailed(pageTables->ReserveRange(nullptr, range));
  m_tiledRanges[m_tiledRangeCount++] = {range.Address, range.Size};
  surface.GpuVa = range.Address;

  RlmTiledRun run;
  for (bool more = true; more;) {
    more = layout.NextTiledRun(run);
    ThrowIfFailed(pageTables->MapRun({.PagingQueue = range.PagingQueue,
                                      .Address = range.Address + run.SurfaceOffset,
                                      .Allocation = allocation,
                                      .OffsetInPages = (run.ResourceOffset + offset) / GpuPageSize,
                                      .SizeInPages = run.Size / GpuPageSize,
                                      .Reservation = range.Reservation,
                                      .HeapAddress = base}));
  }
}

// Compression entries are kept by GPU address, so a compressed resource cannot share its addresses
// with the others that alias the same heap memory. The range covers every page that the resource
// touches, and the resource keeps its place within the first of them.
void Resource::MapPrivateRange(uint64_t offset) {
  const uint64_t size =
      Has(AuxMask::Stencil) ? Low32(Stencil.Offset) + Low32(Stencil.Size) : Low32(Main.Size);
  const uint64_t lead = offset % GpuPageSize;
  const uint64_t pages = std::max<uint64_t>(DivideRoundingUp(lead + size, GpuPageSize), 1);
  const GpuMapping mapping = MapAllocation(m_device, *Main.LayoutResource, Placement->Main.Handle,
                                           {.FirstPage = offset / GpuPageSize, .PageCount = pages});
  Main.GpuVa = mapping.Address + lead;
  Main.PagingFenceValue = mapping.PagingFenceValue;
  m_privateRange = {mapping.Address, pages * GpuPageSize};
  FinishPaging(m_device, mapping.Result, mapping.PagingFenceValue);
}

void Resource::AssignAuxiliaryAddresses(GpuAddress origin) {
  // A committed resource keeps what was laid out for it even where compression is off.
  const bool backed = m_device.GetAdapter().IsCompressionEnabled() || Main.Handle != 0;
  const bool unified = Has(AuxMask::Unified);

  if (Has(AuxMask::HiZ) && backed) {
    if (Aux.HiZ.Offset == 0) {
      PlaceInsideMain(Aux.HiZ, RlmSurfaceKind::HierarchicalDepth);
    } else {
      Aux.HiZ.GpuVa = origin + Aux.HiZ.Offset;
    }
  }

  if (Has(AuxMask::Stencil)) {
    PlaceBehindMain(Stencil, origin);
    if (!Main.LayoutResource->Has(InfoFlags::SharedAddressSpace)) {
      Stencil.SecondAddress = Main.SecondAddress + Stencil.Offset;
    }
    AddCompressionEntries(Stencil);
  }

  const auto place = [&](SurfaceRecord& surface, RlmSurfaceKind kind) {
    unified ? PlaceInsideMain(surface, kind) : PlaceBehindMain(surface, origin);
  };
  const bool feedback = Has(AuxMask::SamplerFeedback);
  if (backed || feedback) {
    if (Has(AuxMask::CompressionControl)) {
      place(Aux.CompressionControl, RlmSurfaceKind::CompressionControl);
    }
    if (Has(AuxMask::MultisampleControl) && !(unified && feedback)) {
      place(Aux.MultisampleControl, RlmSurfaceKind::MultisampleControl);
    }
  }

  DropUnbackedSurfaces(backed);
  if (Has(AuxMask::ClearColor)) place(ClearColor, RlmSurfaceKind::ClearColor);
}

void Resource::DropUnbackedSurfaces(bool backed) {
  const auto drop = [this](SurfaceRecord& surface) {
    if (HasOwnLayout(surface)) ReleaseSurface(surface);
  };
  if (!backed) {
    if (Has(AuxMask::HiZ)) drop(Aux.HiZ);
    Aux.Mask &= ~AuxMask::HiZ;
    if (Has(AuxMask::ColorCompression)) {
      Aux.Mask &= ~(AuxMask::ColorCompression | AuxMask::ClearColor);
      drop(ClearColor);
    }
    if (!Has(AuxMask::SamplerFeedback)) {
      Aux.Mask &= ~(AuxMask::MultisampleControl | AuxMask::Compression);
    }
  }
  if (!Has(AuxMask::CompressionControl | AuxMask::MultisampleControl)) {
    drop(Aux.CompressionControl);
    drop(Aux.MultisampleControl);
  }
}

void Resource::PlaceInsideMain(SurfaceRecord& surface, RlmSurfaceKind kind) const {
  surface.Offset = Main.LayoutResource->AuxOffset(kind);
  surface.Size = Main.LayoutResource->AuxSize(kind);
  surface.GpuVa = Main.GpuVa + surface.Offset;
}

void Resource::PlaceBehindMain(SurfaceRecord& surface, GpuAddress origin) const {
  surface.Size = surface.LayoutResource->Size();
  surface.GpuVa = origin + surface.Offset;
}

// The page-table manager, if the surface is one that it keeps compression entries for.
RlmPageTableManager* Resource::CompressionTableOf(const SurfaceRecord& surface) const {
  const bool compressed = m_device.GetAdapter().IsCompressionEnabled() &&
                          surface.LayoutResource->Has(InfoFlags::Compressed);
  return compressed ? m_device.LayoutCallbacks : nullptr;
}

void Resource::AddCompressionEntries(const SurfaceRecord& surface) const {
  if (RlmPageTableManager* const pageTables = CompressionTableOf(surface)) {
    pageTables->UpdateCompression(
        {.Layout = surface.LayoutResource,
         .Address = surface.GpuVa,
         .Map = true,
         .Immediate = !surface.LayoutResource->Has(UsageFlags::Reserved)});
  }
}

}  // namespace TORVA
