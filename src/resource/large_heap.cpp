// Heaps of 4 GiB or more and the resources in them. The layout library owns their memory and
// chooses their layouts from a light record.

#include <array>
#include <mutex>

#include "adapter/adapter.h"
#include "device/device.h"
#include "hw/formats.h"
#include "resource/allocation_query.h"
#include "resource/heap.h"
#include "resource/light_records.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

RlmMemoryDescriptorRecord::Kind DescriptorKindOf(const HeapArgs& args, const AdapterInfo& info) {
  using enum RlmMemoryDescriptorRecord::Kind;
  const bool local = args.Pool != MemoryPool::System && info.Features.LocalMemory;
  if (args.CpuPage == CpuPageProperty::WriteCombine) {
    return local ? LocalWriteCombined : WriteCombined;
  }
  if (args.CpuPage == CpuPageProperty::WriteBack) return local ? LocalWriteBack : WriteBack;
  return GpuOnly;
}

RlmMemoryDescriptor* SharedMemoryDescriptor(Device& device, RlmMemoryDescriptorRecord::Kind kind) {
  const std::lock_guard lock(device.LargeHeapDescriptors.Mutex);
  RlmMemoryDescriptor*& shared = device.LargeHeapDescriptors.ByKind[ToUnderlying(kind)];
  if (!shared) {
    const GpuAddressRange& range = device.Info().AddressRanges.Ordinary;
    RlmMemoryDescriptor* created = nullptr;
    const RlmStatus status = device.Layout().CreateMemoryDescriptor(
        {kind, range.Base, range.Limit}, device.PagingQueue.Handle, created);
    Require(Accepted(status) && created, E_FAIL);
    shared = created;
  }
  return shared;
}

// Holds the links that refine light records for as long as the library may read them.
class CreateExtensions : Immovable {
 public:
  void Attach(RlmLightRecord& record, RlmCreateExtension::Kind kind, uint32_t protectionTag = 0) {
    record.Extensions = &(m_links[m_count++] = {kind, record.Extensions, protectionTag});
  }

  void Attach(RlmLightRecord& main, const Resource& resource) {
    using enum RlmCreateExtension::Kind;
    if (resource.ProtectionTag) Attach(main, Protection, *resource.ProtectionTag);
    if (HasAny(main.Flags, RlmLightFlags::DepthOrStencil)) {
      if (!resource.Has(AuxMask::HiZ)) Attach(main, NoHierarchicalDepth);
    } else if (!resource.Has(AuxMask::ColorCompression)) {
      Attach(main, NoColorCompression);
    }
    if (!HasAny(main.Flags, RlmLightFlags::NoAuxiliary) &&
        hw::DescribeFormat(resource.Desc.Format).IsMediaCompressible() &&
        !resource.GetDevice().Info().Workarounds.BarsVideoCompression()) {
      Attach(main, MediaCompression);
    }
    if (resource.Desc.Has(ResourceFlags::UnorderedAccess)) Attach(main, UnorderedAccess);
  }

 private:
  std::array<RlmCreateExtension, 5> m_links;
  size_t m_count = 0;
};

uint64_t AlignedSize(const RlmLayout& layout) { return AlignUp(layout.Size(), layout.Alignment()); }

}  // namespace

Heap::Heap(D3D12DDI_HHEAP handle, Device& device, const HeapArgs& args)
    : DdiObject(handle),
      HeapAllocation(device, nullptr, MemoryKindOf(args)),
      m_memoryDescriptor(SharedMemoryDescriptor(device, DescriptorKindOf(args, device.Info()))) {}

Resource::Resource(D3D10DDI_HRESOURCE handle, Device& device, const ResourceIdentity& identity,
                   const ResourceDescription& description, Heap* heap, const HeapArgs* heapArgs,
                   const ClearValue* clearValue)
    : Resource(handle, device, identity, Origin::LargeHeap) {
  OwningHeap = heap;
  m_heapOwnsMainLayout = heap != nullptr;
  InitializeLarge(description, heapArgs, clearValue);

  LightLayoutPlan records =
      BuildLightLayoutRecord(Desc, LayoutRules::For(device.GetAdapter(), Desc.Format),
                             {Presentable, CpuVisible, &Identity});
  Aux.Mask = records.Mask;
  CreateExtensions extensions;
  extensions.Attach(records.Main, *this);
  if (records.Stencil) {
    extensions.Attach(*records.Stencil, RlmCreateExtension::Kind::SeparateStencil);
    PlaceWithSeparateStencil(records.Main, *records.Stencil, heap, heapArgs);
  } else if (heap) {
    CommitWithMainSurface(records.Main, *heap);
  } else {
    PlaceMainSurface(records.Main, Placement->Main.LibraryAllocation, nullptr);
    BindMainSurface(0);
  }

  BindAuxiliarySurfaces();
  if (!HasAny(records.Main.Flags, RlmLightFlags::NoAuxiliary) &&
      !Main.LayoutResource->Has(InfoFlags::Compressed)) {
    DropCompression();
  }
  FillAllocationInfo(Desc, *Main.LayoutResource, Stencil.LayoutResource, Allocation);
  KeepLayoutAnswers();
}

void Resource::InitializeLarge(const ResourceDescription& description, const HeapArgs* heapArgs,
                               const ClearValue* clearValue) {
  Adopt(description, clearValue);
  if (heapArgs) {
    Presentable = HasAny(heapArgs->Flags, HeapFlags::Presentable);
    InSystemPool = heapArgs->Pool == MemoryPool::System;
    CpuVisible = heapArgs->CpuPage != CpuPageProperty::NotAvailable;
  }
  if (IsPlaced()) {
    InSystemPool = Placement->InSystemPool;
    CpuVisible = Placement->CpuVisible;
  }
}

void Resource::CommitWithMainSurface(const RlmLightRecord& record, Heap& heap) {
  AllocationInfo& memory = heap.Memory;
  const RlmStatus status = m_device.Layout().AllocateWithLayout(
      heap.MemoryDescriptor(), record, memory.LibraryAllocation, memory.LayoutResource);
  Require(status == RlmStatus::Done, E_FAIL);
  memory.GpuVa = memory.LayoutResource->Address();
  memory.Size = memory.LayoutResource->Size();
  if (Desc.IsBuffer()) memory.LayoutResource->SetAddress(memory.GpuVa);
  Main = {memory};
}

void Resource::PlaceMainSurface(const RlmLightRecord& record, RlmHandle allocation, Heap* heap) {
  Main.LibraryAllocation = allocation;
  Main.Offset = Desc.PlacementOffset;
  const RlmStatus status =
      m_device.Layout().PlaceLayout(record, allocation, Main.Offset, Main.LayoutResource);
  if (heap) heap->Memory.LayoutResource = Main.LayoutResource;
  Require(status == RlmStatus::Done, E_FAIL);
}

void Resource::PlaceWithSeparateStencil(const RlmLightRecord& main, const RlmLightRecord& stencil,
                                        Heap* heap, const HeapArgs* heapArgs) {
  LayoutContext& library = m_device.Layout();
  if (heap) {
    const RlmStatus status = library.Allocate(heap->MemoryDescriptor(), heapArgs->ByteSize,
                                              heapArgs->Alignment, heap->Memory.LibraryAllocation);
    Require(Accepted(status), E_FAIL);
  }
  PlaceMainSurface(main, heap ? heap->Memory.LibraryAllocation : Placement->Main.LibraryAllocation,
                   heap);

  const uint64_t mainSize = AlignedSize(*Main.LayoutResource);
  Stencil.LibraryAllocation = Main.LibraryAllocation;
  Stencil.Offset = Main.Offset + mainSize;
  const RlmStatus status = library.PlaceLayout(stencil, Stencil.LibraryAllocation, Stencil.Offset,
                                               Stencil.LayoutResource);
  Require(status == RlmStatus::Done, E_FAIL);

  BindMainSurface(mainSize + AlignedSize(*Stencil.LayoutResource));
  Aux.Mask |= AuxMask::Stencil;
  Stencil.Size = Stencil.LayoutResource->Size();
  Stencil.GpuVa = Main.GpuVa + mainSize;
}

void Resource::BindMainSurface(uint64_t sizeOverride) {
  Main.GpuVa = Main.LayoutResource->Address();
  Main.Size = sizeOverride != 0 ? sizeOverride : Main.LayoutResource->Size();
  if (Main.GpuVa != 0 && sizeOverride == 0) return;

  RlmMapRequest request{.Layout = Main.LayoutResource,
                        .PagingQueue = m_device.PagingQueue.Handle,
                        .Allocation = Main.LibraryAllocation,
                        .Offset = Main.Offset,
                        .Size = Main.Size};
  const RlmStatus status = m_device.Layout().MapAddress(request);
  Require(Accepted(status), E_FAIL);
  if (status == RlmStatus::Pending) {
    const HRESULT waited = m_device.PagingQueue.Wait(request.PagingFenceValue);
    Require(waited == S_OK || waited == E_PENDING, E_FAIL);
  }
  Main.GpuVa = request.Address;
}

void Resource::BindAuxiliarySurfaces() {
  const auto bind = [this](AuxMask bits, SurfaceRecord& surface, RlmSurfaceKind kind) {
    if (!Has(bits)) return;
    surface.LayoutResource = Main.LayoutResource;
    PlaceInsideMain(surface, kind);
  };
  bind(AuxMask::HiZ, Aux.HiZ, RlmSurfaceKind::HierarchicalDepth);
  if (Has(AuxMask::Stencil) && Stencil.LayoutResource->Has(InfoFlags::RenderCompressed)) {
    AddCompressionEntries(Stencil);
  }
  bind(AuxMask::MultisampleControl, Aux.MultisampleControl, RlmSurfaceKind::MultisampleControl);
  bind(AuxMask::CompressionControl, Aux.CompressionControl, RlmSurfaceKind::CompressionControl);
  bind(AuxMask::ClearColor, ClearColor, RlmSurfaceKind::ClearColor);
  if (Aux.Mask != AuxMask::None) AddCompressionEntries(Main);
}

}  // namespace TORVA
