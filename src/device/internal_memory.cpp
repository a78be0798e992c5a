/*
 * Makes room for objects that the driver creates for itself, and destroys them by handle through
 * the adapter's table of DDI functions.
 */
#include "device/internal_memory.h"

#include <cstring>

#include "device/device.h"
#include "platform/ddi/device_ddis.h"

namespace TORVA {
namespace {

// A null handle is skipped, so the caller can pass one for an object that was never created.
template <class Handle>
void DestroyThroughDdi(const Device& device, Slot<void(D3D12DDI_HDEVICE, Handle)> ddi,
                       Handle handle) {
  if (handle) device.GetAdapter().InternalDeviceFuncs[ddi](device.Handle(), handle);
}

}  // namespace

// The CPU address of the reserved memory serves as the handle area, so the object lives in the
// chunk itself. All of privateSize is zeroed first, so nothing left in the memory shows through.
DdiHandleArea* InternalObjects::AllocateHandle(uint64_t privateSize) {
  std::byte* const memory = m_memory.ReserveAligned(privateSize, ObjectAlignment).Cpu;
  std::memset(memory, 0, privateSize);
  return reinterpret_cast<DdiHandleArea*>(memory);
}

void InternalObjects::Destroy(D3D12DDI_HROOTSIGNATURE handle) const {
  DestroyThroughDdi(m_pool.GetDevice(), DeviceDdi::DestroyRootSignature, handle);
}

void InternalObjects::Destroy(D3D12DDI_HSHADER handle) const {
  DestroyThroughDdi(m_pool.GetDevice(), DeviceDdi::DestroyShader, handle);
}

void InternalObjects::Destroy(D3D12DDI_HPIPELINESTATE handle) const {
  DestroyThroughDdi(m_pool.GetDevice(), DeviceDdi::DestroyPipelineState, handle);
}

InternalMemory::InternalMemory(Device& device)
    : Objects(device),
      InternalClearKernels(device),
      FastClearKernel(device),
      InternalCopyKernelTable(device),
      TileCopier(device) {}

}  // namespace TORVA
