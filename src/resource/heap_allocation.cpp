// How a heap below the large size gets its memory from the runtime, and gives it back.

#include <optional>

#include "adapter/adapter.h"
#include "device/device.h"
#include "device/pending_extension.h"
#include "platform/extension_record.h"
#include "resource/heap.h"
#include "resource/paging.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

constexpr InfoFlags MemoryPlacement = InfoFlags::LocalMemoryOnly | InfoFlags::SystemMemoryOnly;

RlmLayout* CreateHeapLayout(Device& device, uint64_t size, InfoFlags flags,
                            std::optional<uint32_t> protectionTag) {
  RlmCreateRecord record = RlmBufferRecord(
      size, {UsageFlags::NoTilingRestrictions | UsageFlags::Heap, flags | InfoFlags::Linear});
  record.BaseAlignment = 64 * KiB;
  record.ProtectionTag = protectionTag.value_or(0);
  RlmLayout* const layout = device.Layout().CreateLayout(record);
  Require(layout, E_OUTOFMEMORY);
  return layout;
}

// Where the heap's memory may lie, on an adapter that has local memory.
InfoFlags ChoosePlacement(const Adapter& adapter, const HeapArgs& args, ResourceDimension dimension,
                          bool tagged) {
  InfoFlags flags = InfoFlags::SystemMemoryOnly;
  if (dimension == ResourceDimension::Buffer) {
    flags = HasAny(args.Flags, HeapFlags::LocalBuffers)
                ? InfoFlags::LocalMemoryOnly
                : FlagsIf(adapter.Info.HasCpuVisibleLocalMemory(), InfoFlags::PreferLocalMemory);
  }

  const AilFeatureSet& features = adapter.AilFeatures;
  const bool gpuOnly = args.CpuPage == CpuPageProperty::NotAvailable;
  if ((dimension == ResourceDimension::Unknown && gpuOnly &&
       features.AilAllocationFlagsOverride.IsEnabled()) ||
      (args.CpuPage == CpuPageProperty::WriteCombine &&
       features.AilEnableUploadHeapLocalMemory.IsEnabled())) {
    return flags & ~MemoryPlacement;
  }
  return tagged ? (flags & ~MemoryPlacement) | FlagsIf(gpuOnly, InfoFlags::LocalMemoryOnly) : flags;
}

InfoFlags HeapInfoFlags(const Adapter& adapter, const HeapArgs& args, const Resource* resource) {
  InfoFlags flags = FlagsIf(args.CpuPage == CpuPageProperty::WriteBack, InfoFlags::Cacheable);
  if (args.CpuPage == CpuPageProperty::NotAvailable || HasAny(args.Flags, HeapFlags::Presentable)) {
    flags = InfoFlags::NotCpuVisible;
  }
  if (adapter.Info.Features.LocalMemory) {
    flags |= ChoosePlacement(adapter, args,
                             resource ? resource->Desc.Dimension : ResourceDimension::Unknown,
                             resource && resource->ProtectionTag);
  }
  return flags;
}

InfoFlags OpenedHeapInfoFlags(const Adapter& adapter, const Resource& resource) {
  if (!adapter.Info.Features.LocalMemory) return InfoFlags::NotCpuVisible;
  if (resource.ProtectionTag) return InfoFlags::NotCpuVisible | InfoFlags::LocalMemoryOnly;
  return InfoFlags::NotCpuVisible |
         FlagsIf(!adapter.AilFeatures.AilAllocationFlagsOverride.IsEnabled(),
                 InfoFlags::SystemMemoryOnly);
}

uint64_t BytesNeededBy(const Resource& resource) {
  const RlmLayout& main = *resource.Main.LayoutResource;
  if (resource.Desc.IsBuffer()) return main.Width();
  if (resource.Desc.Layout != TextureLayout::StandardSwizzle) return main.Size();
  uint64_t size = main.StandardSwizzleSize();
  for (const SurfaceRecord& plane : std::span(resource.Planes).first(resource.ExtraPlaneCount)) {
    size += plane.LayoutResource->StandardSwizzleSize();
  }
  return size;
}

// The address at which an extension record wants the next heap, or 0.
GpuAddress TakeRequestedAddress() {
  using enum ExtensionFunction;
  const auto record = PendingExtension::Take(ResourcePlacement2, AllocationAddress);
  if (!record) return 0;
  const uint32_t field = record->Function() == AllocationAddress ? AllocationAddressRecord::Address
                                                                 : ResourcePlacementRecord::Address;
  return record->Read<GpuAddress>(field) & ExtensionAddressMask;
}

}  // namespace

MemoryKind MemoryKindOf(const HeapArgs& args) {
  const bool local = args.Pool != MemoryPool::System;
  switch (args.CpuPage) {
    case CpuPageProperty::NotAvailable: return MemoryKind::GpuOnly;
    case CpuPageProperty::WriteCombine:
      return local ? MemoryKind::CpuVisibleLocal : MemoryKind::WriteCombined;
    case CpuPageProperty::WriteBack:
      return local ? MemoryKind::CpuVisibleLocal : MemoryKind::WriteBack;
  }
  return MemoryKind::Unknown;
}

void HeapAllocation::Allocate(const HeapArgs& args, Resource* resource, bool committed) {
  Memory.LayoutResource = CreateHeapLayout(m_device, args.ByteSize,
                                           HeapInfoFlags(m_device.GetAdapter(), args, resource),
                                           resource ? resource->ProtectionTag : std::nullopt);
  if (resource) {
    AllocateFor(*resource, committed);
  } else {
    AllocateThroughRuntime(*Memory.LayoutResource);
  }
  AssignAddress(args.ByteSize, m_device.IsHostBacked() ? 0 : TakeRequestedAddress());
}

// The kernel-mode driver must learn how the contents are tiled, so it is shown the resource's
// layout object. Unless that covers all there is, it takes the heap's size for as long as the call
// lasts.
void HeapAllocation::AllocateFor(Resource& resource, bool committed) {
  RlmLayout& heap = *Memory.LayoutResource;
  RlmLayout& contents = *resource.Main.LayoutResource;
  Require(BytesNeededBy(resource) <= heap.Width());

  const bool bind = !committed || !resource.Has(AuxMask::Unified) ||
                    resource.Desc.IsDepthStencil() || resource.HasStencil;
  const uint64_t ownSize = contents.MainSurfaceSize();
  const uint32_t ownAlignment = contents.Alignment();
  if (bind) {
    contents.SetSize(heap.Size());
    contents.SetAlignment(heap.Alignment());
    contents.BoundAllocation() = heap.BoundAllocation();
  }

  if (m_device.Info().Features.LocalMemory && contents.Has(InfoFlags::ShaderWritable)) {
    heap.SetInfoFlags(InfoFlags::SystemMemoryOnly, InfoFlags::SystemMemoryOnly);
  }
  contents.SetInfoFlags(InfoFlags::Cacheable | InfoFlags::NotCpuVisible | MemoryPlacement,
                        heap.Flags().Info);

  const bool wasCompressed = contents.Has(InfoFlags::RenderCompressed);
  AllocateThroughRuntime(contents);
  if (wasCompressed && !contents.Has(InfoFlags::Compressed)) resource.DropCompression();

  if (bind) {
    contents.SetSize(ownSize);
    contents.SetAlignment(ownAlignment);
    heap.BoundAllocation() = contents.BoundAllocation();
  }
}

void HeapAllocation::AllocateThroughRuntime(RlmLayout& contents) {
  const auto allocate = [&](uint32_t priority, bool overridePriority) {
    return m_device.Callbacks.AllocateGpuMemory(contents, Memory.Handle, RuntimeResource, priority,
                                                overridePriority);
  };
  const bool uploadInLocalMemory =
      Kind == MemoryKind::WriteCombined &&
      m_device.GetAdapter().AilFeatures.AilEnableUploadHeapLocalMemory.IsEnabled();
  HRESULT result = uploadInLocalMemory ? allocate(D3DDDI_ALLOCATIONPRIORITY_LOW, true)
                                       : allocate(D3DDDI_ALLOCATIONPRIORITY_NORMAL, false);
  if (result == E_INVALIDARG) {
    for (RlmLayout* const layout : {Memory.LayoutResource, &contents}) {
      layout->SetInfoFlags(InfoFlags::SystemMemoryOnly, InfoFlags::SystemMemoryOnly);
    }
    result = allocate(D3DDDI_ALLOCATIONPRIORITY_NORMAL, false);
  }
  RequireOk(result);
}

void HeapAllocation::AllocateOpened(const Resource& resource) {
  const RlmLayout& contents = *resource.Main.LayoutResource;
  Memory.LayoutResource = CreateHeapLayout(m_device, contents.Size(),
                                           OpenedHeapInfoFlags(m_device.GetAdapter(), resource),
                                           resource.ProtectionTag);
  Memory.LayoutResource->SetInfoFlags(MemoryPlacement | InfoFlags::SharedAddressSpace,
                                      contents.Flags().Info);
  Memory.Handle = resource.Main.Handle;
  AssignAddress(Memory.LayoutResource->Width(), 0);
}

void HeapAllocation::AssignAddress(uint64_t size, GpuAddress requested) {
  RlmLayout& layout = *Memory.LayoutResource;
  if (m_device.IsHostBacked()) {
    RequireOk(m_device.Callbacks.Lock(Memory.Handle, Memory.CpuVa));
    Memory.GpuVa = reinterpret_cast<GpuAddress>(Memory.CpuVa);
  } else {
    const GpuMapping mapping =
        MapAllocation(m_device, layout, Memory.Handle,
                      {.PageCount = DivideRoundingUp(size, GpuPageSize), .Address = requested});
    Memory.GpuVa = mapping.Address;
    Memory.PagingFenceValue = mapping.PagingFenceValue;
    FinishPaging(m_device, mapping.Result, mapping.PagingFenceValue);
  }
  layout.SetAddress(Memory.GpuVa);
  Memory.Size = layout.Size();
}

void HeapAllocation::Release() noexcept {
  if (!Memory.LibraryAllocation) {
    Deallocate();
  } else if (Memory.LayoutResource) {
    m_device.Layout().ReleaseLayout(Memory.LayoutResource, /*withAllocation=*/true);
  } else {
    m_device.Layout().ReleaseAllocation(Memory.LibraryAllocation);
  }
}

void HeapAllocation::Deallocate() noexcept {
  if (Memory.Handle != 0) m_device.Callbacks.Deallocate(Memory.Handle, RuntimeResource);
  if (Memory.LayoutResource) m_device.Layout().DestroyLayout(Memory.LayoutResource);
}

}  // namespace TORVA
