// The runtime's pair of shader-cache callbacks. The runtime may set a new pair while other threads
// look values up, and a lookup must never call one half of an old pair and one of a new. Each pair
// that was set is kept whole for the device's life, and a reader takes one of them at a time.

#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/memory.h"
#include "platform/callbacks.h"

namespace TORVA {

class ShaderCacheCallbackPair : Immovable {
 public:
  // Both null until the runtime sets them.
  ShaderCacheCallbacks Get() const {
    const ShaderCacheCallbacks* const pair = m_current.load(std::memory_order_acquire);
    return pair ? *pair : ShaderCacheCallbacks{};
  }

  void Set(const ShaderCacheCallbacks& pair) {
    std::scoped_lock lock(m_mutex);
    m_pairs.push_back(std::make_unique<const ShaderCacheCallbacks>(pair));
    m_current.store(m_pairs.back().get(), std::memory_order_release);
  }

 private:
  std::mutex m_mutex;  // Guards the kept pairs, which only setters touch.
  std::vector<std::unique_ptr<const ShaderCacheCallbacks>> m_pairs;
  std::atomic<const ShaderCacheCallbacks*> m_current = nullptr;
};

}  // namespace TORVA
