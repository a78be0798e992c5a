/*
 * Gives the layout library what it needs to manage GPU memory for a device, and takes it back at
 * the end. Construction runs in a fixed order: the set-up call may change the adapter's partition
 * table, the callback addresses are then registered on some products, and the ranges are cut last,
 * from the table as it then stands. Teardown withdraws the addresses before it releases the
 * ranges. The partition table is shared with the adapter's other devices, while the range handles
 * belong to this one.
 */
#include "device/address_space.h"

#include <cstring>
#include <utility>

#include "base/bytes.h"
#include "device/device.h"

namespace TORVA {
namespace {

// The products on which the library can recycle its memory the old way.
bool HasLegacyRecycler(uint32_t deviceId) {
  constexpr uint32_t FirstRunStart = 0x5640, FirstRunLength = 50;
  // Bit n stands for the id FirstRunStart + n. The low digits 0x0307 set bits 0, 1, 2, 8 and 9, so
  // 0x5640 to 0x5642, 0x5648 and 0x5649 are members and 0x5643 is not. The top digit sets bits 48
  // and 49, the last that a length of 50 admits.
  constexpr uint64_t FirstRunMembers = 0x3'0F03'00FF'0307;
  constexpr uint32_t SecondRunStart = 0x56B0, SecondRunLength = 9;

  // An id below the start wraps around to a huge unsigned value and fails the comparison, so one
  // test checks both ends.
  const uint32_t inFirstRun = deviceId - FirstRunStart;
  if (inFirstRun < FirstRunLength) return TestBit(FirstRunMembers, inFirstRun);
  return deviceId - SecondRunStart < SecondRunLength;
}

RlmAddressSpaceSetUp DescribeAddressSpace(const Device& device) {
  const RuntimeCallbacks& callbacks = device.Callbacks;
  const auto kernel = [&](auto slot) { return callbacks.KernelThunkTable.Entries[slot.Position]; };
  // Null unless the runtime prefers the core layer; the kernel entries are passed either way.
  const auto core = [&](auto slot) {
    return callbacks.PrefersCoreLayer() ? callbacks.CoreLayerTable.Entries[slot.Position] : nullptr;
  };
  return {.AdapterHandle = device.Info().AdapterHandle,
          .RuntimeDevice = callbacks.hRTDevice,
          .PagingQueue = device.PagingQueue.Handle,
          .PagingFence = device.PagingQueue.SyncObject,
          .Allocate = kernel(KernelCallback::Allocate),
          .Deallocate = kernel(KernelCallback::DeallocateResource),
          .MapAddress = kernel(KernelCallback::MapGpuVirtualAddress),
          .FreeAddress = kernel(KernelCallback::FreeGpuVirtualAddress),
          .MakeResident = kernel(KernelCallback::MakeResident),
          .Evict = kernel(KernelCallback::Evict),
          .ReserveAddress = kernel(KernelCallback::ReserveGpuVirtualAddress),
          .UpdateAddresses = kernel(KernelCallback::UpdateGpuVirtualAddress),
          .WaitFromCpu = kernel(KernelCallback::WaitFromCpu),
          .Lock = kernel(KernelCallback::Lock),
          .Unlock = kernel(KernelCallback::Unlock),
          .Escape = kernel(KernelCallback::Escape),
          .CoreRuntimeDevice = callbacks.hRTDevice,
          .CoreAllocate = core(CoreCallback::Allocate),
          .CoreDeallocate = core(CoreCallback::Deallocate)};
}

// Gives the addresses of the table slots, not the functions in them, so a device yields the same
// values for registering and for withdrawing.
RlmCallbackAddresses CallbackAddressesOf(const RuntimeCallbacks& callbacks) {
  const auto kernel = [&](auto slot) { return &callbacks.KernelThunkTable.Entries[slot.Position]; };
  const auto core = [&](auto slot) { return &callbacks.CoreLayerTable.Entries[slot.Position]; };
  return {.Allocate = kernel(KernelCallback::Allocate),
          .Deallocate = kernel(KernelCallback::DeallocateResource),
          .MapAddress = kernel(KernelCallback::MapGpuVirtualAddress),
          .FreeAddress = kernel(KernelCallback::FreeGpuVirtualAddress),
          .MakeResident = kernel(KernelCallback::MakeResident),
          .Evict = kernel(KernelCallback::Evict),
          .Lock = kernel(KernelCallback::Lock),
          .Unlock = kernel(KernelCallback::Unlock),
          .CoreAllocate = core(CoreCallback::Allocate),
          .CoreDeallocate = core(CoreCallback::Deallocate),
          .SetPriority = kernel(KernelCallback::SetPriority),
          .CoreMakeResident = core(CoreCallback::MakeResident),
          .CoreEvict = core(CoreCallback::Evict)};
}

}  // namespace

LibraryRangeBounds::LibraryRangeBounds(const GpuAddressPartition& partition)
    : GeneralState(partition.GeneralState),
      Ordinary(partition.Ordinary),
      DynamicState(partition.DynamicState) {
  // Only the bases move; the limits stay. The dynamic range skips the 16 MiB border-colour window
  // and one page more, while the ordinary base moves only if it is 0.
  GeneralState.Base += GpuPageSize;
  if (Ordinary.Base == 0) Ordinary.Base = GpuPageSize;
  DynamicState.Base += BorderColorWindowSize + GpuPageSize;
}

AddressSpace::AddressSpace(Device& device) : m_device(device) {
  // A constructor that throws gets no destructor call, so this guard releases whatever ranges
  // exist by then.
  ScopeExit undo([&] { TearDown(); });
  SetUpAddressSpace();
  PublishCallbackAddresses();
  CreateRanges();
  undo.Dismiss();
}

void AddressSpace::SetUpAddressSpace() {
  AdapterInfo& info = m_device.GetAdapter().Info;
  const RlmAddressSpaceSetUp setUp = DescribeAddressSpace(m_device);
  RlmAddressSpaceArgs args{.SetUp = &setUp,
                           .Partitions = &info.AddressRanges,
                           .AdapterOptions = info.AddressSpaceTag,
                           .AdapterMode = info.AddressSpaceMode};
  // Partitions goes in pointing at the adapter's table and may come back pointing elsewhere. If it
  // is unchanged, the comparison below sees the table against itself and copies nothing.
  m_device.Layout().SetUpAddressSpace(args);

  // Other devices of the adapter may be reading the table, so it is written only if it changes.
  if (std::memcmp(args.Partitions, &info.AddressRanges, sizeof(info.AddressRanges)) != 0) {
    info.AddressRanges = LoadUnaligned<GpuAddressPartition>(args.Partitions);
  }
}

void AddressSpace::PublishCallbackAddresses() {
  if (!HasLegacyRecycler(m_device.Info().DeviceId) ||
      !m_device.GetAdapter().AilFeatures.AilRlmLegacyRecycler.IsEnabled()) {
    return;
  }
  m_device.Layout().RegisterCallbackAddresses(CallbackAddressesOf(m_device.Callbacks));
  m_callbackAddressesPublished = true;
}

void AddressSpace::WithdrawCallbackAddresses() noexcept {
  // The flag is cleared as it is read, so the device's early call and the later one from TearDown
  // withdraw once between them.
  if (!std::exchange(m_callbackAddressesPublished, false)) return;
  m_device.Layout().WithdrawCallbackAddresses(CallbackAddressesOf(m_device.Callbacks));
}

void AddressSpace::CreateRanges() {
  const auto create = [&](GpuAddressRange bounds, uint64_t size, RlmHandle& range) {
    const RlmRangeRecord record{RlmRangeRecord::Kind::State, bounds.Base, bounds.Limit, size};
    m_device.Layout().CreateRange(record, m_device.PagingQueue.Handle, range);
  };
  const LibraryRangeBounds bounds(m_device.Info().AddressRanges);
  create(bounds.GeneralState, 1 * MiB, Ranges[0]);
  create(bounds.Ordinary, 8, Ranges[1]);
  create(bounds.DynamicState, 8, Ranges[2]);
}

void AddressSpace::TearDown() noexcept {
  WithdrawCallbackAddresses();
  for (const RlmHandle range : Ranges) {
    if (range) m_device.Layout().ReleaseRange(range);
  }
}

}  // namespace TORVA
