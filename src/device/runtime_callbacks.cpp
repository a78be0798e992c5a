/*
 * Turns memory, lock, wait and escape requests into the structures of the runtime's two callback
 * tables, and hands back the results unchanged. The interface revision decides once, at
 * construction, which table serves allocation and deallocation; the other requests go through the
 * kernel-thunk table. The paging queue makes its calls through a RuntimeCallbacks that it only
 * refers to, which must therefore outlive it.
 */
#include "device/runtime_callbacks.h"

#include "base/exception.h"

namespace TORVA {
namespace {

// The result points into `layout`, which must stay alive until the request is done. Stereo needs
// both conditions: a primary with two array slices gets both flags, while a two-slice texture that
// is no primary gets neither.
D3DDDI_ALLOCATIONINFO DescribeAllocation(RlmLayout& layout) {
  constexpr uint32_t StereoArraySize = 2;
  const bool primary = layout.Has(UsageFlags::Primary);
  const bool stereo = primary && layout.ArraySize() == StereoArraySize;
  return {.pSystemMem = layout.SystemMemory(),
          .pPrivateDriverData = &layout,
          .PrivateDriverDataSize = RlmLayoutSize,
          .VidPnSourceId = layout.DisplaySource(),
          .Flags = FlagsIf(primary, AllocationFlags::Primary) |
                   FlagsIf(stereo, AllocationFlags::Stereo)};
}

}  // namespace

RuntimeCallbacks::RuntimeCallbacks(const CreateDeviceArgs& args)
    : hRTDevice(args.hRTDevice),
      CoreLayerTable(Required(args.p12UMCallbacks)),
      KernelThunkTable(Required(args.pKTCallbacks)),
      m_prefersCoreLayer(args.Interface >= Interface12_20) {}

HRESULT RuntimeCallbacks::AllocateGpuMemory(RlmLayout& layout, KernelHandle& handle,
                                            RuntimeHandle resource, uint32_t priority,
                                            bool overridePriority) const {
  // One structure serves both paths: the kernel-thunk entry takes only its Base, so the new handle
  // is found in the same place afterwards.
  D3DDDI_ALLOCATIONINFO2 info{.Base = DescribeAllocation(layout)};
  D3DDDICB_ALLOCATE request{.hResource = resource, .NumAllocations = 1};
  HRESULT result;
  if (m_prefersCoreLayer) {
    info.Priority = priority;
    info.Base.Flags |= FlagsIf(overridePriority, AllocationFlags::OverridePriority);
    request.pAllocationInfo2 = &info;
    result = Core(CoreCallback::Allocate, &request);
  } else {
    request.pAllocationInfo = &info.Base;
    result = Kernel(KernelCallback::Allocate, &request);
  }
  if (result == S_OK) handle = info.Base.hAllocation;
  return result;
}

HRESULT RuntimeCallbacks::Deallocate(KernelHandle handle, RuntimeHandle resource) const {
  // HandleList points at this function's own parameter, which is valid only for the length of the
  // call.
  const D3DDDICB_DEALLOCATE2 request{
      .hResource = resource,
      .NumAllocations = resource ? 0u : 1u,
      .HandleList = resource ? nullptr : &handle,
      .Flags = DeallocateFlags::AssumeNotInUse | DeallocateFlags::SynchronousDestroy};
  return Either(CoreCallback::Deallocate, KernelCallback::Deallocate, &request);
}

HRESULT RuntimeCallbacks::Lock(KernelHandle handle, std::byte*& address) const {
  D3DDDICB_LOCK2 request{.hAllocation = handle};
  const HRESULT result = Kernel(KernelCallback::Lock, &request);
  // The request starts zeroed, so a failure that leaves pData alone gives the caller null instead
  // of a stale address.
  address = static_cast<std::byte*>(request.pData);
  return result;
}

HRESULT RuntimeCallbacks::Unlock(KernelHandle handle) const {
  const D3DDDICB_UNLOCK2 request{handle};
  return Kernel(KernelCallback::Unlock, &request);
}

HRESULT RuntimeCallbacks::WaitFromCpu(KernelHandle syncObject, uint64_t value) const {
  const D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU request{
      .ObjectCount = 1, .ObjectHandleArray = &syncObject, .FenceValueArray = &value};
  return Kernel(KernelCallback::WaitFromCpu, &request);
}

HRESULT RuntimeCallbacks::Escape(uint64_t adapterHandle, void* request, uint32_t size) const {
  const D3DDDICB_ESCAPE escape{
      .hDevice = hRTDevice, .pPrivateDriverData = request, .PrivateDriverDataSize = size};
  // Does not go through Kernel, which would put the device handle in front: this entry takes the
  // adapter's handle there, and the device travels inside the structure.
  return KernelThunkTable[KernelCallback::Escape](reinterpret_cast<RuntimeHandle>(adapterHandle),
                                                  &escape);
}

PagingQueue::PagingQueue(const RuntimeCallbacks& callbacks) : m_callbacks(callbacks) {
  D3DDDI_CREATEPAGINGQUEUE request{};
  // If this throws, the destructor does not run, and so no queue is destroyed that was never
  // created.
  RequireOk(callbacks.Kernel(KernelCallback::CreatePagingQueue, &request));
  Handle = request.hPagingQueue;
  SyncObject = request.hSyncObject;
  FenceCpuAddress = request.FenceValueCPUVirtualAddress;
}

PagingQueue::~PagingQueue() {
  const D3DDDI_DESTROYPAGINGQUEUE request{Handle};
  m_callbacks.Kernel(KernelCallback::DestroyPagingQueue, &request);
}

}  // namespace TORVA
