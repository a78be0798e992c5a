/*
 * Serves a driver's shader cache from a map in memory. Install ties the cache to a device and
 * gives the driver two plain functions, which find the device by its runtime handle, turn the key
 * into a Key and call Get or Store on its cache. Both methods note the caller and take the mutex,
 * so devices may share one cache.
 */
#include "sim/runtime/shader_cache.h"

#include <algorithm>
#include <utility>

#include "sim/common/ledger.h"

namespace TORVA::sim {
namespace {

ShaderCache::Key CacheKeyOf(uint64_t reserved, const void* key, uint64_t keySize) {
  if (reserved != 0 || (keySize != 0 && keySize != sizeof(uint64_t))) {
    Ledger::Violation("a malformed call of the shader cache");
  }
  // No key is a key too: all values stored without one share a single entry, and the last one
  // stays.
  return keySize == sizeof(uint64_t) ? ShaderCache::Key(LoadUnaligned<uint64_t>(key))
                                     : std::nullopt;
}

HRESULT GetCacheValue(RuntimeHandle device, RuntimeHandle caller, uint64_t reserved,
                      const void* key, uint64_t keySize, void* value, uint64_t* size) {
  const StandInCall call("GetCacheValue");
  if (call.Fails()) return call.Result();
  return Device::Named(device).Cache->Get(caller, CacheKeyOf(reserved, key, keySize), value, *size);
}

HRESULT StoreCacheValue(RuntimeHandle device, RuntimeHandle caller, uint64_t reserved,
                        const void* key, uint64_t keySize, const void* value, uint64_t size) {
  const StandInCall call("StoreCacheValue", CallKind::Releasing);
  if (call.Fails()) return call.Result();
  Device::Named(device).Cache->Store(caller, CacheKeyOf(reserved, key, keySize),
                                     BytesAt(value, size));
  return S_OK;
}

}  // namespace

void ShaderCache::Install(Device& device) {
  // Set before the driver gets the callbacks, because they reach the cache through the device.
  device.Cache = this;
  const ShaderCacheCallbacks callbacks{GetCacheValue, StoreCacheValue};
  ThrowIfFailed(device.CallOption(OptionDdi::SetOptionData, DeviceOption::ShaderCacheCallbacks,
                                  &callbacks, sizeof callbacks));
}

HRESULT ShaderCache::Get(RuntimeHandle caller, const Key& key, void* value, uint64_t& size) {
  const std::lock_guard lock(m_mutex);
  LastCaller = caller;
  const auto found = Values.find(key);
  if (found == Values.end()) return DXGI_ERROR_NOT_FOUND;

  // The size goes in as the buffer's capacity and comes out as the value's size. For a value of
  // 100 bytes and a capacity of 64 it becomes 100 and nothing is copied, so the caller can try
  // again with enough room. When the key is not found, it stays as it was.
  const uint64_t capacity = std::exchange(size, found->second.size());
  if (size > capacity) return DXGI_ERROR_MORE_DATA;
  std::ranges::copy(found->second, static_cast<std::byte*>(value));
  return S_OK;
}

void ShaderCache::Store(RuntimeHandle caller, const Key& key, Bytes value) {
  const std::lock_guard lock(m_mutex);
  LastCaller = caller;
  Values[key].assign(value.begin(), value.end());
}

}  // namespace TORVA::sim
