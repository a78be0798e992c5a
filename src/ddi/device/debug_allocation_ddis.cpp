// GetDebugAllocationInfo: the GPU memory behind each kind of driver object.

#include "commandlist/command_pool.h"
#include "commandlist/stream_pools.h"
#include "ddi/device/resource_ddis.h"
#include "ddi/frames.h"
#include "descriptor/descriptor_heap.h"
#include "draw/indirect/command_signature.h"
#include "pipeline/pipeline_state.h"
#include "queue/command_queue.h"
#include "resource/debug_allocations.h"
#include "resource/heap.h"
#include "resource/query_heap.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

// Turns the runtime's handle area into a typed driver object. A null area and a null object
// pointer are both stopped here, but the static_cast checks no type, so the caller must name the
// class that belongs to the kind it was given.
template <class Object>
const Object& ObjectOf(const DdiHandleArea* area) {
  const DdiHandleArea& handle = Required(area);
  Require(handle.Object);
  return *static_cast<const Object*>(handle.Object);
}

// For the visits of a register of buffers, which gives each buffer's absolute address.
auto AddTo(DebugAllocationList& list) {
  return [&list](const AllocationInfo& record, GpuAddress start) { list.Add(record, start); };
}

// A chunk cut from a pool records its address relative to the pool's base, and one without a pool
// records it absolutely. With a base of 0x10000 and a recorded 0x400 the list gets 0x10400;
// without a pool it gets 0x400.
void AddChunk(DebugAllocationList& list, const MemoryChunk& chunk) {
  list.Add(chunk.Record, (chunk.Pool ? chunk.Pool->Base() : 0) + chunk.Record.GpuVa);
}

// The pools of a command pool that keep a register of their buffers, but for host memory.
void ListCommandPool(DebugAllocationList& list, const CommandPool& pool) {
  const StreamPools& pools = *pool.Pools();
  for (size_t i = 0; i < StreamPools::Count; ++i) {
    const GpuMemoryPool& memory = pools[StreamPool(i)];
    if (!memory.Policy().Tracking || StreamPool(i) == StreamPool::SpareHostMemory) continue;
    memory.VisitTracked(AddTo(list));
  }
}

// Only the slots named in this list are reported, so a further buffer slot of a pipeline has to be
// added here to show up.
void ListPipeline(DebugAllocationList& list, const PipelineState& pipeline) {
  const PipelineBuffers& buffers = pipeline.Buffers;
  for (const KernelBufferSlot* slot :
       {&buffers.Kernels, &buffers.Data, &buffers.GpuOnlyData, &buffers.SecondGpuOnlyData}) {
    AddChunk(list, slot->Buffer());
  }
}

// A resource lies in the allocation of its heap, which a committed one has to itself, where the
// heap has one.
void ListResource(DebugAllocationList& list, const Resource& resource) {
  // A copy, because the handle or the flag is changed below for the report alone and the
  // resource's own record must stay as it is.
  AllocationInfo own = resource.Main;
  const Heap* const heap = resource.OwningHeap;
  // The resource is reported under its heap's handle, with its distance from the heap's start as
  // the offset. A heap at 0x100000 with a resource at 0x140000 gives the offset 0x40000.
  if (heap && heap->Memory.Handle != 0) {
    own.Handle = heap->Memory.Handle;
    list.Add(own, own.GpuVa, own.Handle, own.GpuVa - heap->Memory.GpuVa);
  } else {
    // Without a heap handle the resource keeps its own, and only the heap's LibraryAllocation bits
    // are merged in. A resource with no heap at all merges 0, which changes nothing.
    own.LibraryAllocation |= heap ? heap->Memory.LibraryAllocation : 0;
    list.Add(own, own.GpuVa);
  }
}

// Answers whether the driver answers for the kind.
bool ListAllocations(DebugAllocationList& list, const DdiHandleArea* object, DebugObjectKind kind) {
  using enum HandleType;
  // The using enum above brings in enumerators that share their names with driver classes and hide
  // them in this function. That is why the classes are written with TORVA:: in the cases.
  switch (kind) {
    case CommandQueue:
      ObjectOf<TORVA::CommandQueue>(object).VisitAllocations(AddTo(list));
      return true;
    case CommandAllocator:
      ListCommandPool(list, ObjectOf<TORVA::CommandAllocator>(object).Pool);
      return true;
    case CommandPool: ListCommandPool(list, ObjectOf<TORVA::CommandPool>(object)); return true;
    case PipelineState: ListPipeline(list, ObjectOf<TORVA::PipelineState>(object)); return true;
    case CommandList:
    // These kinds add nothing to the list but still count as answered, so the caller finishes an
    // empty list. Only the handle area is checked for null, not the object pointer in it.
    case Fence: Required(object); return true;
    case DescriptorHeap: {
      const auto& heap = ObjectOf<TORVA::DescriptorHeap>(object);
      list.Add(heap.Store(), heap.Store().GpuVa);
      return true;
    }
    case Heap: {
      const AllocationInfo& memory = ObjectOf<TORVA::Heap>(object).Memory;
      list.Add(memory, memory.GpuVa);
      return true;
    }
    case QueryHeap: {
      const AllocationInfo& memory = ObjectOf<TORVA::QueryHeap>(object).Memory();
      list.Add(memory, memory.GpuVa);
      return true;
    }
    case CommandSignature:
      // Each block carries its own start address, so no pool base is added as in AddChunk.
      for (const auto& block : ObjectOf<TORVA::CommandSignature>(object).Allocations()) {
        list.Add(block.Record, block.Start);
      }
      return true;
    case Resource: ListResource(list, ObjectOf<TORVA::Resource>(object)); return true;
    default: return false;  // the video sibling's, or no object of the driver's
  }
}

}  // namespace

void DdiDeviceResource::GetDebugAllocationInfo(D3D12DDI_HDEVICE hDevice,
                                               const DdiHandleArea* object, DebugObjectKind kind,
                                               uint32_t* rangeCount, DebugAddressRange* ranges,
                                               uint32_t* allocationCount,
                                               DebugAllocation* allocations) noexcept {
  const auto sibling = Sibling(DeviceDdi::GetDebugAllocationInfo, object, kind, rangeCount, ranges,
                               allocationCount, allocations);
  VoidFrame(hDevice, sibling, [&](Device&) {
    // Both counts are read on the next line, so they must be present. The two arrays are passed on
    // without a check here.
    Require(rangeCount && allocationCount);
    DebugAllocationList list(*rangeCount, ranges, *allocationCount, allocations);
    // Finish runs only for a kind that ListAllocations answers for. An unknown kind leaves the
    // list empty and unfinished.
    if (ListAllocations(list, object, kind)) list.Finish();
  });
}

}  // namespace TORVA
