#include "resource/heap.h"

#include "adapter/adapter.h"
#include "device/device.h"
#include "resource/extension_heap.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

// What a lock that succeeds without an address is reported as.
constexpr HRESULT ErrorNoCpuAddress = static_cast<HRESULT>(0xC02625E4);

}  // namespace

Heap::Heap(D3D12DDI_HHEAP handle, Device& device, RuntimeHandle runtimeResource,
           const HeapArgs& args, Resource* resource, Backing backing)
    : DdiObject(handle), HeapAllocation(device, runtimeResource, MemoryKindOf(args)) {
  if (backing == Backing::GpuMemory) {
    Allocate(args, resource, /*committed=*/!resource || !resource->IsPlaced());
    if (resource) Host(*resource);
    return;
  }
  Extension = std::make_shared<ExtensionHeap>();
  Extension->AllocateHostBuffer(resource->Desc.Width);
  resource->AssignAddresses(reinterpret_cast<GpuAddress>(Extension->Buffer().data()), 0, 0);
  resource->Extension = Extension;
  resource->OwningHeap = this;
}

Heap::Heap(D3D12DDI_HHEAP handle, Device& device, RuntimeHandle runtimeResource, Resource& opened)
    : DdiObject(handle), HeapAllocation(device, runtimeResource, MemoryKind::Opened) {
  AllocateOpened(opened);
  Host(opened);
}

void Heap::Host(Resource& resource) {
  resource.Main.Handle = Memory.Handle;
  resource.AssignAddresses(Memory.GpuVa, Memory.Handle, 0);
  resource.OwningHeap = this;
}

void* Heap::Map() {
  if (Extension) return Extension->Buffer().data();
  if (Memory.LibraryAllocation) {
    auto* const address =
        static_cast<std::byte*>(GetDevice().Layout().MapForCpu(Memory.LibraryAllocation));
    Require(address, E_FAIL);
    m_cpuAddress.store(address, std::memory_order_release);
    return address;
  }
  if (std::byte* const address = MappedMemory().CpuVa) return address;

  // Threads that map the heap for the first time together lock its allocation once.
  std::scoped_lock lock(m_firstMapMutex);
  std::byte* address = m_cpuAddress.load(std::memory_order_acquire);
  if (!address) {
    address = Lock();
    m_cpuAddress.store(address, std::memory_order_release);
  }
  return address;
}

AllocationInfo Heap::MappedMemory() const {
  AllocationInfo memory = Memory;
  if (!memory.CpuVa) memory.CpuVa = m_cpuAddress.load(std::memory_order_acquire);
  return memory;
}

std::byte* Heap::Lock() {
  const RuntimeCallbacks& callbacks = GetDevice().Callbacks;
  std::byte* address = nullptr;
  HRESULT result = callbacks.Lock(Memory.Handle, address);
  if (result == E_FAIL) {
    MoveToCpuVisibleSegment();
    result = callbacks.Lock(Memory.Handle, address);
  }
  RequireOk(result);
  Require(address, ErrorNoCpuAddress);
  return address;
}

// The CPU cannot reach the allocation where it lies. Later upload heaps then keep out of local
// memory from the start, whether or not this one can be moved.
void Heap::MoveToCpuVisibleSegment() {
  Device& device = GetDevice();
  const RlmLayout& layout = *Memory.LayoutResource;
  Require(!layout.Has(InfoFlags::LocalMemoryOnly | InfoFlags::NotCpuVisible |
                      InfoFlags::SystemMemoryOnly),
          E_FAIL);

  RlmSegments segments;
  HRESULT result = E_FAIL;
  if (layout.CpuAccessSegments(segments)) {
    D3DDDI_UPDATEALLOCPROPERTY update{.hPagingQueue = device.PagingQueue.Handle,
                                      .hAllocation = Memory.Handle,
                                      .SupportedSegmentSet = segments.Supported,
                                      .PreferredSegment = segments.Preferred,
                                      .Properties = AllocationProperties::SupportedSegmentSet |
                                                    AllocationProperties::PreferredSegment};
    result = device.Callbacks.Kernel(KernelCallback::UpdateAllocationProperty, &update);
    result = device.PagingQueue.Complete(result, update.PagingFenceValue);
  }
  device.GetAdapter().AilFeatures.AilEnableUploadHeapLocalMemory.Disable();
  RequireOk(result);
}

}  // namespace TORVA
