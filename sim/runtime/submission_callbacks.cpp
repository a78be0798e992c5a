/*
 * Connects a driver's callbacks for fences, hardware queues and submissions to the simulated
 * scheduler and kernel objects. InstallSubmissionCallbacks enters the functions in the device's
 * tables. Each one goes through ServeCallback with a name and the runtime handle, and its lambda
 * passes the request on to device.Gpu or device.Kernel. Some first check what the scheduler is not
 * told, such as how many contexts a signal names.
 */
#include "sim/runtime/device_callbacks.h"

namespace TORVA::sim {
namespace {

using Operation = GpuOperation::Type;

HRESULT OnCreateFence(RuntimeHandle name, D3DDDICB_CREATESYNCHRONIZATIONOBJECT2* request) {
  return ServeCallback("CreateSynchronizationObject", name, [&](Device& device) {
    if (request->Type != SyncObjectType::MonitoredFence)
      return Refuse("only monitored fences exist");
    // The fence comes first, because its value's address is looked up by the new handle.
    request->hSyncObject = device.Kernel.CreateSyncObject(request->InitialFenceValue);
    request->FenceValueCPUVirtualAddress = device.Kernel.FenceValue(request->hSyncObject);
    return S_OK;
  });
}

template <bool CoreLayer>
HRESULT OnCreateHwQueue(RuntimeHandle name, D3DDDICB_CREATEHWQUEUE* request) {
  return ServeCallback("CreateHwQueue", name, [&](Device& device) {
    // CoreLayer tells which table the call came through. From interface 12.20 on it has to be the
    // core table, before that the kernel table. On 12.20 the instance with false compares false
    // with true and refuses; on 12.10 it goes on.
    if (CoreLayer != (device.Version().Interface >= Interface12_20)) {
      return Refuse("a hardware queue was asked of the wrong table");
    }
    return device.Gpu.CreateHardwareQueue(*request);
  });
}

HRESULT OnSubmit(RuntimeHandle name, const D3DDDICB_SUBMITCOMMAND* request) {
  return ServeCallback("SubmitCommand", name,
                       [&](Device& device) { return device.Gpu.Submit(*request); });
}

HRESULT OnSignal(RuntimeHandle name, const D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2* request) {
  return ServeCallback("SignalFromGpu", name, [&](Device& device) {
    // Checked here because only the first context is passed on, and before the array is read. The
    // number of fences is left to Synchronize.
    if (request->ContextCount != 1) return Refuse("a signal comes from one context");
    return device.Gpu.Synchronize(
        Operation::Signal, *request->ContextArray,
        {request->ObjectCount, request->ObjectHandleArray, request->FenceValueArray});
  });
}

HRESULT OnWait(RuntimeHandle name, const D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU* request) {
  return ServeCallback("WaitFromGpu", name, [&](Device& device) {
    return device.Gpu.Synchronize(Operation::Wait, request->hContext, request->Fences);
  });
}

HRESULT OnHwQueueSubmit(RuntimeHandle name, const D3DDDICB_SUBMITCOMMANDTOHWQUEUE* request) {
  // The request's type picks the overload of Submit that finds the context through the queue and
  // carries a progress fence.
  return ServeCallback("SubmitCommandToHwQueue", name,
                       [&](Device& device) { return device.Gpu.Submit(*request); });
}

HRESULT OnHwQueueSignal(RuntimeHandle name,
                        const D3DDDICB_SUBMITSIGNALSYNCOBJECTSTOHWQUEUE* request) {
  return ServeCallback("SignalOnHwQueue", name, [&](Device& device) {
    // As with contexts, only the first queue is passed on. The scheduler turns its handle into the
    // context behind it.
    if (request->HwQueueCount != 1) return Refuse("a signal comes from one hardware queue");
    return device.Gpu.SynchronizeHardwareQueue(Operation::Signal, *request->HwQueueArray,
                                               request->Fences);
  });
}

HRESULT OnHwQueueWait(RuntimeHandle name,
                      const D3DDDICB_SUBMITWAITFORSYNCOBJECTSTOHWQUEUE* request) {
  return ServeCallback("WaitOnHwQueue", name, [&](Device& device) {
    return device.Gpu.SynchronizeHardwareQueue(Operation::Wait, request->hHwQueue, request->Fences);
  });
}

HRESULT OnHwQueueMarkers(RuntimeHandle name, const D3DDDICB_SUBMITMARKERSTOHWQUEUE* request) {
  // This only announces the markers. They reach the log with the submission that follows, if it
  // has the same progress value.
  return ServeCallback("SubmitMarkersToHwQueue", name,
                       [&](Device& device) { return device.Gpu.ReportMarkers(*request); });
}

}  // namespace

void InstallSubmissionCallbacks(Device& device) {
  // Both tables get the function whatever the device's version, and the instance that does not fit
  // the version refuses the call.
  device.CoreCallbacks.Set(CoreCallback::CreateHwQueue, OnCreateHwQueue<true>);

  D3DDDI_DEVICECALLBACKS& kernel = device.KernelCallbacks;
  kernel.Set(KernelCallback::CreateSynchronizationObject, OnCreateFence);
  kernel.Set(KernelCallback::CreateHwQueue, OnCreateHwQueue<false>);
  kernel.Set(KernelCallback::SubmitCommand, OnSubmit);
  kernel.Set(KernelCallback::SignalFromGpu, OnSignal);
  kernel.Set(KernelCallback::WaitFromGpu, OnWait);
  kernel.Set(KernelCallback::SubmitCommandToHwQueue, OnHwQueueSubmit);
  kernel.Set(KernelCallback::SignalOnHwQueue, OnHwQueueSignal);
  kernel.Set(KernelCallback::WaitOnHwQueue, OnHwQueueWait);
  kernel.Set(KernelCallback::SubmitMarkersToHwQueue, OnHwQueueMarkers);
}

}  // namespace TORVA::sim
