/*
 * Gives a command pool its address ranges and stream pools and takes both through reset and
 * destruction. The ranges follow a fixed plan and are made resident on the device's paging queue,
 * and the highest fence value is kept for whoever must wait. Destruction resets the pool first and
 * then retires the stream pools, which lists may still share.
 */
#include "commandlist/command_pool.h"

#include <algorithm>

#include "device/device.h"

namespace TORVA {
namespace {

struct RangePlan {
  // The slot in m_handles, not the position in the plan: slot 2 is created last.
  size_t Index;
  RlmRangeRecord Record;
};

// In the order of their creation.
std::array<RangePlan, 5> PlanCommandPoolRanges(const GpuAddressPartition& partition) {
  using enum RlmRangeRecord::Kind;
  constexpr uint64_t Large = 4 * GiB + 4 * MiB, Small = 4 * GiB + 2 * MiB;
  const auto [general, ordinary, dynamic] = LibraryRangeBounds(partition);
  return {{{0, {State, dynamic.Base, dynamic.Limit, Large}},
           {1, {State, general.Base, general.Limit, Large}},
           {3, {State, ordinary.Base, ordinary.Limit, Large}},
           {4, {Plain, ordinary.Base, ordinary.Limit, Large}},
           {2, {State, ordinary.Base, ordinary.Limit, Small}}}};
}

}  // namespace

CommandPoolRanges::CommandPoolRanges(Device& device) : m_device(device) {
  // The destructor does not run when a constructor throws, so this guard releases the ranges made
  // so far.
  ScopeExit undo([this] { DestroyRangeObjects(); });
  CreateRangeObjects();
  undo.Dismiss();
}

void CommandPoolRanges::CreateRangeObjects() {
  LayoutContext& library = m_device.Layout();
  const KernelHandle pagingQueue = m_device.PagingQueue.Handle;
  for (auto [index, record] : PlanCommandPoolRanges(m_device.Info().AddressRanges)) {
    RlmHandle& handle = m_handles[index];
    if (library.CreateRange(record, pagingQueue, handle) != RlmStatus::Done) continue;

    record.Type = {};
    uint64_t fence = 0;
    library.MakeResident(pagingQueue, {&handle, 1}, 0, fence, &record);
    // Each range may get its own fence value, and waiting for the highest covers them all.
    m_highestFence = std::max(m_highestFence, fence);
  }
}

void CommandPoolRanges::Reset() {
  for (const RlmHandle handle : m_handles) m_device.Layout().ResetRange(handle);
}

void CommandPoolRanges::DestroyRangeObjects() noexcept {
  for (const RlmHandle handle : m_handles) {
    // The slot of a range that was not created may still be null.
    if (handle) m_device.Layout().ReleaseRange(handle);
  }
}

CommandPool::CommandPool(D3D12DDI_HCOMMANDPOOL handle, Device& device)
    : DdiObject(handle), m_ranges(device), m_pools(std::make_shared<StreamPools>(device)) {}

CommandPool::~CommandPool() {
  Guard([this] { Reset(); });
  m_pools->Retire();
}

void CommandPool::Reset() {
  m_ranges.Reset();
  m_pools->Recycle();
}

}  // namespace TORVA
