#include "pipeline/cache/shader_cache.h"

#include <array>
#include <optional>
#include <vector>

#include "adapter/adapter.h"
#include "device/device.h"
#include "pipeline/cache/blob.h"

namespace TORVA {
namespace {

// Most stage records fit, and a longer value costs one more call.
constexpr size_t FirstBufferSize = 4096;

// A record that has no key is still looked up, under one of no bytes.
using CacheKey = std::optional<uint64_t>;

bool IsPerStage(const CompileRecord& record) {
  return record.GuardedPerStage || record.UnguardedPerStage;
}

CacheKey KeyOfStage(const CompileRecord& record, uint64_t stageKey) {
  switch (record.Kind) {
    case CompileKind::GraphicsPipeline: return stageKey;
    case CompileKind::SingleStage: return record.Key;
    default: return std::nullopt;
  }
}

template <class Callback, class... Value>
HRESULT CallCache(const Device& device, Callback callback, RuntimeHandle caller,
                  const CacheKey& key, Value... value) {
  return callback(device.Callbacks.hRTDevice, caller, 0, key ? &*key : nullptr,
                  key ? sizeof *key : 0, value...);
}

// Offers `size` bytes, and leaves there the length that the runtime reports.
HRESULT GetValue(const Device& device, GetCacheValueCallback* get, RuntimeHandle caller,
                 const CacheKey& key, std::vector<std::byte>& buffer, uint64_t& size) {
  buffer.resize(size);
  const HRESULT result = CallCache(device, get, caller, key, buffer.data(), &size);
  if (result == S_OK && size < buffer.size()) buffer.resize(size);
  return result;
}

// No status at all when the runtime was not asked, or gave an answer without a meaning here.
std::optional<CacheStatus> LookUp(const Device& device, RuntimeHandle caller, const CacheKey& key,
                                  std::vector<std::byte>& value) noexcept {
  GetCacheValueCallback* const get = device.OptionData.Get().GetValue;
  if (!get) return std::nullopt;
  if (Failed(Guard([&] { value.reserve(FirstBufferSize); }))) return std::nullopt;

  uint64_t size = FirstBufferSize;
  const auto ask = [&] { return GetValue(device, get, caller, key, value, size); };
  switch (Guard(ask)) {
    case S_OK: return CacheStatus::Found;
    case DXGI_ERROR_NOT_FOUND: return CacheStatus::Missing;
    case DXGI_ERROR_MORE_DATA:
      return Guard(ask) == S_OK ? CacheStatus::Found : CacheStatus::Compile;
    case E_OUTOFMEMORY:
    case D3DERR_NOTAVAILABLE:
    case DXGI_ERROR_CACHE_CORRUPT:
    case DXGI_ERROR_CACHE_FULL:
    case DXGI_ERROR_CACHE_HASH_COLLISION: return CacheStatus::Compile;
    default: return std::nullopt;
  }
}

// A value that cannot be read counts as missing, so that it is compiled and stored anew.
template <class Read>
void LoadValue(const Device& device, RuntimeHandle caller, const CacheKey& key,
               CompileRecord& record, Read read) noexcept {
  std::vector<std::byte> value;
  const std::optional<CacheStatus> status = LookUp(device, caller, key, value);
  if (!status) return;
  BoundedReader reader(value);
  const bool unreadable = status == CacheStatus::Found && Failed(Guard([&] { read(reader); }));
  record.Status = unreadable ? CacheStatus::Missing : *status;
}

template <class MakeValue>
void StoreValue(const Device& device, RuntimeHandle caller, const CacheKey& key,
                MakeValue makeValue) noexcept {
  StoreCacheValueCallback* const store = device.OptionData.Get().StoreValue;
  if (!store) return;
  Guard([&] {
    const std::vector<std::byte> value = makeValue();
    if (value.empty()) return;
    CallCache(device, store, caller, key, value.data(), value.size());
  });
}

}  // namespace

bool ShaderCache::IsUsable(const Adapter& adapter, CompileKind kind) {
  return adapter.Version().Interface >= Interface12_20 && !adapter.ExecutionHook.Enabled &&
         kind != CompileKind::NamedEntries && kind != CompileKind::SingleStage;
}

void ShaderCache::Load(const Device& device, RuntimeHandle caller, CompileRecord& record,
                       const StoredCheck& check) noexcept {
  LoadValue(device, caller, record.Key, record,
            [&](BoundedReader& reader) { ReadBlob(reader, record, check); });
}

void ShaderCache::Store(const Device& device, RuntimeHandle caller,
                        const CompileRecord& record) noexcept {
  StoreValue(device, caller, record.Key, [&] { return WriteBlob(record); });
}

bool ShaderCache::Contains(const Device& device, RuntimeHandle caller,
                           const CompileRecord& record) noexcept {
  std::vector<std::byte> value;
  return LookUp(device, caller, record.Key, value) == CacheStatus::Found;
}

void ShaderCache::Load(const Device& device, RuntimeHandle caller, CompileRecord& record,
                       uint64_t stageKey, StageRecord stage, RecordArrays& arrays,
                       const StoredStageCheck& check) noexcept {
  if (!IsPerStage(record)) return Load(device, caller, record);
  LoadValue(device, caller, KeyOfStage(record, stageKey), record, [&](BoundedReader& reader) {
    RecordArrays loaded;
    std::array<std::byte, MaxStageRecordSize> bytes;
    const StageRecord read(stage.Stage(), bytes.data());
    ClonePayload(reader, read, loaded);
    if (check) check(read);
    stage.CopyFrom(read);
    arrays = std::move(loaded);
  });
}

void ShaderCache::Store(const Device& device, RuntimeHandle caller, const CompileRecord& record,
                        uint64_t stageKey, ConstStageRecord stage) noexcept {
  if (!IsPerStage(record)) return Store(device, caller, record);
  StoreValue(device, caller, KeyOfStage(record, stageKey),
             [&] { return Flatten([&](auto& writer) { WritePayload(writer, stage); }); });
}

void ShaderCache::Load(const Device& device, RuntimeHandle caller, CompileRecord& record,
                       uint64_t linkKey, LinkRecord& link) noexcept {
  if (!IsPerStage(record)) return Load(device, caller, record);
  LoadValue(device, caller, KeyOfStage(record, linkKey), record,
            [&](BoundedReader& reader) { link = reader.Read<LinkRecord>(); });
}

void ShaderCache::Store(const Device& device, RuntimeHandle caller, const CompileRecord& record,
                        uint64_t linkKey, const LinkRecord& link) noexcept {
  if (!IsPerStage(record)) return Store(device, caller, record);
  StoreValue(device, caller, KeyOfStage(record, linkKey),
             [&] { return Flatten([&](auto& writer) { writer.Write(link); }); });
}

}  // namespace TORVA
