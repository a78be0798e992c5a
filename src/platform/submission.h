// The records by which work reaches the kernel-mode driver: fences, GPU-side signals and waits, and
// submissions, each for contexts and for hardware queues.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/flags.h"
#include "platform/callbacks.h"

namespace TORVA {

using HardwareQueueHandle = uint64_t;

// The GPU's engines, as the kernel-mode driver numbers them.
enum class NodeOrdinal : uint32_t { Render = 0, Copy = 2, Compute = 5 };

// Fences

enum class SyncObjectType : uint32_t { MonitoredFence = 5 };
enum class SyncObjectFlags : uint32_t { NoGpuAccess = 0x80 };

struct D3DDDICB_CREATESYNCHRONIZATIONOBJECT2 {
  SyncObjectType Type;
  SyncObjectFlags Flags;
  uint64_t InitialFenceValue;
  void* FenceValueCPUVirtualAddress;  // Out.
  KernelHandle hSyncObject;           // Out.
};

struct FenceList {
  uint32_t ObjectCount;
  const KernelHandle* ObjectHandleArray;
  const uint64_t* FenceValueArray;
};

struct D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2 {
  uint32_t ObjectCount;
  const KernelHandle* ObjectHandleArray;
  uint32_t Flags;
  uint32_t ContextCount;
  const ContextHandle* ContextArray;
  const uint64_t* FenceValueArray;
  uint64_t Reserved[7];
};
static_assert(offsetof(D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2, FenceValueArray) == 32);
static_assert(sizeof(D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2) == 96);

struct D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU {
  ContextHandle hContext;
  FenceList Fences;
  uint64_t Reserved[7];
};
static_assert(sizeof(D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU) == 88);

struct D3DDDICB_SUBMITSIGNALSYNCOBJECTSTOHWQUEUE {
  uint32_t Flags;
  uint32_t HwQueueCount;
  const HardwareQueueHandle* HwQueueArray;
  FenceList Fences;
};
static_assert(sizeof(D3DDDICB_SUBMITSIGNALSYNCOBJECTSTOHWQUEUE) == 40);

struct D3DDDICB_SUBMITWAITFORSYNCOBJECTSTOHWQUEUE {
  HardwareQueueHandle hHwQueue;
  FenceList Fences;
};
static_assert(sizeof(D3DDDICB_SUBMITWAITFORSYNCOBJECTSTOHWQUEUE) == 32);

// Progress markers

// Begins each buffer of 8-byte timestamp slots.
struct MarkerSlotHeader {
  uint32_t Sequence;  // Of the submission that fills the slots.
  uint32_t SlotCount;
  uint32_t UnusedBytes;  // Between the header and the first slot that counts.
  uint32_t Reserved;
};
static_assert(sizeof(MarkerSlotHeader) == 16);

struct MarkerListRecord {
  RuntimeHandle hRTList;
  uint32_t ListId;
  uint32_t SlotIdCount;
  const uint32_t* SlotIds;
};
static_assert(sizeof(MarkerListRecord) == 24);

enum class MarkerLogKind : uint32_t {
  None = 0,
  OneList = 1,    // The entries are that list's slot ids.
  ManyLists = 3,  // The entries are list records.
};

struct MarkerLogHead {
  MarkerLogKind Kind;
  uint32_t Sequence;
  uint32_t ListIdOrCount;  // The id of the one list, or the number of the many.
  uint32_t SlotIdCount;    // Of the one list.
};

// Submission

enum class SubmitFlags : uint32_t {
  NeedsFlush = 0x4,  // The commands do not end with a flush of their own.
  HighPriority = 0x800,
};
TORVA_FLAG_OPERATORS(SubmitFlags);

enum class Workload : uint32_t { Ordinary = 0x00070FC0, MetaCommands = 0x000C0FC0 };

struct SubmissionPrivateData {
  Workload Kind = Workload::Ordinary;
  uint32_t Reserved0{};
  SubmitFlags Flags = SubmitFlags::NeedsFlush;
  uint32_t Reserved1[4]{};
  uint32_t BufferSizeHint = 8192;
  uint32_t Reserved2[38]{};
};
static_assert(offsetof(SubmissionPrivateData, Flags) == 8);
static_assert(offsetof(SubmissionPrivateData, BufferSizeHint) == 28);
static_assert(sizeof(SubmissionPrivateData) == 184);

struct D3DDDICB_SUBMITCOMMAND {
  GpuAddress Commands;
  uint32_t CommandLength;
  uint32_t Flags;
  uint32_t ContextCount;
  ContextHandle Contexts[64];
  const SubmissionPrivateData* pPrivateDriverData;
  uint32_t PrivateDriverDataSize;
  uint32_t Reserved0[17];
  MarkerLogHead MarkerLog;
  uint64_t Reserved1[2];
  const void* pMarkerEntries;
  uint32_t Reserved2[7];
  uint32_t MarkerBufferCount;
  const KernelHandle* MarkerBuffers;
  uint64_t Reserved3;
};
static_assert(offsetof(D3DDDICB_SUBMITCOMMAND, pPrivateDriverData) == 536);
static_assert(offsetof(D3DDDICB_SUBMITCOMMAND, MarkerLog) == 616);
static_assert(offsetof(D3DDDICB_SUBMITCOMMAND, pMarkerEntries) == 648);
static_assert(offsetof(D3DDDICB_SUBMITCOMMAND, MarkerBufferCount) == 684);
static_assert(sizeof(D3DDDICB_SUBMITCOMMAND) == 704);

// A hardware queue ends with its context, and so does its progress fence.
struct D3DDDICB_CREATEHWQUEUE {
  ContextHandle hContext;
  HardwareQueueHandle hHwQueue;  // Out, like all that follows.
  KernelHandle hProgressFence;
  void* ProgressFenceCPUVirtualAddress;
  GpuAddress ProgressFenceGPUVirtualAddress;
};

struct D3DDDICB_SUBMITCOMMANDTOHWQUEUE {
  HardwareQueueHandle hHwQueue;
  uint64_t ProgressFenceValue;
  GpuAddress Commands;
  uint32_t CommandLength;
  uint32_t Flags;
  uint32_t PrivateDriverDataSize;
  const SubmissionPrivateData* pPrivateDriverData;
  uint64_t Reserved[2];
};
static_assert(offsetof(D3DDDICB_SUBMITCOMMANDTOHWQUEUE, PrivateDriverDataSize) == 32);
static_assert(sizeof(D3DDDICB_SUBMITCOMMANDTOHWQUEUE) == 64);

// Precedes the submission that has the same progress-fence value.
struct D3DDDICB_SUBMITMARKERSTOHWQUEUE {
  HardwareQueueHandle hHwQueue;
  uint64_t ProgressFenceValue;
  uint32_t MarkerBufferCount;
  const void* const* MarkerBufferAddresses;
  const uint32_t* MarkerBufferSizes;
  uint32_t TimestampBits = 36;
  MarkerLogHead MarkerLog;
  uint32_t Reserved0[3];
  const void* pMarkerEntries;
  uint64_t Reserved1[5];
};
static_assert(offsetof(D3DDDICB_SUBMITMARKERSTOHWQUEUE, MarkerLog) == 44);
static_assert(offsetof(D3DDDICB_SUBMITMARKERSTOHWQUEUE, pMarkerEntries) == 72);
static_assert(sizeof(D3DDDICB_SUBMITMARKERSTOHWQUEUE) == 120);

namespace CoreCallback {
inline constexpr DeviceCallback<D3DDDICB_CREATEHWQUEUE> CreateHwQueue{16};
}

namespace KernelCallback {
inline constexpr DeviceCallback<D3DDDICB_CREATESYNCHRONIZATIONOBJECT2> CreateSynchronizationObject{
    24};
inline constexpr DeviceCallback<const D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU> WaitFromGpu{33};
inline constexpr DeviceCallback<const D3DDDICB_SUBMITCOMMAND> SubmitCommand{45};
inline constexpr DeviceCallback<const D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2> SignalFromGpu{
    47};
inline constexpr DeviceCallback<D3DDDICB_CREATEHWQUEUE> CreateHwQueue{57};
inline constexpr DeviceCallback<const D3DDDICB_SUBMITCOMMANDTOHWQUEUE> SubmitCommandToHwQueue{59};
inline constexpr DeviceCallback<const D3DDDICB_SUBMITWAITFORSYNCOBJECTSTOHWQUEUE> WaitOnHwQueue{60};
inline constexpr DeviceCallback<const D3DDDICB_SUBMITSIGNALSYNCOBJECTSTOHWQUEUE> SignalOnHwQueue{
    61};
inline constexpr DeviceCallback<const D3DDDICB_SUBMITMARKERSTOHWQUEUE> SubmitMarkersToHwQueue{64};
}  // namespace KernelCallback

}  // namespace TORVA
