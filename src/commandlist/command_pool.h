// Where command lists get their memory. A list takes chunks from the pools of the command pool that
// its recorder targets, and parks them there when it is reset or destroyed. They can be used again
// once the command pool is reset, which is the runtime's word that the GPU has finished with them.
//
// Lists on several threads may share a command pool. It has no lock beyond those of its pools.

#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "commandlist/stream_pools.h"
#include "platform/ddi/object.h"
#include "platform/layout_library.h"

namespace TORVA {

// The five address ranges that the layout library keeps for a command pool. A pool works without
// those that the library refuses.
class CommandPoolRanges : Immovable {
 public:
  explicit CommandPoolRanges(Device& device);
  ~CommandPoolRanges() { DestroyRangeObjects(); }

  void Reset();

  // They are resident once the device's paging fence has reached this value.
  uint64_t HighestFence() const { return m_highestFence; }

 private:
  void CreateRangeObjects();
  void DestroyRangeObjects() noexcept;

  Device& m_device;
  uint64_t m_highestFence = 0;
  std::array<RlmHandle, 5> m_handles{};
};

class CommandPool : public DdiObject<CommandPool> {
 public:
  CommandPool(D3D12DDI_HCOMMANDPOOL handle, Device& device);
  ~CommandPool();

  void Reset();

  // Shared with the lists, because a closed list may outlive its command pool.
  const std::shared_ptr<StreamPools>& Pools() const { return m_pools; }
  uint64_t HighestRangeFence() const { return m_ranges.HighestFence(); }

 private:
  CommandPoolRanges m_ranges;
  std::shared_ptr<StreamPools> m_pools;
};

class CommandRecorder : public DdiObject<CommandRecorder> {
 public:
  explicit CommandRecorder(D3D12DDI_HCOMMANDRECORDER handle, CommandPool* target = nullptr)
      : DdiObject(handle), TargetPool(target) {}

  // A list that is already recording keeps the pools that it began with.
  CommandPool* TargetPool;
};

// A pool and a recorder that always targets it.
class CommandAllocator : public DdiObject<CommandAllocator> {
 public:
  CommandAllocator(D3D12DDI_HCOMMANDALLOCATOR handle, Device& device)
      : DdiObject(handle), Pool({}, device), Recorder({}, &Pool) {}

  CommandPool Pool;
  CommandRecorder Recorder;
};

}  // namespace TORVA
