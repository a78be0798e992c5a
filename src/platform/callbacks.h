// The two tables of callbacks that the runtime hands to the driver with each device, and the
// records that they take; those of queues are in platform/submission.h. Unless a signature says
// otherwise, the first argument is the runtime's device handle.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/flags.h"
#include "base/result.h"
#include "platform/ddi/handles.h"
#include "platform/slot.h"

namespace TORVA {

// The name of a kernel-mode object: an allocation, a paging queue or a synchronization object.
using KernelHandle = uint32_t;
using ContextHandle = uint64_t;

// The unit in which GPU addresses are mapped.
inline constexpr uint32_t GpuPageSize = 4096;

// Allocation

inline constexpr uint32_t D3DDDI_ALLOCATIONPRIORITY_LOW = 0x50000000;
inline constexpr uint32_t D3DDDI_ALLOCATIONPRIORITY_NORMAL = 0x78000000;
inline constexpr uint32_t D3DDDI_ALLOCATIONPRIORITY_HIGH = 0xA0000000;

enum class AllocationFlags : uint32_t { Primary = 1, Stereo = 2, OverridePriority = 4 };
TORVA_FLAG_OPERATORS(AllocationFlags);

struct D3DDDI_ALLOCATIONINFO {
  KernelHandle hAllocation;  // Out.
  void* pSystemMem;          // Existing memory to build the allocation over, or null.
  void* pPrivateDriverData;
  uint32_t PrivateDriverDataSize;
  uint32_t VidPnSourceId;
  AllocationFlags Flags;
};
static_assert(sizeof(D3DDDI_ALLOCATIONINFO) == 40);

// The form that the core-layer table takes.
struct D3DDDI_ALLOCATIONINFO2 {
  D3DDDI_ALLOCATIONINFO Base;
  GpuAddress GpuVirtualAddress;
  uint32_t Priority;
  uint64_t Reserved[5];
};
static_assert(sizeof(D3DDDI_ALLOCATIONINFO2) == 96);

struct D3DDDICB_ALLOCATE {
  const void* pPrivateDriverData;
  uint32_t PrivateDriverDataSize;
  RuntimeHandle hResource;
  KernelHandle hKMResource;
  uint32_t NumAllocations;
  union {
    D3DDDI_ALLOCATIONINFO* pAllocationInfo;
    D3DDDI_ALLOCATIONINFO2* pAllocationInfo2;
  };
};

enum class DeallocateFlags : uint32_t { AssumeNotInUse = 1, SynchronousDestroy = 2 };
TORVA_FLAG_OPERATORS(DeallocateFlags);

struct D3DDDICB_DEALLOCATE2 {
  RuntimeHandle hResource;
  uint32_t NumAllocations;
  const KernelHandle* HandleList;
  DeallocateFlags Flags;
};

// CPU and GPU addresses

struct D3DDDICB_LOCK2 {
  KernelHandle hAllocation;
  uint32_t Flags;
  void* pData;  // Out.
};
static_assert(sizeof(D3DDDICB_LOCK2) == 16);

struct D3DDDICB_UNLOCK2 {
  KernelHandle hAllocation;
};

enum class GpuProtection : uint64_t { Write = 1, Execute = 2 };
TORVA_FLAG_OPERATORS(GpuProtection);

struct D3DDDI_MAPGPUVIRTUALADDRESS {
  KernelHandle hPagingQueue;
  GpuAddress BaseAddress;  // 0 for anywhere between the next two.
  GpuAddress MinimumAddress;
  GpuAddress MaximumAddress;
  KernelHandle hAllocation;
  uint64_t OffsetInPages;
  uint64_t SizeInPages;
  GpuProtection Protection;
  uint64_t DriverProtection;
  uint64_t Reserved[2];
  GpuAddress VirtualAddress;  // Out.
  uint64_t PagingFenceValue;  // Out.
};

enum class ReservationType : uint32_t { NoAccess = 0, Zero = 1 };

struct D3DDDI_RESERVEGPUVIRTUALADDRESS {
  KernelHandle hPagingQueue;
  GpuAddress BaseAddress;  // 0 for anywhere between the next two.
  GpuAddress MinimumAddress;
  GpuAddress MaximumAddress;
  uint64_t Size;
  ReservationType Type;
  uint64_t DriverProtection;
  GpuAddress VirtualAddress;  // Out.
  uint64_t PagingFenceValue;  // Out.
};

struct D3DDDICB_FREEGPUVIRTUALADDRESS {
  GpuAddress BaseAddress;
  uint64_t Size;
};

// Residency and paging

struct D3DDDI_MAKERESIDENT {
  KernelHandle hPagingQueue;
  uint32_t NumAllocations;
  const KernelHandle* AllocationList;
  const uint32_t* PriorityList;
  uint32_t Flags;
  uint64_t PagingFenceValue;  // Out.
};

struct D3DDDICB_EVICT {
  uint32_t NumAllocations;
  const KernelHandle* AllocationList;
  uint32_t Flags;
};

struct D3DDDICB_OFFERALLOCATIONS {
  uint32_t NumAllocations;
  const KernelHandle* HandleList;
  uint32_t Priority;
};

struct D3DDDICB_RECLAIMALLOCATIONS {
  uint32_t NumAllocations;
  const KernelHandle* HandleList;
  uint32_t* pDiscarded;       // Out: one for each allocation.
  uint64_t PagingFenceValue;  // Out.
};

enum class AllocationProperties : uint32_t { SupportedSegmentSet = 2, PreferredSegment = 4 };
TORVA_FLAG_OPERATORS(AllocationProperties);

struct D3DDDI_UPDATEALLOCPROPERTY {
  KernelHandle hPagingQueue;
  KernelHandle hAllocation;
  uint32_t SupportedSegmentSet;
  uint32_t PreferredSegment;
  uint32_t Flags;
  uint64_t PagingFenceValue;        // Out.
  AllocationProperties Properties;  // Which of the fields count.
};
static_assert(offsetof(D3DDDI_UPDATEALLOCPROPERTY, Properties) == 32);

struct D3DDDI_CREATEPAGINGQUEUE {
  int32_t Priority;
  KernelHandle hPagingQueue;          // Out.
  KernelHandle hSyncObject;           // Out.
  void* FenceValueCPUVirtualAddress;  // Out.
  uint32_t PhysicalAdapterIndex;
};

struct D3DDDI_DESTROYPAGINGQUEUE {
  KernelHandle hPagingQueue;
};

// Synchronization objects

struct D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU {
  uint32_t ObjectCount;
  const KernelHandle* ObjectHandleArray;
  const uint64_t* FenceValueArray;
  void* hAsyncEvent;
  uint32_t Flags;
};

struct D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT {
  KernelHandle hSyncObject;
};

// Kernel-mode contexts

enum class ContextFlags : uint32_t { NullRendering = 1, HardwareQueues = 0x10 };
TORVA_FLAG_OPERATORS(ContextFlags);

// What the kernel-mode driver reads when it creates a context.
struct ContextPrivateData {
  uint32_t* EngineWord;
  uint32_t EngineContextCount;
  uint32_t ProcessId;
  bool Protected;
  uint8_t Reserved0[15];
  uint32_t ProtectedWord;
  bool FromUserModeDriver = true;
  uint8_t Reserved1[3];
  uint32_t ContextCount;
  bool QueueCreationFlag;
  uint8_t Reserved2[24];
  bool DummyPageBacking;
  uint8_t Reserved3[10];
  uint32_t AlternativeProtectedWord;
  uint32_t ClientKind = 7;
  uint8_t Reserved4[8];
};
static_assert(offsetof(ContextPrivateData, ProtectedWord) == 32);
static_assert(offsetof(ContextPrivateData, QueueCreationFlag) == 44);
static_assert(offsetof(ContextPrivateData, DummyPageBacking) == 69);
static_assert(offsetof(ContextPrivateData, ClientKind) == 84);
static_assert(sizeof(ContextPrivateData) == 96);

struct D3DDDICB_CREATECONTEXTVIRTUAL {
  uint32_t NodeOrdinal;
  uint32_t EngineAffinity;
  ContextFlags Flags;
  ContextPrivateData* pPrivateDriverData;
  uint32_t PrivateDriverDataSize;
  ContextHandle hContext;  // Out.
};
static_assert(sizeof(D3DDDICB_CREATECONTEXTVIRTUAL) == 40);

struct D3DDDICB_DESTROYCONTEXT {
  ContextHandle hContext;
};

// Requests of other kinds

// Carries a private request to the kernel-mode driver, which may answer in the same memory.
struct D3DDDICB_ESCAPE {
  RuntimeHandle hDevice;
  uint32_t Flags;
  void* pPrivateDriverData;
  uint32_t PrivateDriverDataSize;
  ContextHandle hContext;
};

struct D3DDDICB_SETDISPLAYMODE {
  KernelHandle hPrimaryAllocation;
  uint32_t PrivateDriverFormatAttribute;
};

// The runtime's shader cache

// `valueSize` holds the buffer's capacity on entry and the value's length on return.
using GetCacheValueCallback = HRESULT(RuntimeHandle device, RuntimeHandle caller, uint64_t reserved,
                                      const void* key, uint64_t keySize, void* value,
                                      uint64_t* valueSize);
using StoreCacheValueCallback = HRESULT(RuntimeHandle device, RuntimeHandle caller,
                                        uint64_t reserved, const void* key, uint64_t keySize,
                                        const void* value, uint64_t valueSize);

// They arrive through the option DDI, and either may be null.
struct ShaderCacheCallbacks {
  GetCacheValueCallback* GetValue;
  StoreCacheValueCallback* StoreValue;
};

// The tables

template <class Record>
using DeviceCallback = Slot<HRESULT(RuntimeHandle device, Record*)>;

using BackgroundCallback = void(void* context);

namespace CoreCallback {
inline constexpr Slot<void(RuntimeHandle device, HRESULT)> SetError{0};
inline constexpr Slot<void(RuntimeHandle commandList, HRESULT)> SetCommandListError{1};
inline constexpr Slot<void(RuntimeHandle commandList, RuntimeHandle table)> SetCommandListDdiTable{
    2};
inline constexpr DeviceCallback<D3DDDICB_CREATECONTEXTVIRTUAL> CreateContextVirtual{4};
inline constexpr DeviceCallback<const D3DDDICB_DESTROYCONTEXT> DestroyContext{5};
inline constexpr Slot<HRESULT(RuntimeHandle device, uint64_t pagingQueue, D3DDDI_MAKERESIDENT*)>
    MakeResident{8};
inline constexpr DeviceCallback<const D3DDDICB_EVICT> Evict{9};
inline constexpr Slot<HRESULT(RuntimeHandle device, uint64_t pagingQueue,
                              D3DDDICB_RECLAIMALLOCATIONS*)>
    Reclaim{10};
inline constexpr DeviceCallback<const D3DDDICB_OFFERALLOCATIONS> Offer{11};
inline constexpr DeviceCallback<D3DDDICB_ALLOCATE> Allocate{12};
inline constexpr DeviceCallback<const D3DDDICB_DEALLOCATE2> Deallocate{13};
// When it answers S_OK, the runtime later calls exactly one of the two functions, on any thread.
inline constexpr Slot<HRESULT(RuntimeHandle device, BackgroundCallback* run,
                              BackgroundCallback* cancel, void* context)>
    QueueBackgroundWork{17};
}  // namespace CoreCallback

using CoreLayerCallbacks = FunctionTable<18>;

// The kernel-thunk table. Entries that take `void` are only handed on to the layout library.
namespace KernelCallback {
inline constexpr DeviceCallback<D3DDDICB_ALLOCATE> Allocate{0};
inline constexpr DeviceCallback<void> DeallocateResource{1};
inline constexpr DeviceCallback<void> SetPriority{2};
inline constexpr DeviceCallback<D3DDDICB_SETDISPLAYMODE> SetDisplayMode{4};
inline constexpr Slot<HRESULT(RuntimeHandle adapter, const D3DDDICB_ESCAPE*)> Escape{9};
inline constexpr DeviceCallback<const D3DDDICB_DESTROYCONTEXT> DestroyContext{15};
inline constexpr DeviceCallback<const D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT>
    DestroySynchronizationObject{17};
inline constexpr DeviceCallback<D3DDDI_MAKERESIDENT> MakeResident{29};
inline constexpr DeviceCallback<const D3DDDICB_EVICT> Evict{30};
inline constexpr DeviceCallback<const D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU> WaitFromCpu{31};
inline constexpr DeviceCallback<D3DDDI_CREATEPAGINGQUEUE> CreatePagingQueue{35};
inline constexpr DeviceCallback<const D3DDDI_DESTROYPAGINGQUEUE> DestroyPagingQueue{36};
inline constexpr DeviceCallback<D3DDDICB_LOCK2> Lock{37};
inline constexpr DeviceCallback<const D3DDDICB_UNLOCK2> Unlock{38};
inline constexpr DeviceCallback<D3DDDI_RESERVEGPUVIRTUALADDRESS> ReserveGpuVirtualAddress{40};
inline constexpr DeviceCallback<D3DDDI_MAPGPUVIRTUALADDRESS> MapGpuVirtualAddress{41};
inline constexpr DeviceCallback<const D3DDDICB_FREEGPUVIRTUALADDRESS> FreeGpuVirtualAddress{42};
inline constexpr DeviceCallback<void> UpdateGpuVirtualAddress{43};
inline constexpr DeviceCallback<D3DDDICB_CREATECONTEXTVIRTUAL> CreateContextVirtual{44};
inline constexpr DeviceCallback<const D3DDDICB_DEALLOCATE2> Deallocate{46};
inline constexpr DeviceCallback<D3DDDI_UPDATEALLOCPROPERTY> UpdateAllocationProperty{50};
}  // namespace KernelCallback

using D3DDDI_DEVICECALLBACKS = FunctionTable<66>;
static_assert(sizeof(D3DDDI_DEVICECALLBACKS) == 528);

}  // namespace TORVA
