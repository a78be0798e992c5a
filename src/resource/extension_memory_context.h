// A GPU buffer that the driver shares with the device's outside component. It lives in a block that
// is handed to its creator. Nothing in it changes between construction and destruction.

#pragma once

#include <cstdint>

#include "device/memory/gpu_memory_pool.h"
#include "platform/ddi/object.h"
#include "platform/extension_component.h"

namespace TORVA {

class ExtensionMemoryContext : public DdiObject<ExtensionMemoryContext> {
 public:
  ExtensionMemoryContext(DdiHandle<ExtensionMemoryContext> handle, Device& device,
                         const ExtensionMemoryArgs& args);
  ~ExtensionMemoryContext();

  // Hands the request on to the component, or answers it with the size of one element.
  void Dispatch(ExtensionMemoryRequest& request) const;

  const AllocationInfo& Buffer() const { return m_buffer; }

 private:
  const ExtensionComponent& m_component;
  GpuMemoryPool m_pool;
  uint32_t m_elementSize = 0;
  AllocationInfo m_buffer;
  uint64_t m_registration = 0;
};

// The handles by which the component knows queues. Unregistering 0 does nothing.
uint64_t RegisterRuntimeHandle(Device& device);
void UnregisterRuntimeHandle(Device& device, uint64_t handle);

}  // namespace TORVA
