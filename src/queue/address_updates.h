// The page-table operations that one tile-mapping call causes. The layout library asks for them one
// by one; they are gathered here and carried out in batches, each fenced into the queue's work so
// that earlier commands see the old mappings and later ones the new. It lives for that one call.

#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "base/memory.h"
#include "device/device.h"
#include "queue/monitored_fence.h"

namespace TORVA {

struct UpdateFence : MonitoredFence {
  std::atomic<uint64_t> NextValue = 1;
};

class AddressUpdates : Immovable {
 public:
  AddressUpdates(Device& device, ContextHandle context, UpdateFence& fence)
      : m_device(device), m_context(context), m_fence(fence) {}

  // Takes a request to map, unmap or copy.
  void Add(const RlmTileRequest& request);
  // Carries out what is left.
  void Flush() { SubmitVirtualAddressUpdates(1); }

 private:
  static constexpr uint32_t Capacity = 1024;

  // Only the first Count entries are initialized.
  struct Buffer {
    uint32_t Count = 0;
    std::array<VirtualAddressOperation, Capacity> Operations;
    std::array<uint64_t, Capacity> ExtraValues;
    std::array<void*, Capacity> Queues;
  };

  VirtualAddressOperation& Append(uint64_t buffer, void* queue, uint64_t extraValue = 0);
  // Submits each buffer that holds at least so many operations.
  void SubmitVirtualAddressUpdates(uint32_t minimumCount);

  Device& m_device;
  const ContextHandle m_context;
  UpdateFence& m_fence;
  std::array<Buffer, 2> m_buffers;
};

}  // namespace TORVA
