/*
 * Creates and destroys kernel fences through the runtime's callbacks, and leaves ownership of the
 * handle to the caller.
 */
#include "queue/monitored_fence.h"

#include "base/exception.h"

namespace TORVA {

FenceHandles CreateMonitoredFence(const RuntimeCallbacks& callbacks) {
  D3DDDICB_CREATESYNCHRONIZATIONOBJECT2 request{SyncObjectType::MonitoredFence,
                                                SyncObjectFlags::NoGpuAccess};
  RequireOk(callbacks.Kernel(KernelCallback::CreateSynchronizationObject, &request));
  return {request.hSyncObject, request.FenceValueCPUVirtualAddress};
}

void DestroyMonitoredFence(const RuntimeCallbacks& callbacks, KernelHandle fence) noexcept {
  const D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT request{fence};
  // A handle of 0 stands for no fence and is skipped. The callback's result is dropped, since this
  // function cannot throw.
  if (fence) callbacks.Kernel(KernelCallback::DestroySynchronizationObject, &request);
}

}  // namespace TORVA
