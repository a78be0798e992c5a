// A device's link to an outside component that shares work with the driver. It stays empty unless
// that component enables it. Queue threads read it while the component's calls change it: the two
// values that enabling sets are atomic, and the mutex guards the runtime handles.

#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/exception.h"
#include "base/memory.h"
#include "platform/extension_component.h"

namespace TORVA {

struct ExtensionContext : Immovable {
  ~ExtensionContext() {
    if (Release) Guard([&] { Release(ContextValue.load(std::memory_order_relaxed)); });
  }

  // The value is published before the link counts as enabled.
  void Enable(uint64_t contextValue) {
    ContextValue.store(contextValue, std::memory_order_relaxed);
    Enabled.store(true, std::memory_order_release);
  }
  bool IsEnabled() const { return Enabled.load(std::memory_order_acquire); }

  // A handle that a queue may use as its key. 0 is never one.
  bool HasRuntimeHandle(uint64_t handle) const;

  const ExtensionComponent* Component = nullptr;
  uint32_t Capabilities = 0;  // While 0, the link cannot be enabled.
  std::atomic<bool> Enabled = false;
  std::atomic<uint64_t> ContextValue = 0;
  void (*Release)(uint64_t contextValue) = nullptr;

  // Told of each submission by a queue whose key is one of the handles. Not 0 is a failure.
  uint32_t (*Notify)(uint64_t key, uint32_t* status) = nullptr;

  mutable std::mutex HandlesMutex;
  std::vector<uint64_t> RuntimeHandles;  // 0 holds the room of a handle being created.
};

inline bool ExtensionContext::HasRuntimeHandle(uint64_t handle) const {
  std::scoped_lock lock(HandlesMutex);
  return handle != 0 && std::ranges::count(RuntimeHandles, handle) != 0;
}

}  // namespace TORVA
