// The memory-layout library's page-table manager. A device gets one by registering its command
// callbacks, unless the library declines. Where an operation takes a queue, the library hands that
// pointer back to the callbacks; with a null queue it works on the CPU and writes no command.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/result.h"
#include "platform/layout/layout.h"

namespace TORVA {

// Each writes into the command stream of `queue`, and answers 1 if it did.
struct RlmCommandCallbacks {
  int32_t (*EmitFlushSequence)(void* queue);
  int32_t (*EmitStoreDwords)(void* queue, uint32_t count, GpuAddress address, const uint32_t* data);
  int32_t (*EmitStoreQword)(void* queue, GpuAddress address, uint64_t value);
  int32_t (*EmitStoreTableEntry)(void* queue, GpuAddress address, uint64_t value);
  int32_t (*EmitSingleFlush)(void* queue);
  int32_t (*EmitMemoryCopy)(void* queue, GpuAddress first, GpuAddress second);
  int32_t (*EmitRegisterLoads)(void* queue, uint64_t value, uint64_t registers);
};

struct RlmTiledRange {
  uint32_t PagingQueue = 0;
  GpuAddress MinimumAddress = 0;
  GpuAddress MaximumAddress = 0;
  uint64_t Size = 0;
  uint32_t ReservationType = 1;
  GpuAddress Address = 0;    // In: the address wanted, or 0 for any. Out: the address reserved.
  uint64_t Reservation = 0;  // Out.
};

struct RlmRunMapping {
  uint32_t PagingQueue = 0;
  GpuAddress Address = 0;
  uint32_t Allocation = 0;
  uint64_t OffsetInPages = 0;
  uint64_t SizeInPages = 0;
  uint64_t Protection = 1;
  uint64_t Reservation = 0;
  GpuAddress HeapAddress = 0;
};

struct RlmRangeRelease {
  GpuAddress Address = 0;
  uint64_t Size = 0;
};

struct RlmCompressionUpdate {
  void* Queue = nullptr;
  const RlmLayout* Layout = nullptr;
  const RlmLayout* AuxiliaryLayout = nullptr;
  GpuAddress Address = 0;
  GpuAddress AuxiliaryAddress = 0;
  bool Map = false;  // False removes the entries.
  bool Immediate = false;
};
static_assert(offsetof(RlmCompressionUpdate, Map) == 40 && sizeof(RlmCompressionUpdate) == 48);

struct VirtualAddressOperation {
  enum class Kind : uint32_t { Map, Unmap, Copy };
  static constexpr uint32_t ReadsAsZero = 4;  // A bit of Unmap.Protection.

  struct MapArgs {
    GpuAddress Address;
    uint64_t Size;
    uint32_t Allocation;
    uint64_t AllocationOffset;
    uint64_t AllocationSize;
    uint64_t Reserved[2];
  };
  struct UnmapArgs {
    GpuAddress Address;
    uint64_t Size;
    uint64_t Protection;
  };
  struct CopyArgs {
    GpuAddress Source;
    uint64_t Size;
    GpuAddress Destination;
  };

  Kind Type;
  union {
    MapArgs Map;
    UnmapArgs Unmap;
    CopyArgs Copy;
  };
};
static_assert(offsetof(VirtualAddressOperation, Map.Allocation) == 24);
static_assert(sizeof(VirtualAddressOperation) == 64);

// The operations run once `Fence` has reached `FenceValue`, and then advance it by one.
struct VirtualAddressUpdate {
  uint64_t Context;
  uint32_t Fence;
  uint32_t OperationCount;
  const VirtualAddressOperation* Operations;
  uint64_t Reserved[2];
  uint64_t FenceValue;
  uint32_t Flags;
  const uint64_t* ExtraValues;  // One for each operation.
};
static_assert(offsetof(VirtualAddressUpdate, FenceValue) == 40);
static_assert(sizeof(VirtualAddressUpdate) == 64);

struct RlmPageTableManager;

struct RlmPageTableSlots {
  template <class Result, class... Args>
  using Operation = Slot<Result(RlmPageTableManager*, Args...)>;

  static constexpr Operation<bool> NeedsTileTableSetUp{1};
  static constexpr Operation<bool> NeedsCompressionTableSetUp{2};
  static constexpr Operation<void, void*, uint32_t> SetUpCompressionTable{3};
  static constexpr Operation<void, void*, uint32_t> SetUpTileTable{4};
  static constexpr Operation<HRESULT, void*, RlmTiledRange*, bool> ReserveRange{5};
  static constexpr Operation<HRESULT, const RlmRunMapping*, bool> MapRun{6};
  static constexpr Operation<HRESULT, void* const*, const VirtualAddressUpdate*, bool>
      SubmitUpdates{7};
  static constexpr Operation<HRESULT, void*, const RlmRangeRelease*> ReleaseRange{8};
  static constexpr Operation<void, const RlmCompressionUpdate*> UpdateCompression{9};
  static constexpr Operation<void, void*, uint32_t> NotifyEviction{12};

  using Table = FunctionTable<13>;
};

struct RlmPageTableManager {
  using Slots = RlmPageTableSlots;

  const Slots::Table* Operations;

 private:
  template <class Result, class... Params, class... Args>
  Result Call(Slot<Result(RlmPageTableManager*, Params...)> slot, Args... args) {
    return (*Operations)[slot](this, args...);
  }

 public:
  bool NeedsTileTableSetUp() { return Call(Slots::NeedsTileTableSetUp); }
  bool NeedsCompressionTableSetUp() { return Call(Slots::NeedsCompressionTableSetUp); }
  void SetUpTileTable(void* queue) { Call(Slots::SetUpTileTable, queue, 0u); }
  void SetUpCompressionTable(void* queue) { Call(Slots::SetUpCompressionTable, queue, 0u); }

  HRESULT ReserveRange(void* queue, RlmTiledRange& range) {
    return Call(Slots::ReserveRange, queue, &range, true);
  }
  HRESULT MapRun(const RlmRunMapping& run) { return Call(Slots::MapRun, &run, true); }
  HRESULT ReleaseRange(void* queue, const RlmRangeRelease& range) {
    return Call(Slots::ReleaseRange, queue, &range);
  }
  // `queues` has one entry for each operation.
  HRESULT SubmitUpdates(void* const* queues, const VirtualAddressUpdate& update) {
    return Call(Slots::SubmitUpdates, queues, &update, false);
  }
  void UpdateCompression(const RlmCompressionUpdate& update) {
    Call(Slots::UpdateCompression, &update);
  }
  void NotifyEviction() { Call(Slots::NotifyEviction, nullptr, 0u); }
};

}  // namespace TORVA
