// The arguments of the DDIs that create and reset command lists and what they record against:
// allocators up to interface 12.30, pools and recorders from 12.40 on.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/flags.h"
#include "platform/ddi/handles.h"

namespace TORVA {

enum class CommandListType : uint32_t { Direct = 0, Bundle = 1 };

// The kinds of work that a queue, and a list made for it, can hold.
enum class QueueFlags : uint32_t {
  Graphics = 0x1,
  Compute = 0x2,
  Copy = 0x4,
  Paging = 0x8,
  VideoDecode = 0x10,
  VideoProcess = 0x20,
  VideoEncode = 0x40,
};
TORVA_FLAG_OPERATORS(QueueFlags);

// Asks for GPU timestamps around a list's work and at each of its markers.
enum class MarkerTracking : uint32_t { None = 0, Timestamps = 0x1, RegisterStores = 0x2 };
TORVA_FLAG_OPERATORS(MarkerTracking);

struct CreateCommandAllocatorArgs {
  D3D12DDI_HCOMMANDALLOCATOR hAllocator;
  CommandListType Type;
  QueueFlags Queue;
};
static_assert(offsetof(CreateCommandAllocatorArgs, Queue) == 12);

struct CreateCommandPoolArgs {
  uint32_t PoolFlags;
};

struct CreateCommandRecorderArgs {
  QueueFlags Queue;
  uint32_t RecorderFlags;
};

struct CreateCommandListArgs_Ddi12_2 {
  D3D12DDI_HCOMMANDLIST hList;
  RuntimeHandle hRTList;
  D3D12DDI_HCOMMANDALLOCATOR hAllocator;
  CommandListType Type;
  QueueFlags Queue;
  uint64_t ToolId;
  MarkerTracking Markers;
};
static_assert(offsetof(CreateCommandListArgs_Ddi12_2, Type) == 24);
static_assert(offsetof(CreateCommandListArgs_Ddi12_2, Markers) == 40);

struct CreateCommandListArgs {
  CommandListType Type;
  QueueFlags Queue;
  uint64_t ToolId;
  MarkerTracking Markers;
};
static_assert(offsetof(CreateCommandListArgs, Markers) == 16);

struct ResetCommandListArgs_Ddi12_2 {
  D3D12DDI_HCOMMANDALLOCATOR hAllocator;
  uint32_t Slot;
  uint64_t ToolId;
  MarkerTracking Markers;
};
static_assert(offsetof(ResetCommandListArgs_Ddi12_2, Markers) == 24);

struct ResetCommandListArgs {
  D3D12DDI_HCOMMANDRECORDER hRecorder;
  uint64_t ToolId;
  MarkerTracking Markers;
};
static_assert(offsetof(ResetCommandListArgs, Markers) == 16);

}  // namespace TORVA
