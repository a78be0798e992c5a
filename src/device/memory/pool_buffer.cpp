#include "device/memory/pool_buffer.h"

#include <algorithm>

#include "device/device.h"

namespace TORVA {
namespace {

// Null unless the device is host-backed and the memory is one of the windows.
HostBackedHeap* HostHeapOf(const Device& device, PoolMemory memory) {
  if (!device.HostHeaps || memory == PoolMemory::Placed || memory == PoolMemory::Host) {
    return nullptr;
  }
  return memory == PoolMemory::General ? &device.HostHeaps->General
                                       : &device.HostHeaps->DynamicState;
}

GpuAddressRange MappingRange(const GpuAddressPartition& ranges, PoolMemory memory,
                             const RlmLayout& layout) {
  const auto [stateBase, stateLimit] = ranges.DynamicState;
  switch (memory) {
    case PoolMemory::General: return ranges.GeneralState;
    case PoolMemory::BorderColors:
      return {stateBase, std::min(stateLimit, stateBase + BorderColorWindowSize)};
    case PoolMemory::DynamicState: return {stateBase + BorderColorWindowSize, stateLimit};
    default: return layout.UsesAlternativeRange() ? ranges.Alternative : ranges.Ordinary;
  }
}

RlmCreateRecord DescribeBuffer(const AdapterInfo& info, const PoolPolicy& policy, uint64_t width) {
  UsageFlags usage = UsageFlags::DriverState;
  if (policy.Usage == RlmUsage::Query) usage = UsageFlags::Queries;
  if (policy.Usage == RlmUsage::Marker) usage = UsageFlags::Queries | UsageFlags::Markers;

  const bool local =
      policy.Placement == PoolPlacement::CpuVisibleLocal && info.HasCpuVisibleLocalMemory();
  const bool system = policy.Placement == PoolPlacement::System && info.Features.LocalMemory;
  const InfoFlags flags = InfoFlags::Cacheable | InfoFlags::Linear | InfoFlags::DriverManaged |
                          InfoFlags::SharedAddressSpace | policy.ExtraFlags |
                          FlagsIf(local, InfoFlags::PreferLocalMemory) |
                          FlagsIf(system, InfoFlags::SystemMemoryOnly);

  RlmCreateRecord record = RlmBufferRecord(width, {usage, flags}, policy.Usage);
  if (policy.Usage == RlmUsage::AlignedState) record.BaseAlignment = 256 * KiB;
  return record;
}

uint32_t AllocationPriority(const PoolPolicy& policy) {
  switch (policy.Priority) {
    case PoolPriority::Low: return D3DDDI_ALLOCATIONPRIORITY_LOW;
    case PoolPriority::Normal: return D3DDDI_ALLOCATIONPRIORITY_NORMAL;
    case PoolPriority::High: return D3DDDI_ALLOCATIONPRIORITY_HIGH;
    default: return policy.DefaultPriority;
  }
}

void FinishPaging(const Device& device, HRESULT result, uint64_t fence, AllocationInfo& record) {
  record.PagingFenceValue = fence;
  result = device.PagingQueue.Complete(result, fence);
  Require(result == S_OK || result == E_PENDING, E_OUTOFMEMORY);
}

GpuAddress MapBuffer(const Device& device, PoolMemory memory, AllocationInfo& record) {
  const RlmLayout& layout = *record.LayoutResource;
  const GpuAddressRange range = MappingRange(device.Info().AddressRanges, memory, layout);
  D3DDDI_MAPGPUVIRTUALADDRESS request{
      .hPagingQueue = device.PagingQueue.Handle,
      .MinimumAddress = range.Base,
      .MaximumAddress = range.Limit,
      .hAllocation = record.Handle,
      .SizeInPages = layout.Size() / GpuPageSize,
      .Protection =
          GpuProtection::Write | FlagsIf(memory == PoolMemory::General, GpuProtection::Execute),
      .DriverProtection = layout.DriverProtection()};
  const HRESULT result = device.Callbacks.Kernel(KernelCallback::MapGpuVirtualAddress, &request);
  FinishPaging(device, result, request.PagingFenceValue, record);
  return request.VirtualAddress;
}

void MakeBufferResident(const Device& device, const PoolPolicy& policy, AllocationInfo& record) {
  if (policy.Residency == PoolResidency::Never) return;
  if (policy.Residency == PoolResidency::WhenGpuMapped && device.IsHostBacked()) return;
  D3DDDI_MAKERESIDENT request{.hPagingQueue = device.PagingQueue.Handle,
                              .NumAllocations = 1,
                              .AllocationList = &record.Handle};
  const HRESULT result = device.Callbacks.Kernel(KernelCallback::MakeResident, &request);
  FinishPaging(device, result, request.PagingFenceValue, record);
}

void LockBuffer(const Device& device, const PoolPolicy& policy, AllocationInfo& record) {
  if (policy.CpuView == PoolCpuView::None) return;
  std::byte* address = nullptr;
  Require(device.Callbacks.Lock(record.Handle, address) == S_OK, E_OUTOFMEMORY);
  record.CpuVa = address;
}

// Undoes as much of a creation as the record shows, except for the host block.
void ReleaseAllocation(const Device& device, const PoolPolicy& policy,
                       const AllocationInfo& record) {
  if (record.CpuVa && policy.CpuView == PoolCpuView::LockedAndUnlocked) {
    device.Callbacks.Unlock(record.Handle);
  }
  if (record.Handle) device.Callbacks.Deallocate(record.Handle);
  if (record.LayoutResource) device.Layout().DestroyLayout(record.LayoutResource);
}

// `hostBlock` is the memory to build the buffer over, or null to let the runtime find some.
AllocationInfo CreateGpuBuffer(const Device& device, const PoolPolicy& policy, uint64_t width,
                               std::byte* hostBlock) {
  RlmCreateRecord description = DescribeBuffer(device.Info(), policy, width);
  if (hostBlock) {
    description.Flags.Info |= InfoFlags::HostMemory;
    description.HostMemory = hostBlock;
    description.HostMemorySize = width;
  }

  AllocationInfo record;
  ScopeExit undo([&] { ReleaseAllocation(device, policy, record); });
  record.LayoutResource = device.Layout().CreateLayout(description);
  Require(record.LayoutResource, E_OUTOFMEMORY);
  record.Size = record.LayoutResource->Size();
  Require(Fits32(record.Size), E_OUTOFMEMORY);

  const HRESULT allocated = device.Callbacks.AllocateGpuMemory(
      *record.LayoutResource, record.Handle, nullptr, AllocationPriority(policy),
      policy.Priority != PoolPriority::Default);
  Require(allocated == S_OK, E_OUTOFMEMORY);

  if (device.IsHostBacked()) {
    LockBuffer(device, policy, record);
    if (!record.CpuVa) record.CpuVa = hostBlock;
    record.GpuVa = reinterpret_cast<uintptr_t>(record.CpuVa);
  } else {
    record.GpuVa = MapBuffer(device, policy.Memory, record);
  }
  MakeBufferResident(device, policy, record);
  if (!record.CpuVa) LockBuffer(device, policy, record);
  undo.Dismiss();
  return record;
}

}  // namespace

PoolWindow WindowOf(const Device& device, PoolMemory memory) {
  if (memory == PoolMemory::Placed || memory == PoolMemory::Host) return {0, ~uint64_t{0}};
  if (const HostBackedHeap* heap = HostHeapOf(device, memory)) {
    return {reinterpret_cast<uintptr_t>(heap->Start()), heap->Size()};
  }
  const GpuAddressPartition& ranges = device.Info().AddressRanges;
  const auto [base, limit] =
      memory == PoolMemory::General ? ranges.GeneralState : ranges.DynamicState;
  return {base, limit - base};
}

AllocationInfo CreateBuffer(Device& device, const PoolPolicy& policy, GpuAddress base,
                            uint64_t size) {
  if (policy.Memory == PoolMemory::Host) {
    return HostBlockRecord(AllocateHostBlock(size, policy.HostAlignment).release(), size);
  }

  HostBackedHeap* const heap = HostHeapOf(device, policy.Memory);
  const uint32_t padding = policy.Padded ? device.Info().ChunkPadding() : 0;
  const uint64_t width = AlignUp(size + padding, heap ? GpuPageSize : 1);
  Require(Fits32(size) && Fits32(width), E_OUTOFMEMORY);

  std::byte* hostBlock = nullptr;
  if (heap) {
    const bool tables = policy.Memory == PoolMemory::DynamicState;
    hostBlock = heap->Suballocate(width, tables ? HostBackedHeaps::TableRegion : 0);
    Require(hostBlock, E_OUTOFMEMORY);
  }
  ScopeExit undo([&] {
    if (heap) heap->Free(hostBlock);
  });
  AllocationInfo record = CreateGpuBuffer(device, policy, width, hostBlock);
  undo.Dismiss();

  record.GpuVa -= base;
  record.Size -= padding;
  return record;
}

void DestroyBuffer(Device& device, const PoolPolicy& policy, AllocationInfo& record) noexcept {
  if (policy.Memory == PoolMemory::Host) {
    AlignedDelete{std::align_val_t{policy.HostAlignment}}(record.CpuVa);
  } else {
    ReleaseAllocation(device, policy, record);
    if (HostBackedHeap* heap = HostHeapOf(device, policy.Memory)) heap->Free(record.CpuVa);
  }
  record = {};
}

}  // namespace TORVA
