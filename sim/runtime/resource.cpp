/*
 * Creates, opens and destroys heaps and resources through the entry points of the device's
 * version. A creation goes in a fixed order: ask the driver for the private sizes, reserve that
 * memory, then make the call with handles to it. The driver may write to the description it gets,
 * so the factories work on copies and the Resource keeps the changed one. Committed and opened
 * heaps are made resident before they are returned, whereas placed and reserved resources are not
 * passed to MakeResident.
 */
#include "sim/runtime/resource.h"

#include <algorithm>

#include "sim/common/ledger.h"

namespace TORVA::sim {
namespace {

// Calls `use` with the record of the device's version, and keeps the driver's changes to it.
template <class Use>
void WithVersionedArgs(const Device& device, ResourceArgs* args, const MipRegion& region, Use use) {
  // The type of the record tells `use` which entry point to choose. Null arguments therefore still
  // arrive as a null pointer of that type, and nothing is copied back.
  const auto extend = [&](auto record) {
    if (args) record = {*args, region};
    use(args ? &record : nullptr);
    if (args) *args = record.Common;
  };
  if (device.Version() >= DdiVersion::Of(Interface12_80, 8)) {
    extend(ResourceArgs_Ddi12_80{});
  } else if (device.Version().Interface >= Interface12_70) {
    extend(ResourceArgs_Ddi12_70{});
  } else {
    // The plain record has no place for the region, which is dropped here.
    use(args);
  }
}

}  // namespace

ResourceAllocation QueryAllocation(Device& device, const ResourceArgs& args,
                                   const MipRegion& feedbackRegion) {
  // The driver gets a pointer it may write through, and the caller's description must stay as it
  // is.
  ResourceArgs copy = args;
  if (device.Version().Interface < Interface12_20) {
    ResourceAllocation_Ddi12_2 older{};
    device.Check(DeviceDdi::CheckResourceAllocationInfo_Ddi12_2, &copy, {}, 0, 0, &older);
    return {.ResourceDataSize = older.ResourceDataSize,
            .AdditionalDataSize = older.AdditionalDataSize,
            .ResourceDataAlignment = Low32(older.ResourceDataAlignment),
            .AdditionalDataAlignment = Low32(older.AdditionalDataAlignment),
            .Layout = older.Layout};
  }
  ResourceAllocation allocation;
  WithVersionedArgs(device, &copy, feedbackRegion, [&]<class Record>(Record* record) {
    device.Check(DeviceDdi::CheckResourceAllocationInfo<Record>, record, {}, 0, 0, &allocation);
  });
  return allocation;
}

Resource::Resource(Device& device, const HeapArgs* heap, ResourceArgs* args,
                   const ResourceExtras& extras)
    : m_device(&device) {
  const ClearValue* const clear = extras.Clear ? &*extras.Clear : nullptr;
  HRESULT result = S_OK;
  if (device.Version().Interface < Interface12_30) {
    // The handles must have their memory before the creation call, because the driver puts its
    // objects there. `Call` rather than `Check` follows, so that a failure can be examined before
    // it is thrown.
    ReserveHandles(device.Check(DeviceDdi::CalcPrivateHeapAndResourceSizes_Ddi12_2, heap, args));
    result = device.Call(DeviceDdi::CreateHeapAndResource_Ddi12_2, heap, HeapHandle(),
                         RuntimeName(), args, clear, Handle());
  } else {
    WithVersionedArgs(device, args, extras.FeedbackRegion, [&]<class Record>(Record* record) {
      ReserveHandles(device.Check(DeviceDdi::CalcPrivateHeapAndResourceSizes<Record>, heap, record,
                                  extras.Session));
      result = device.Call(DeviceDdi::CreateHeapAndResource<Record>, heap, HeapHandle(),
                           RuntimeName(), record, clear, extras.Session, Handle());
    });
  }
  // The destructor does not run for a constructor that throws, so an object left behind has to be
  // destroyed here.
  if (Failed(result) && (m_heap.HoldsObject() || m_resource.HoldsObject())) {
    Ledger::Violation("a failed CreateHeapAndResource left an object in a handle");
    Reset();
  }
  ThrowIfFailed(result);
  // Taken after the call, so that Args() reports what the driver changed.
  if (args) m_args = *args;
}

Resource Resource::Committed(Device& device, const ResourceArgs& args, HeapArgs heap,
                             const ResourceExtras& extras) {
  if (heap.ByteSize == 0) {
    const ResourceAllocation needs = QueryAllocation(device, args, extras.FeedbackRegion);
    // A data size of 0 is taken as the driver's refusal.
    Require(needs.ResourceDataSize != 0, E_OUTOFMEMORY);
    // The additional data follows the resource data at its own alignment. With 100000 bytes of
    // data, then 4096 bytes aligned to 65536, the second part starts at 131072 and the heap takes
    // 135168 bytes.
    heap.ByteSize =
        AlignUp(needs.ResourceDataSize, needs.AdditionalDataAlignment) + needs.AdditionalDataSize;
  }
  ResourceArgs copy = args;
  Resource resource(device, &heap, &copy, extras);
  MakeResident(device, resource.AsPageable());
  return resource;
}

Resource Resource::Heap(Device& device, uint64_t size, HeapArgs heap) {
  // A nonzero size also spares Committed the question to the driver. The buffer then covers the
  // whole heap.
  heap.ByteSize = size;
  return Committed(device, BufferArgs(size), heap);
}

Resource Resource::Placed(const Resource& heap, uint64_t offset, ResourceArgs args,
                          const ResourceExtras& extras) {
  // This converts to the resource handle, not the heap handle: the heap is named by the buffer
  // that was created with it.
  args.hPlacement = heap;
  args.PlacementOffset = offset;
  return {heap.Owner(), nullptr, &args, extras};
}

Resource Resource::Reserved(Device& device, const ResourceArgs& args) {
  ResourceArgs copy = args;
  return {device, nullptr, &copy};
}

// Gives the second device an allocation of its own over the same bytes, which is why `shared` has
// to live longer. Its handle is needed by the driver but can be had only late: the sizes come
// first, then the private memory, whose address is the runtime's name for the object, and then the
// allocation made under that name.
Resource Resource::Opened(Device& device, const Resource& shared) {
  Device& owner = shared.Owner();
  Allocation original =
      owner.Memory.Find(owner.Check(DeviceDdi::CheckResourceAllocationHandle, shared));
  OpenedAllocation allocation{.pPrivateDriverData = original.PrivateData.data()};
  const OpenHeapArgs args{.pAllocation = &allocation, .InitialState = shared.Args().InitialState};

  Resource opened;
  opened.m_device = &device;
  opened.m_args = shared.Args();
  opened.ReserveHandles(device.Check(DeviceDdi::CalcPrivateOpenedHeapAndResourceSizes, &args));

  D3DDDI_ALLOCATIONINFO view{.pSystemMem = original.Memory.data(),
                             .pPrivateDriverData = original.PrivateData.data(),
                             .PrivateDriverDataSize = RlmLayoutSize};
  ThrowIfFailed(device.Memory.Allocate(view, 0, opened.RuntimeName()));
  // `args` points to this record, so the open call below sees the handle although `args` was
  // filled earlier.
  allocation.hAllocation = view.hAllocation;

  const HRESULT result =
      device.Version().Interface < Interface12_40
          ? device.Call(DeviceDdi::OpenHeapAndResource_Ddi12_2, &args, opened.HeapHandle(),
                        opened.RuntimeName(), opened.Handle())
          : device.Call(DeviceDdi::OpenHeapAndResource, &args, opened.HeapHandle(),
                        opened.RuntimeName(), nullptr, opened.Handle());
  if (Failed(result)) {
    // The allocation is still the runtime's to close unless the driver got as far as taking it.
    if (std::ranges::count(device.Memory.Handles(), view.hAllocation)) {
      device.Memory.Deallocate({.NumAllocations = 1, .HandleList = &view.hAllocation});
    }
    Throw(result);
  }
  MakeResident(device, opened.AsPageable());
  return opened;
}

Resource& Resource::operator=(Resource&& other) {
  // Must come before the members are replaced, since the old objects are destroyed through the old
  // device.
  Reset();
  m_device = other.m_device;
  m_args = other.m_args;
  m_heap = std::move(other.m_heap);
  m_resource = std::move(other.m_resource);
  return *this;
}

// One call destroys both objects, and their memory is released only afterwards. Both handles are
// null from then on, so a second Reset does nothing, and an empty Resource never uses its null
// device.
void Resource::Reset() {
  if (HeapHandle() || Handle()) {
    m_device->Call(DeviceDdi::DestroyHeapAndResource, HeapHandle(), Handle());
  }
  m_heap = {};
  m_resource = {};
}

void Resource::ReserveHandles(HeapAndResourceSizes sizes) {
  // A size of 0 leaves the handle null. Without a heap, RuntimeName falls back to the resource's
  // memory.
  if (sizes.Heap != 0) m_heap = PrivateMemory(sizes.Heap);
  if (sizes.Resource != 0) m_resource = PrivateMemory(sizes.Resource);
}

GpuAddress Resource::Address() const {
  return m_device->Check(DeviceDdi::CheckResourceVirtualAddress, Handle());
}

MutableBytes Resource::Map() const {
  void* address = nullptr;
  m_device->Check(DeviceDdi::MapHeap, HeapHandle(), &address);
  // Width is a count of bytes only for buffers, where BufferArgs puts the size. For a texture this
  // length would be wrong.
  return {static_cast<std::byte*>(address), m_args.Width};
}

void Resource::Unmap() const { m_device->Check(DeviceDdi::UnmapHeap, HeapHandle()); }

Resource UploadBuffer(Device& device, Bytes contents) {
  Resource buffer = UploadBuffer(device, contents.size());
  std::ranges::copy(contents, buffer.Map().begin());
  buffer.Unmap();
  return buffer;
}

void MakeResident(Device& device, Pageable object) {
  const uint64_t pagingQueue = device.Kernel.PagingQueue();
  // Receives the fence value that the call reports. Nothing here waits for it.
  uint64_t fenceValue = 0;
  MakeResidentArgs args{.pPagingQueue = &pagingQueue,
                        .Count = 1,
                        .pObjects = &object,
                        .pPagingFenceValue = &fenceValue};
  const HRESULT result = device.Call(DeviceDdi::MakeResident, &args);
  if (result != E_PENDING) ThrowIfFailed(result);
}

Object<QueryHeap> CreateQueryHeap(Device& device, QueryHeapType type, uint32_t count) {
  const QueryHeapArgs args{type, count};
  Object<QueryHeap> heap(
      device, device.Check(DeviceDdi::CalcPrivateQueryHeapSize, &args), DeviceDdi::DestroyQueryHeap,
      [&](D3D12DDI_HQUERYHEAP handle) { device.Check(DeviceDdi::CreateQueryHeap, &args, handle); });
  // Comes after the creation, as it needs the finished object. If it throws, `heap` destroys the
  // query heap on the way out.
  MakeResident(device, {heap.Handle().Area, HandleType::QueryHeap});
  return heap;
}

}  // namespace TORVA::sim
