// The extension record that an application has armed on this thread, waiting for the next DDI that
// knows its function. The record stays in the application's extension heap, so every access to it
// is checked against that heap's bounds. Each thread has its own slot, and no lock is taken.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/bytes.h"

namespace TORVA {

// A function of the first interface revision has a second number, from 10000 on, in the second.
enum class ExtensionFunction : uint32_t {
  QueryCaps = 0,
  GraphicsPipeline = 2,
  ComputePipeline = 3,
  UniformShadingRate = 4,
  ResourcePlacement = 5,
  Sampler = 6,
  Viewports = 7,
  Barriers = 8,
  ShaderResourceView = 14,
  UnorderedAccessView = 15,
  RenderTargetView = 16,
  CopyTextureRegion = 17,
  CommandQueue = 18,
  GraphicsPipeline2 = 10000,
  ResourcePlacement2 = 10002,
  Sampler2 = 10003,
  Viewports2 = 10004,
  Barriers2 = 10005,
  ShaderResourceView2 = 10011,
  UnorderedAccessView2 = 10012,
  RenderTargetView2 = 10013,
  CopyTextureRegion2 = 10014,
  ReserveGpuAddress = 10020,
  AllocationAddress = 10021,
  CommandQueue2 = 20000,
  ComputePipeline2 = 20001,
  ResourceOptions = 20002,
  ListCommand = 20008,
  ListValue = 20009,
  ResourceBatch = 20016,
};

// A record together with the heap memory behind it, which it keeps alive. Whatever would leave that
// memory is E_INVALIDARG.
class ExtensionRecord {
 public:
  static constexpr uint32_t PayloadStart = 32;

  // The record starts at the first byte of `heap`.
  ExtensionRecord(std::shared_ptr<const void> owner, Bytes heap)
      : m_owner(std::move(owner)), m_heap(heap) {}

  ExtensionFunction Function() const { return Read<ExtensionFunction>(0); }

  // Fields are addressed from the start of the record.
  template <PlainData T>
  T Read(uint64_t position) const {
    return m_heap.ReadAt<T>(position);
  }

  // For a field that a short record may lack.
  template <PlainData T>
  T ReadOrZero(uint64_t position) const {
    return m_heap.Contains(position, sizeof(T)) ? Read<T>(position) : T{};
  }

  // What a payload's offset field points at: `size` bytes, or all up to the end of the heap.
  Bytes Payload(uint64_t offset, uint64_t size) const;
  Bytes PayloadFrom(uint64_t offset) const;

 private:
  std::shared_ptr<const void> m_owner;
  BoundedReader m_heap;
};

class PendingExtension {
 public:
  // Replaces any pending record. It stops being pending when `owner` is destroyed, on any thread.
  static void Arm(std::weak_ptr<const void> owner, Bytes heap);
  static void Clear() { s_record = nullptr; }

  // The pending record if its function is one of those given. With nothing armed this is one test.
  template <std::same_as<ExtensionFunction>... Functions>
  static std::optional<ExtensionRecord> Find(Functions... functions) {
    if (!s_record) [[likely]]
      return std::nullopt;
    std::optional<ExtensionRecord> record = Current();
    if (record && ((record->Function() != functions) && ...)) record.reset();
    return record;
  }

  // The same, but a record that is found is no longer pending.
  template <std::same_as<ExtensionFunction>... Functions>
  static std::optional<ExtensionRecord> Take(Functions... functions) {
    std::optional<ExtensionRecord> record = Find(functions...);
    if (record) Clear();
    return record;
  }

  // The pending record, whatever its function.
  static std::optional<ExtensionRecord> Current();

 private:
  // Apart from the rest of the slot, which needs a destructor and so is dearer to reach. Every
  // view tests it, so it lies in the static block, reached without a call: eight bytes, which the
  // loader keeps room for even in a library that is opened late.
  [[gnu::tls_model(
      "initial-exec")]] static inline constinit thread_local const std::byte* s_record = nullptr;
};

}  // namespace TORVA
