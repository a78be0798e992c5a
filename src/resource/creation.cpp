#include "resource/creation.h"

#include <algorithm>
#include <bit>

#include "adapter/adapter.h"
#include "device/device.h"
#include "device/image_filter.h"
#include "hw/raster_commands.h"
#include "resource/allocation_query.h"
#include "resource/heap.h"

namespace TORVA {
namespace {

void MakeSingleSampled(ResourceDescription& description) {
  description.SampleCount = 1;
  description.SampleQuality = 0;
}

// A filter either takes the place of multisampling or yields to it, for good.
void AdaptToImageFilters(SubObjects& filters, ResourceDescription& description, bool presentable) {
  if (description.IsMultisampled()) {
    if (filters.AEnabled && filters.AReplacesMultisampling) {
      MakeSingleSampled(description);
    } else {
      filters.AEnabled = false;
    }
    filters.BEnabled = false;
  }
  if (presentable && (filters.AEnabled || filters.BEnabled)) {
    description.Flags |= ResourceFlags::ShaderReadable | ResourceFlags::ShaderWritable;
  }
}

void OverrideSampleCount(ResourceDescription& description, uint32_t count) {
  if (count == 1) {
    MakeSingleSampled(description);
  } else if (description.IsMultisampled() && std::has_single_bit(count) &&
             count <= hw::MaxSampleCount) {
    description.SampleCount = count;
  }
}

// Where the main surface ends, or the last auxiliary surface behind it.
uint64_t ExtentOf(const Resource& resource) {
  uint64_t end = resource.Main.Size;
  for (const SurfaceRecord* surface :
       {&resource.Aux.HiZ, &resource.Stencil, &resource.Aux.CompressionControl,
        &resource.Aux.MultisampleControl, &resource.ClearColor}) {
    end = std::max(end, surface->Offset + surface->Size);
  }
  return end;
}

// One call's resource, from its arguments to its objects.
class ResourceCreation {
 public:
  ResourceCreation(Device& device, const CreationRequest& request)
      : m_device(device),
        m_request(request),
        m_asked(*request.Description),
        m_heapArgs(request.HeapDescription),
        m_placement(m_asked.hPlacement ? &Required(m_asked.hPlacement) : nullptr),
        m_description(m_asked) {}

  void Run() {
    DecideLayout();
    const bool large = m_heapArgs ? m_heapArgs->ByteSize >= LargeHeapSize : InLargeHeap();
    if (large && !m_request.OnExtensionHeap) {
      CreateLargeHeapResource();
    } else {
      CreateStandard();
    }
  }

 private:
  bool InLargeHeap() const { return m_placement && m_placement->IsLibraryOwned(); }

  void DecideLayout() {
    if (m_heapArgs) {
      m_options.Presentable = HasAny(m_heapArgs->Flags, HeapFlags::Presentable);
      m_options.CpuVisible = m_heapArgs->CpuPage != CpuPageProperty::NotAvailable;
    } else if (m_placement) {
      m_options.CpuVisible = m_placement->CpuVisible;
    } else {
      m_options.Reserved = true;
    }

    const ExtensionRequest extension =
        ApplyExtensionRequest(m_description, m_device, ExtensionUse::Creation);
    m_options.ExtensionLayout = extension.ExtensionLayout;
    m_options.CompressionForbidden = extension.CompressionForbidden;
    m_requestedFormat = m_description.Format;
    m_options.SamplerFeedback = ReplaceSamplerFeedbackFormat(m_description);
    RequireKnownFormat(m_description);

    AdaptToImageFilters(m_device.SubObjects, m_description, m_options.Presentable);
    OverrideSampleCount(m_description, m_device.GetAdapter().Settings.PipelineStateSetting);
  }

  void CreateLargeHeapResource() const {
    Heap* const heap =
        m_heapArgs ? &CreateObject<Heap>(m_request.hHeap, m_device, *m_heapArgs) : nullptr;
    MeasureAllocation(CreateObject<Resource>(m_request.hResource, m_device, m_request.Identity,
                                             m_description, heap, m_heapArgs,
                                             m_request.OptimizedClearValue));
  }

  void CreateStandard() const {
    Resource& resource =
        CreateObject<Resource>(m_request.hResource, m_device, m_request.Identity, m_description,
                               m_options, m_request.OptimizedClearValue);
    resource.InSystemPool =
        m_heapArgs
            ? m_heapArgs->Pool == MemoryPool::System
            : m_placement && m_placement->Main.LayoutResource->Has(InfoFlags::SystemMemoryOnly);
    if (m_options.SamplerFeedback && m_asked.Version != ResourceArgsVersion::Ddi12_2) {
      resource.Feedback = {m_requestedFormat, m_asked.FeedbackRegion, Low32(m_asked.Width),
                           m_asked.Height};
    }

    MeasureAllocation(resource);
    const bool committed = m_heapArgs && !m_placement;
    const bool understated =
        AdjustAllocationInfo(m_device, m_asked, committed, resource.Allocation) != 0;
    if (!m_heapArgs) return;

    CreateObject<Heap>(
        m_request.hHeap, m_device, m_request.Identity.RuntimeResource,
        HeapArgsFor(resource, understated), &resource,
        m_request.OnExtensionHeap ? Heap::Backing::ExtensionBuffer : Heap::Backing::GpuMemory);
    if (m_options.Presentable) AttachHelperData(resource);
  }

  // The runtime must get the same answer for the resource as it got for its description.
  void MeasureAllocation(Resource& resource) const {
    QueryAllocationInfo(m_device, m_asked, {.AlignmentCap = m_heapArgs ? m_heapArgs->Alignment : 0},
                        resource.Allocation);
  }

  // The runtime sized the heap for the description that it asked about, not the one laid out.
  HeapArgs HeapArgsFor(const Resource& resource, bool sizeWasUnderstated) const {
    const RlmLayout& layout = *resource.Main.LayoutResource;
    HeapArgs args = *m_heapArgs;
    if (sizeWasUnderstated) args.ByteSize += args.Alignment;
    args.ByteSize = std::max(args.ByteSize, ExtentOf(resource));
    args.Alignment = std::max<uint64_t>(args.Alignment, layout.Alignment());
    return args;
  }

  // The filters' records follow the handle area, in the room that the size query asked for.
  void AttachHelperData(Resource& resource) const {
    ResourceArgs args = m_asked;
    args.SampleQuality = 0;
    args.InitialState = {};

    auto* record = reinterpret_cast<std::byte*>(m_request.hResource.Area + 1);
    const auto attach = [&](ImageFilter* filter, void*& data) {
      if (!filter) return;
      if (filter->OnResourceCreated(m_request.hResource, args, record)) data = record;
      record += AlignUp(filter->GetResourcePrivateSize(), ObjectAlignment);
    };
    const auto [adaptive, simple] = m_device.SubObjects.FiltersFor(args.SampleCount);
    attach(adaptive, resource.AdaptiveFilterData);
    attach(simple, resource.SimpleFilterData);
  }

  Device& m_device;
  const CreationRequest& m_request;
  const ResourceDescription& m_asked;
  const HeapArgs* const m_heapArgs;
  const Resource* const m_placement;
  ResourceDescription m_description;
  LayoutOptions m_options;
  Format m_requestedFormat{};
};

template <class T>
void ClearHandle(DdiHandle<T> handle) {
  if (handle) *handle.Area = {};
}

}  // namespace

bool NormalizeResourceArgs(ResourceArgs& args, bool withHeap) {
  if (withHeap || args.hPlacement) return TakeExtensionHeapMarker(args);
  if (args.Layout == TextureLayout::StandardSwizzle) args.Layout = TextureLayout::UndefinedSwizzle;
  return false;
}

void CreateHeapAndResource(Device& device, const CreationRequest& request) {
  // A handle that the call has no object for may have no memory behind it.
  if (request.HeapDescription) ClearHandle(request.hHeap);
  if (request.Description) ClearHandle(request.hResource);
  ScopeExit undo([&] { UndoCreation(request); });

  if (request.Description) {
    ResourceCreation(device, request).Run();
  } else if (request.HeapDescription) {
    CreateObject<Heap>(request.hHeap, device, request.Identity.RuntimeResource,
                       *request.HeapDescription, nullptr, Heap::Backing::GpuMemory);
  }
  undo.Dismiss();
}

void UndoCreation(const CreationRequest& request) noexcept {
  if (request.Description && request.hResource) DestroyObject(request.hResource);
  if (request.HeapDescription && request.hHeap) DestroyObject(request.hHeap);
}

void OpenHeapAndResource(Device& device, const OpenHeapArgs& args, const ResourceIdentity& identity,
                         D3D12DDI_HHEAP hHeap, D3D10DDI_HRESOURCE hResource) {
  ClearHandle(hHeap);
  Resource& resource = CreateObject<Resource>(hResource, device, identity, args);
  CreateObject<Heap>(hHeap, device, identity.RuntimeResource, resource);
}

void DestroyHeapAndResource(Device& device, D3D12DDI_HHEAP hHeap, D3D10DDI_HRESOURCE hResource) {
  if (hResource) DestroyObject(hResource);
  if (const Heap* const heap = hHeap.ObjectOrNull()) {
    if (device.TracksMappedHeaps() && heap->Memory.GpuVa != 0) {
      device.MappedHeaps.Remove(heap->Memory.GpuVa);
    }
    DestroyObject(hHeap);
  }
}

}  // namespace TORVA
