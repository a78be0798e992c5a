// The memory-layout library, which decides how surfaces lie in memory. The adapter loads it and
// owns its one context, which every device shares; the context is safe to call from any thread.
// A refusal is a null object or a status, but any operation may also throw an Exception.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/exception.h"
#include "platform/adapter_info_record.h"
#include "platform/layout/address_space.h"
#include "platform/layout/layout.h"
#include "platform/layout/page_tables.h"
#include "platform/layout/records.h"
#include "platform/layout/tile_mappings.h"
#include "platform/slot.h"

namespace TORVA {

struct LayoutContext;

// The pointers lead into the adapter information, and stay valid as long as the context.
struct RlmInitRecord {
  static constexpr uint32_t Direct3D12Client = 5;

  PlatformBlock Platform{};
  uint32_t Reserved = 0;
  const void* Features = nullptr;
  const void* Workarounds = nullptr;
  const void* HardwareTables = nullptr;
  uint32_t BusAddress = 0;
  uint32_t ReservedTail[3]{};
  const void* DeviceName = nullptr;
  uint32_t Client = Direct3D12Client;
  uint32_t ReservedEnd = 0;
};
static_assert(offsetof(RlmInitRecord, Features) == 56 && offsetof(RlmInitRecord, BusAddress) == 80);
static_assert(offsetof(RlmInitRecord, DeviceName) == 96 && sizeof(RlmInitRecord) == 112);

inline constexpr char LayoutLibraryName[] = "libvqxrlm_w.so.12";
inline constexpr char InitializeRlmName[] = "InitializeRlm";
inline constexpr char RlmAdapterDestroyName[] = "RlmAdapterDestroy";
using InitializeRlmFunction = RlmStatus(const RlmInitRecord* record, LayoutContext** context);
using RlmAdapterDestroyFunction = void(LayoutContext** context);

struct RlmPlatformInfo {
  std::byte Reserved[14096];
  uint32_t AddressBitsPerResource;
};

// Which bits of a byte's offset inside a tile come from each coordinate.
struct RlmSwizzleMasks {
  uint32_t X;
  uint32_t Y;
  uint32_t Z;
};

struct RlmDeviceOptions {
  uint64_t Words[2];
};

struct LayoutContextSlots {
  template <class Result, class... Args>
  using Operation = Slot<Result(LayoutContext*, Args...)>;

  static constexpr Operation<uint32_t, const RlmLayout*, RlmUsage> CacheControl{4};
  static constexpr Operation<uint32_t, const RlmLayout*> CacheControlOf{6};
  static constexpr Operation<const RlmPlatformInfo*> PlatformInfo{17};
  static constexpr Operation<bool, uint32_t> IsPlanar{20};
  static constexpr Operation<bool, uint32_t> HasChromaPlane{21};
  static constexpr Operation<bool, uint32_t> IsPackedVideo{22};
  static constexpr Operation<bool, uint32_t> IsBlockCompressed{23};
  static constexpr Operation<uint32_t, uint32_t> HardwareFormat{25};
  static constexpr Operation<RlmLayout*, const RlmCreateRecord*> CreateLayout{30};
  static constexpr Operation<RlmLayout*, const void*> RebuildLayout{31};
  static constexpr Operation<void, RlmLayout*> DestroyLayout{33};
  static constexpr Operation<void, RlmAddressSpaceArgs*> SetUpAddressSpace{36};
  static constexpr Operation<void, const RlmCallbackAddresses*> RegisterCallbackAddresses{37};
  static constexpr Operation<void, const RlmCallbackAddresses*> WithdrawCallbackAddresses{38};
  static constexpr Operation<RlmPageTableManager*, const RlmCommandCallbacks*, uint32_t>
      RegisterCommandCallbacks{39};
  static constexpr Operation<void, RlmPageTableManager*> UnregisterCommandCallbacks{40};
  static constexpr Operation<RlmStatus, const RlmRangeRecord*, uint32_t, RlmHandle*> CreateRange{
      44};
  static constexpr Operation<void, RlmHandle> ReleaseRange{45};
  static constexpr Operation<RlmStatus, const RlmMemoryDescriptorRecord*, uint32_t,
                             RlmMemoryDescriptor**>
      CreateMemoryDescriptor{46};
  static constexpr Operation<RlmStatus, RlmMemoryDescriptor*, uint64_t, uint64_t, RlmHandle*>
      Allocate{47};
  static constexpr Operation<RlmStatus, RlmMemoryDescriptor*, const RlmLightRecord*, RlmHandle*,
                             RlmLayout**>
      AllocateWithLayout{48};
  static constexpr Operation<RlmStatus, const RlmLightRecord*, RlmHandle, uint64_t, RlmLayout**>
      PlaceLayout{49};
  static constexpr Operation<RlmStatus, RlmMapRequest*> MapAddress{50};
  static constexpr Operation<RlmStatus, uint32_t, uint32_t, const RlmHandle*, uint32_t, uint64_t*,
                             void*>
      MakeResident{51};
  static constexpr Operation<void, RlmHandle> ReleaseAllocation{52};
  static constexpr Operation<void, RlmHandle, uint64_t, uint64_t> ResetRange{54};
  static constexpr Operation<void, RlmLayout*, bool, uint64_t, uint64_t> ReleaseLayout{57};
  static constexpr Operation<void, RlmHandle, void**> MapForCpu{58};
  static constexpr Operation<void, const RlmResidencyNotice*> NotifyResidency{63};
  static constexpr Operation<uint32_t, RuntimeHandle, RuntimeHandle, AnyFunction, uint64_t,
                             uint64_t, uint64_t, uint64_t, RlmDeviceOptions>
      SetUpDevice{66};
  static constexpr Operation<void, const RlmSwizzleMasks*, uint32_t, void*> DescribeWideSwizzle{81};
  static constexpr Operation<void, const RlmSwizzleMasks*, uint32_t, void*> DescribeSwizzle{82};
  static constexpr Operation<bool, uint64_t, void*, RlmReservation*, RlmReservation*, RlmLayout*,
                             RlmTileCallback, void*>
      ReserveAddresses{87};
  static constexpr Operation<void, uint64_t, void*, RlmReservation*, const void*, RlmLayout*,
                             double, RlmTileCallback, void*>
      ReleaseAddresses{88};
  static constexpr Operation<RlmStatus, uint64_t, void*, uint32_t, const RlmTileUpdate*,
                             RlmPageTableManager*, RlmTileCallback>
      UpdateTileMappings{89};
  static constexpr Operation<RlmStatus, uint64_t, void*, uint32_t, const RlmTileCopy*,
                             RlmPageTableManager*, RlmTileCallback>
      CopyTileMappings{91};
  static constexpr Operation<uint64_t, const RlmLayout*> AuxiliaryTableSize{92};
  static constexpr Operation<void, uint32_t, uint32_t*, uint32_t*, uint32_t*> TileExtent{93};

  using Table = FunctionTable<94>;
};

struct LayoutContext {
  using Slots = LayoutContextSlots;

  const Slots::Table* Operations;

 private:
  template <class Result, class... Params, class... Args>
  Result Call(Slot<Result(LayoutContext*, Params...)> slot, Args... args) {
    return (*Operations)[slot](this, args...);
  }

 public:
  // Memory-object control values.
  uint32_t CacheControl(RlmUsage usage, const RlmLayout* layout = nullptr) {
    return Call(Slots::CacheControl, layout, usage);
  }
  uint32_t CacheControl(const RlmLayout& layout) { return Call(Slots::CacheControlOf, &layout); }

  // Formats, by the library's codes.
  bool IsPlanar(uint32_t format) { return Call(Slots::IsPlanar, format); }
  bool HasChromaPlane(uint32_t format) { return Call(Slots::HasChromaPlane, format); }
  bool IsPackedVideo(uint32_t format) { return Call(Slots::IsPackedVideo, format); }
  bool IsBlockCompressed(uint32_t format) { return Call(Slots::IsBlockCompressed, format); }
  // Above 0x1FF for a format that the hardware has no code for.
  uint32_t HardwareFormat(uint32_t format) { return Call(Slots::HardwareFormat, format); }

  // Capabilities.
  const RlmPlatformInfo& PlatformInfo() { return *Call(Slots::PlatformInfo); }
  void DescribeSwizzle(const RlmSwizzleMasks& masks, void* caps104) {
    Call(Slots::DescribeSwizzle, &masks, 0u, caps104);
  }
  void DescribeWideSwizzle(const RlmSwizzleMasks& masks, void* caps232) {
    Call(Slots::DescribeWideSwizzle, &masks, 0u, caps232);
  }
  uint32_t TileDepth(uint32_t tileShape) {
    uint32_t depth = 0;
    Call(Slots::TileExtent, tileShape, nullptr, nullptr, &depth);
    return depth;
  }

  // Layouts whose memory comes from the runtime.
  RlmLayout* CreateLayout(const RlmCreateRecord& record) {
    return Call(Slots::CreateLayout, &record);
  }
  RlmLayout* RebuildLayout(const void* privateData) {
    return Call(Slots::RebuildLayout, privateData);
  }
  void DestroyLayout(RlmLayout* layout) noexcept {
    Guard([&] { Call(Slots::DestroyLayout, layout); });
  }

  // A device's set-up.
  bool SetUpDevice(RuntimeHandle adapter, RuntimeHandle device, AnyFunction escape) {
    return Call(Slots::SetUpDevice, adapter, device, escape, 0u, 0u, 1u, 0u, RlmDeviceOptions{}) ==
           1;
  }
  void SetUpAddressSpace(RlmAddressSpaceArgs& args) { Call(Slots::SetUpAddressSpace, &args); }
  void RegisterCallbackAddresses(const RlmCallbackAddresses& addresses) {
    Call(Slots::RegisterCallbackAddresses, &addresses);
  }
  void WithdrawCallbackAddresses(const RlmCallbackAddresses& addresses) noexcept {
    Guard([&] { Call(Slots::WithdrawCallbackAddresses, &addresses); });
  }
  // For the address space that this thread set up last. Null when the library declines.
  RlmPageTableManager* RegisterCommandCallbacks(const RlmCommandCallbacks& callbacks) {
    constexpr uint32_t TileAndCompressionTables = 3;
    return Call(Slots::RegisterCommandCallbacks, &callbacks, TileAndCompressionTables);
  }
  void UnregisterCommandCallbacks(RlmPageTableManager* manager) noexcept {
    Guard([&] { Call(Slots::UnregisterCommandCallbacks, manager); });
  }

  // Address ranges.
  RlmStatus CreateRange(const RlmRangeRecord& record, uint32_t pagingQueue, RlmHandle& range) {
    return Call(Slots::CreateRange, &record, pagingQueue, &range);
  }
  void ResetRange(RlmHandle range) { Call(Slots::ResetRange, range, 0u, 0u); }
  void ReleaseRange(RlmHandle range) noexcept {
    Guard([&] { Call(Slots::ReleaseRange, range); });
  }

  // Residency of ranges and of the library's own allocations.
  RlmStatus MakeResident(uint32_t pagingQueue, std::span<const RlmHandle> handles, uint32_t flags,
                         uint64_t& pagingFenceValue, void* scratch = nullptr) {
    return Call(Slots::MakeResident, pagingQueue, static_cast<uint32_t>(handles.size()),
                handles.data(), flags, &pagingFenceValue, scratch);
  }
  void NotifyResidency(const RlmResidencyNotice& notice) { Call(Slots::NotifyResidency, &notice); }

  // Memory that the library owns, and the layouts in it.
  RlmStatus CreateMemoryDescriptor(const RlmMemoryDescriptorRecord& record, uint32_t pagingQueue,
                                   RlmMemoryDescriptor*& descriptor) {
    return Call(Slots::CreateMemoryDescriptor, &record, pagingQueue, &descriptor);
  }
  RlmStatus Allocate(RlmMemoryDescriptor* descriptor, uint64_t size, uint64_t alignment,
                     RlmHandle& allocation) {
    return Call(Slots::Allocate, descriptor, size, alignment, &allocation);
  }
  RlmStatus AllocateWithLayout(RlmMemoryDescriptor* descriptor, const RlmLightRecord& record,
                               RlmHandle& allocation, RlmLayout*& layout) {
    return Call(Slots::AllocateWithLayout, descriptor, &record, &allocation, &layout);
  }
  // Without an allocation, the layout only answers queries.
  RlmStatus PlaceLayout(const RlmLightRecord& record, RlmHandle allocation, uint64_t offset,
                        RlmLayout*& layout) {
    return Call(Slots::PlaceLayout, &record, allocation, offset, &layout);
  }
  RlmStatus MapAddress(RlmMapRequest& request) { return Call(Slots::MapAddress, &request); }
  void* MapForCpu(RlmHandle allocation) {  // Null on failure.
    void* address = nullptr;
    Call(Slots::MapForCpu, allocation, &address);
    return address;
  }
  void ReleaseLayout(RlmLayout* layout, bool withAllocation = false) noexcept {
    Guard([&] { Call(Slots::ReleaseLayout, layout, withAllocation, 0u, 0u); });
  }
  // For an allocation that never got a layout to be released with.
  void ReleaseAllocation(RlmHandle allocation) noexcept {
    Guard([&] { Call(Slots::ReleaseAllocation, allocation); });
  }

  // Reserved resources.
  bool ReserveAddresses(const RlmTileClient& client, uint32_t pagingQueue, RlmLayout& layout) {
    RlmReservation blocks[2] = {{pagingQueue}, {}};
    return Call(Slots::ReserveAddresses, client.AdapterHandle, client.Device, &blocks[0],
                &blocks[1], &layout, client.Callback, nullptr);
  }
  void ReleaseAddresses(const RlmTileClient& client, uint32_t pagingQueue,
                        const void* allocationRecord, RlmLayout& layout) noexcept {
    RlmReservation block{pagingQueue};
    Guard([&] {
      Call(Slots::ReleaseAddresses, client.AdapterHandle, client.Device, &block, allocationRecord,
           &layout, 0.0, client.Callback, nullptr);
    });
  }
  RlmStatus UpdateTileMappings(const RlmTileClient& client, const RlmTileUpdate& update,
                               RlmPageTableManager* pageTables) {
    return Call(Slots::UpdateTileMappings, client.AdapterHandle, client.Device, 1u, &update,
                pageTables, client.Callback);
  }
  RlmStatus CopyTileMappings(const RlmTileClient& client, const RlmTileCopy& copy,
                             RlmPageTableManager* pageTables) {
    return Call(Slots::CopyTileMappings, client.AdapterHandle, client.Device, 1u, &copy, pageTables,
                client.Callback);
  }
  uint64_t AuxiliaryTableSize(const RlmLayout& layout) {
    return Call(Slots::AuxiliaryTableSize, &layout);
  }
};

struct DestroyLayout {
  LayoutContext* Context = nullptr;
  void operator()(RlmLayout* layout) const { Context->DestroyLayout(layout); }
};
using OwnedLayout = std::unique_ptr<RlmLayout, DestroyLayout>;

// Empty when the library refuses the record.
inline OwnedLayout CreateOwnedLayout(LayoutContext& context, const RlmCreateRecord& record) {
  return OwnedLayout(context.CreateLayout(record), {&context});
}

}  // namespace TORVA
