// The runtime's shader cache. Several devices may share one, at once or in turn, as the runs of an
// application do. Calls are counted and failed as "GetCacheValue" and "StoreCacheValue".

#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "sim/runtime/device.h"

namespace TORVA::sim {

class ShaderCache : Immovable {
 public:
  using Key = std::optional<uint64_t>;  // The driver's keys have eight bytes or none.
  using Value = std::vector<std::byte>;

  // Hands the device's driver the callbacks. The cache must outlive the device.
  void Install(Device& device);

  // A test may use these while no thread is inside the driver.
  std::map<Key, Value> Values;
  RuntimeHandle LastCaller = nullptr;

  HRESULT Get(RuntimeHandle caller, const Key& key, void* value, uint64_t& size);
  void Store(RuntimeHandle caller, const Key& key, Bytes value);

 private:
  std::mutex m_mutex;
};

}  // namespace TORVA::sim
