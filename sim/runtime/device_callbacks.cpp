/*
 * Answers the driver's requests about memory, GPU addresses, contexts, paging queues and sync
 * objects by passing them to the device's VideoMemory, KernelObjects and Scheduler. Handlers run
 * their work through ServeCallback, ServeRelease or ServePaging, and that choice decides whether a
 * call that is made to fail still does its work and whether it gets a paging fence. The two
 * install functions at the end put the handlers into the core-layer and kernel tables. Where a
 * handler must know which table it was reached through, it is a template on CoreLayer.
 */
#include "sim/runtime/device_callbacks.h"

#include <algorithm>

namespace TORVA::sim {
namespace {

template <bool CoreLayer>
HRESULT CheckTable(const Device& device) {
  // From interface 12.20 on, allocations must come through the core-layer table, and before that
  // through the kernel table. OnAllocate<true> on an older device compares true with false and is
  // refused.
  const bool expected = device.Version().Interface >= Interface12_20;
  return CoreLayer == expected ? S_OK : Refuse("allocation went through the wrong table");
}

template <bool CoreLayer>
HRESULT OnAllocate(RuntimeHandle name, D3DDDICB_ALLOCATE* request) {
  return ServeCallback("Allocate", name, [&](Device& device) {
    // Zero is refused as well as two or more, since exactly one allocation info is read below.
    if (request->NumAllocations != 1) return Refuse("allocations are made one at a time");
    if (Failed(CheckTable<CoreLayer>(device))) return E_INVALIDARG;
    return device.Memory.Allocate(*request->pAllocationInfo,
                                  CoreLayer ? request->pAllocationInfo2->Priority : 0,
                                  request->hResource);
  });
}

template <bool CoreLayer>
HRESULT OnDeallocate(RuntimeHandle name, const D3DDDICB_DEALLOCATE2* request) {
  return ServeRelease("Deallocate", name, [&](Device& device) {
    // The answer does not stop the release: the memory is deallocated whichever table the call
    // came through.
    CheckTable<CoreLayer>(device);
    return device.Memory.Deallocate(*request);
  });
}

HRESULT OnLock(RuntimeHandle name, D3DDDICB_LOCK2* request) {
  return ServeCallback("Lock", name, [&](Device& device) { return device.Memory.Lock(*request); });
}

HRESULT OnUnlock(RuntimeHandle name, const D3DDDICB_UNLOCK2* request) {
  return ServeRelease("Unlock", name,
                      [&](Device& device) { return device.Memory.Unlock(request->hAllocation); });
}

// The queue is checked inside the work that ServePaging runs. A request on another queue therefore
// fails before any paging is submitted, and its fence value is left as it was.
template <class Request, class Work>
HRESULT ServeOnPagingQueue(std::string_view callback, RuntimeHandle name, Request* request,
                           Work work) {
  return ServePaging(callback, name, request->PagingFenceValue, [&](Device& device) {
    if (request->hPagingQueue != device.Kernel.PagingQueue()) return Refuse("unknown paging queue");
    return work(device.Memory);
  });
}

HRESULT OnMap(RuntimeHandle name, D3DDDI_MAPGPUVIRTUALADDRESS* request) {
  return ServeOnPagingQueue("MapGpuVirtualAddress", name, request,
                            [&](VideoMemory& memory) { return memory.Map(*request); });
}

HRESULT OnReserve(RuntimeHandle name, D3DDDI_RESERVEGPUVIRTUALADDRESS* request) {
  return ServeOnPagingQueue("ReserveGpuVirtualAddress", name, request,
                            [&](VideoMemory& memory) { return memory.Reserve(*request); });
}

HRESULT OnMakeResident(RuntimeHandle name, D3DDDI_MAKERESIDENT* request) {
  return ServeOnPagingQueue("MakeResident", name, request, [&](VideoMemory& memory) {
    return memory.MakeResident({request->AllocationList, request->NumAllocations});
  });
}

// The application's own paging queue is not the device's, and is not checked.
HRESULT OnCoreMakeResident(RuntimeHandle name, uint64_t, D3DDDI_MAKERESIDENT* request) {
  // This goes straight to ServePaging, unlike OnMakeResident, so it still gets a fence value from
  // the device's own kernel objects.
  return ServePaging("MakeResident", name, request->PagingFenceValue, [&](Device& device) {
    return device.Memory.MakeResident({request->AllocationList, request->NumAllocations});
  });
}

HRESULT OnEvict(RuntimeHandle name, const D3DDDICB_EVICT* request) {
  return ServeRelease("Evict", name, [&](Device& device) {
    return device.Memory.Evict({request->AllocationList, request->NumAllocations});
  });
}

HRESULT OnCoreEvict(RuntimeHandle name, const D3DDDICB_EVICT* request) {
  // Unlike OnEvict, this is not served as a release: when the call is made to fail, nothing is
  // evicted.
  return ServeCallback("Evict", name, [&](Device& device) {
    return device.Memory.Evict({request->AllocationList, request->NumAllocations});
  });
}

HRESULT OnOffer(RuntimeHandle name, const D3DDDICB_OFFERALLOCATIONS* request) {
  return ServeCallback("Offer", name, [&](Device& device) {
    return device.Memory.Offer({request->HandleList, request->NumAllocations});
  });
}

HRESULT OnReclaim(RuntimeHandle name, uint64_t, D3DDDICB_RECLAIMALLOCATIONS* request) {
  // The unnamed argument is ignored, as in OnCoreMakeResident. The fence value is written only if
  // the reclaim itself succeeds.
  return ServePaging("Reclaim", name, request->PagingFenceValue, [&](Device& device) {
    return device.Memory.Reclaim({request->HandleList, request->NumAllocations},
                                 request->pDiscarded);
  });
}

// All of the stand-in's memory is alike, so there is nothing to move.
HRESULT OnUpdateProperty(RuntimeHandle name, D3DDDI_UPDATEALLOCPROPERTY* request) {
  return ServeOnPagingQueue("UpdateAllocationProperty", name, request, [&](VideoMemory& memory) {
    // Both conditions must hold: the handle is one that the memory knows, and at least one segment
    // is allowed. A known allocation with an empty segment set is refused.
    const bool known = std::ranges::count(memory.Handles(), request->hAllocation);
    return known && request->SupportedSegmentSet != 0 ? S_OK
                                                      : Refuse("an allocation has nowhere to go");
  });
}

HRESULT OnFreeAddresses(RuntimeHandle name, const D3DDDICB_FREEGPUVIRTUALADDRESS* request) {
  return ServeRelease("FreeGpuVirtualAddress", name, [&](Device& device) {
    return device.Memory.Free(request->BaseAddress, request->Size);
  });
}

HRESULT OnUpdateAddresses(RuntimeHandle name, void* record) {
  return ServeCallback("UpdateGpuVirtualAddress", name, [&](Device& device) {
    const auto& update = *static_cast<const VirtualAddressUpdate*>(record);
    // A null pointer means that the kernel objects have no such fence. The update then runs
    // without a starting condition and signals nothing.
    const uint64_t* const fence = device.Kernel.FenceValue(update.Fence);
    // The work is done during this call and cannot wait, so the fence must already have got there.
    // For a FenceValue of 7, a fence at 6 is refused and one at 7 or 8 goes on.
    if (fence && *fence < update.FenceValue) return Refuse("an address update would never start");
    // Operations are applied in order, and the first that does not answer S_OK ends the call. This
    // loop does not undo the earlier ones, and the fence is not signalled.
    for (const auto& operation : std::span(update.Operations, update.OperationCount)) {
      if (const HRESULT result = device.Memory.Update(operation); result != S_OK) return result;
    }
    // Completion is the value after the one waited for: an update that starts at 7 signals 8, even
    // if it has no operations.
    return fence ? device.Kernel.Signal(update.Fence, update.FenceValue + 1) : S_OK;
  });
}

template <bool CoreLayer>
HRESULT OnCreateContext(RuntimeHandle name, D3DDDICB_CREATECONTEXTVIRTUAL* request) {
  return ServeCallback("CreateContextVirtual", name, [&](Device& device) {
    const HRESULT result = device.Kernel.CreateContext(*request, CoreLayer);
    // The scheduler learns of a context only once the kernel objects have accepted it, from the
    // same request.
    if (result == S_OK) device.Gpu.AddContext(*request);
    return result;
  });
}

HRESULT OnDestroyContext(RuntimeHandle name, const D3DDDICB_DESTROYCONTEXT* request) {
  return ServeRelease("DestroyContext", name, [&](Device& device) {
    // The reverse order of creation: the scheduler lets go of the context before it is destroyed.
    device.Gpu.RemoveContext(request->hContext);
    return device.Kernel.DestroyContext(request->hContext);
  });
}

HRESULT OnCreatePagingQueue(RuntimeHandle name, D3DDDI_CREATEPAGINGQUEUE* request) {
  return ServeCallback("CreatePagingQueue", name,
                       [&](Device& device) { return device.Kernel.CreatePagingQueue(*request); });
}

HRESULT OnDestroyPagingQueue(RuntimeHandle name, const D3DDDI_DESTROYPAGINGQUEUE* request) {
  return ServeRelease("DestroyPagingQueue", name, [&](Device& device) {
    return device.Kernel.DestroyPagingQueue(request->hPagingQueue);
  });
}

HRESULT OnDestroySyncObject(RuntimeHandle name,
                            const D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT* request) {
  return ServeRelease("DestroySynchronizationObject", name, [&](Device& device) {
    return device.Kernel.DestroySyncObject(request->hSyncObject);
  });
}

// A wait that is made to fail returns before the kernel objects see it, so it does not bring a
// fence that was left behind up to date.
HRESULT OnWaitFromCpu(RuntimeHandle name,
                      const D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU* request) {
  return ServeCallback("WaitFromCpu", name,
                       [&](Device& device) { return device.Kernel.WaitFromCpu(*request); });
}

}  // namespace

// Both tables are filled whatever the device's version is; CheckTable finds a wrong choice when an
// allocation is made. Locking, address and property callbacks go into the kernel table alone.
void InstallMemoryCallbacks(Device& device) {
  CoreLayerCallbacks& core = device.CoreCallbacks;
  core.Set(CoreCallback::Allocate, OnAllocate<true>);
  core.Set(CoreCallback::Deallocate, OnDeallocate<true>);
  core.Set(CoreCallback::MakeResident, OnCoreMakeResident);
  core.Set(CoreCallback::Evict, OnCoreEvict);
  core.Set(CoreCallback::Offer, OnOffer);
  core.Set(CoreCallback::Reclaim, OnReclaim);

  D3DDDI_DEVICECALLBACKS& kernel = device.KernelCallbacks;
  kernel.Set(KernelCallback::Allocate, OnAllocate<false>);
  kernel.Set(KernelCallback::Deallocate, OnDeallocate<false>);
  // This slot passes its request as a bare pointer. The cast lets it share the deallocation
  // handler, so it is also counted under "Deallocate".
  kernel.Set(KernelCallback::DeallocateResource, [](RuntimeHandle name, void* request) {
    return OnDeallocate<false>(name, static_cast<const D3DDDICB_DEALLOCATE2*>(request));
  });
  kernel.Set(KernelCallback::Lock, OnLock);
  kernel.Set(KernelCallback::Unlock, OnUnlock);
  kernel.Set(KernelCallback::MakeResident, OnMakeResident);
  kernel.Set(KernelCallback::Evict, OnEvict);
  kernel.Set(KernelCallback::MapGpuVirtualAddress, OnMap);
  kernel.Set(KernelCallback::ReserveGpuVirtualAddress, OnReserve);
  kernel.Set(KernelCallback::FreeGpuVirtualAddress, OnFreeAddresses);
  kernel.Set(KernelCallback::UpdateGpuVirtualAddress, OnUpdateAddresses);
  kernel.Set(KernelCallback::UpdateAllocationProperty, OnUpdateProperty);
}

void InstallKernelObjectCallbacks(Device& device) {
  // The two tables differ only in the flag that reaches CreateContext. Destruction needs no flag,
  // so one handler serves both.
  device.CoreCallbacks.Set(CoreCallback::CreateContextVirtual, OnCreateContext<true>);
  device.CoreCallbacks.Set(CoreCallback::DestroyContext, OnDestroyContext);

  D3DDDI_DEVICECALLBACKS& kernel = device.KernelCallbacks;
  kernel.Set(KernelCallback::CreateContextVirtual, OnCreateContext<false>);
  kernel.Set(KernelCallback::DestroyContext, OnDestroyContext);
  kernel.Set(KernelCallback::CreatePagingQueue, OnCreatePagingQueue);
  kernel.Set(KernelCallback::DestroyPagingQueue, OnDestroyPagingQueue);
  kernel.Set(KernelCallback::DestroySynchronizationObject, OnDestroySyncObject);
  kernel.Set(KernelCallback::WaitFromCpu, OnWaitFromCpu);
  // The request is not read and no work is done; the driver gets just the result that was set for
  // this call.
  kernel.Set(KernelCallback::Escape,
             [](RuntimeHandle, auto*) { return StandInCall("Escape").Result(); });
}

}  // namespace TORVA::sim
