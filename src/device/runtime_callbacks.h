// A device's way to the runtime, and the paging queue that orders its mapping and residency work.
// Both are constant once constructed, and can be used from any thread.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "platform/callbacks.h"
#include "platform/ddi/adapter_ddis.h"
#include "platform/layout_library.h"

namespace TORVA {

class RuntimeCallbacks {
 public:
  explicit RuntimeCallbacks(const CreateDeviceArgs& args);

  // Call an entry of either table with the runtime's device handle in front.
  template <class Signature, class... Args>
  auto Core(Slot<Signature> entry, Args... args) const {
    return CoreLayerTable[entry](hRTDevice, args...);
  }
  template <class Signature, class... Args>
  auto Kernel(Slot<Signature> entry, Args... args) const {
    return KernelThunkTable[entry](hRTDevice, args...);
  }

  // Whether the entries that both tables have are called through the core-layer one.
  bool PrefersCoreLayer() const { return m_prefersCoreLayer; }

  template <class Signature, class... Args>
  auto Either(Slot<Signature> core, Slot<Signature> kernel, Args... args) const {
    return m_prefersCoreLayer ? Core(core, args...) : Kernel(kernel, args...);
  }

  // `handle` is written only on success. The kernel-thunk table knows no priorities.
  HRESULT AllocateGpuMemory(RlmLayout& layout, KernelHandle& handle, RuntimeHandle resource,
                            uint32_t priority, bool overridePriority) const;
  // The allocation of a runtime resource is named by that resource alone.
  HRESULT Deallocate(KernelHandle handle, RuntimeHandle resource = nullptr) const;

  // `address` receives the runtime's answer whatever the result.
  HRESULT Lock(KernelHandle handle, std::byte*& address) const;
  HRESULT Unlock(KernelHandle handle) const;

  // Blocks until a synchronization object has reached a value.
  HRESULT WaitFromCpu(KernelHandle syncObject, uint64_t value) const;

  HRESULT Escape(uint64_t adapterHandle, void* request, uint32_t size) const;

  const RuntimeHandle hRTDevice;
  CoreLayerCallbacks& CoreLayerTable;
  const D3DDDI_DEVICECALLBACKS& KernelThunkTable;

 private:
  bool m_prefersCoreLayer;
};

class PagingQueue : Immovable {
 public:
  explicit PagingQueue(const RuntimeCallbacks& callbacks);
  ~PagingQueue();

  HRESULT Wait(uint64_t fenceValue) const {
    return m_callbacks.WaitFromCpu(SyncObject, fenceValue);
  }

  // The result of a paging request, or that of the wait for its fence if it is pending.
  HRESULT Complete(HRESULT result, uint64_t fenceValue) const {
    return result == E_PENDING ? Wait(fenceValue) : result;
  }

  KernelHandle Handle = 0;
  KernelHandle SyncObject = 0;
  void* FenceCpuAddress = nullptr;

 private:
  const RuntimeCallbacks& m_callbacks;
};

}  // namespace TORVA
