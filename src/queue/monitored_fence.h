// A kernel-mode fence that the GPU signals and the CPU can read.

#pragma once

#include <atomic>
#include <cstdint>

#include "base/memory.h"
#include "device/runtime_callbacks.h"
#include "platform/submission.h"

namespace TORVA {

// What a fence holds now, by the address that the kernel-mode driver gave for it.
inline uint64_t ReadFenceValue(void* address) {
  return std::atomic_ref(*static_cast<uint64_t*>(address)).load(std::memory_order_acquire);
}

struct FenceHandles {
  KernelHandle Handle = 0;
  void* ValueAddress = nullptr;
};

// For fences that outlive their queue.
FenceHandles CreateMonitoredFence(const RuntimeCallbacks& callbacks);
void DestroyMonitoredFence(const RuntimeCallbacks& callbacks, KernelHandle fence) noexcept;

class MonitoredFence : Immovable {
 public:
  ~MonitoredFence() {
    if (m_callbacks) DestroyMonitoredFence(*m_callbacks, Handle());
  }

  void Create(const RuntimeCallbacks& callbacks) {
    m_fence = CreateMonitoredFence(callbacks);
    m_callbacks = &callbacks;
  }

  KernelHandle Handle() const { return m_fence.Handle; }
  bool HasReached(uint64_t value) const {
    return !m_fence.ValueAddress || ReadFenceValue(m_fence.ValueAddress) >= value;
  }

 private:
  const RuntimeCallbacks* m_callbacks = nullptr;
  FenceHandles m_fence;
};

}  // namespace TORVA
