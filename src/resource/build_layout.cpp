// Gives a resource the layout objects of its plan, and a reserved resource its addresses.

#include "device/device.h"
#include "device/pending_extension.h"
#include "platform/extension_record.h"
#include "resource/planned_layouts.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

// The role is the index, so this list must keep the order of SurfaceRole.
SurfaceRecord& SurfaceOf(Resource& resource, SurfaceRole role) {
  const PerSurface<SurfaceRecord*> surfaces{
      {&resource.Main, &resource.Planes[0], &resource.Planes[1], &resource.Aux.HiZ,
       &resource.Stencil, &resource.Aux.MultisampleControl, &resource.Aux.CompressionControl,
       &resource.ClearColor}};
  return *surfaces[role];
}

// Meant for roles that live inside the main layout. Any role not named here is answered as the
// clear colour, so a new one needs its own case.
RlmSurfaceKind KindInsideMain(SurfaceRole role) {
  switch (role) {
    case SurfaceRole::HiZ: return RlmSurfaceKind::HierarchicalDepth;
    case SurfaceRole::MultisampleControl: return RlmSurfaceKind::MultisampleControl;
    case SurfaceRole::CompressionControl: return RlmSurfaceKind::CompressionControl;
    default: return RlmSurfaceKind::ClearColor;
  }
}

// Either both ranges are reserved or neither is.
void ReserveAddressRanges(Resource& resource, const PlannedLayouts& layouts, AuxMask mask) {
  Device& device = resource.GetDevice();
  LayoutContext& library = device.Layout();
  const RlmTileClient client = device.TileClient();
  const KernelHandle pagingQueue = device.PagingQueue.Handle;
  RlmLayout& main = *layouts.Own(SurfaceRole::Main);

  // A pending extension record can fix the address. The placement must be set before the
  // reservation, which acts on it.
  if (const auto record = PendingExtension::Find(ExtensionFunction::ResourcePlacement2)) {
    const auto address = record->Read<uint64_t>(ResourcePlacementRecord::Address);
    main.SetPlacement({.Fixed = 1, .Address = address & ExtensionAddressMask});
  }
  Require(library.ReserveAddresses(client, pagingQueue, main), E_OUTOFMEMORY);
  if (!HasAny(mask, AuxMask::HiZ | AuxMask::MultisampleControl)) return;

  // Should the second reservation throw, this releases the first. Dismissing it at the end keeps
  // both.
  ScopeExit undo([&] { library.ReleaseAddresses(client, pagingQueue, &resource.Main, main); });
  // HiZ takes precedence when the mask has both. Null means that the surface has no layout of its
  // own, and then there is nothing more to reserve.
  RlmLayout* const auxiliary =
      layouts.Own(HasAny(mask, AuxMask::HiZ) ? SurfaceRole::HiZ : SurfaceRole::MultisampleControl);
  Require(!auxiliary || library.ReserveAddresses(client, pagingQueue, *auxiliary), E_OUTOFMEMORY);
  undo.Dismiss();
}

}  // namespace

// Everything in this function that can be refused comes before the surfaces are filled, so a
// failed Require leaves their records alone.
void Resource::BuildLayout(const LayoutOptions& options) {
  const RlmLayoutPlan plan = PlanLayout(
      Desc, options, LayoutRules::For(m_device.GetAdapter(), Desc.Format), PlanPurpose::Creation);
  PlannedLayouts layouts(m_device.Layout(), plan);
  Require(layouts.IsComplete(), E_OUTOFMEMORY);
  const PerSurface<uint64_t> offsets = layouts.Arrange(Desc, Allocation);
  if (options.Reserved) ReserveAddressRanges(*this, layouts, plan.Mask);

  ExtraPlaneCount = plan.ExtraPlaneCount;
  Aux.Mask = plan.Mask;
  Aux.HiZCompressed = plan.HiZCompressed;
  // Main must be visited before any role inside it, because those take over Main.LayoutResource.
  for (const SurfaceRole role : AllSurfaceRoles) {
    const PlannedSurface::Home home = plan.Surfaces[role].Where;
    if (home == PlannedSurface::Home::Absent) continue;
    SurfaceRecord& surface = SurfaceOf(*this, role);
    const bool insideMain = home == PlannedSurface::Home::InsideMain;
    // Release hands the role's own layout over to the record. A surface inside main merely points
    // to the main layout, so several records can share one object and it must not be released
    // through each of them.
    const RlmLayout& layout =
        *(surface.LayoutResource = insideMain ? Main.LayoutResource : layouts.Release(role));
    surface.Offset = insideMain ? layout.AuxOffset(KindInsideMain(role)) : offsets[role];
    surface.Size = insideMain ? layout.AuxSize(KindInsideMain(role)) : layout.Size();
    if (layout.Has(UsageFlags::Reserved)) {
      // With main reserved at 0x10000000, a surface at offset 0x20000 inside it gets 0x10020000.
      // One with its own layout starts at its own reserved address, and its offset is not added.
      surface.GpuVa = layout.ReservedAddress() + (insideMain ? surface.Offset : 0);
    }
  }

  if (!options.Reserved) return;
  // Has to follow the loop, which sets Main.LayoutResource and Main.GpuVa. Null means that there
  // is no table to update.
  if (RlmPageTableManager* const pageTables = CompressionTableOf(Main)) {
    pageTables->UpdateCompression(
        {.Layout = Main.LayoutResource, .Address = Main.GpuVa, .Map = true, .Immediate = true});
  }
}

}  // namespace TORVA
