// Tile mappings. The memory-layout library does the tile arithmetic, and sends each page-table
// change that results back to the driver as a request.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/result.h"
#include "platform/ddi/tiles.h"
#include "platform/layout/layout.h"

namespace TORVA {

struct RlmTileRequest {
  static constexpr uint32_t LayoutLibraryKind = 2;
  static constexpr uint32_t TileMappingSubKind = 19;
  enum class Code : uint32_t { MapWhole, UnmapWhole, Map, Unmap, Copy };

  struct MapArgs {
    uint32_t Allocation;
    uint64_t AllocationOffset;
    GpuAddress ResourceAddress;
    uint64_t ResourceSize;
    uint64_t Offset;
    uint64_t Size;
    uint64_t Buffer;  // Which of the two update buffers takes the operation.
    uint64_t ExtraValue;
  };
  struct UnmapArgs {
    uint64_t Reserved;
    GpuAddress Address;
    uint64_t Size;
    uint32_t Buffer;
  };
  struct CopyArgs {
    GpuAddress Source;
    uint64_t Size;
    GpuAddress Destination;
    uint32_t Buffer;
  };

  uint64_t Header;
  alignas(8) uint32_t Kind;
  alignas(8) uint32_t SubKind;
  alignas(8) Code Operation;
  void* Queue;
  union {
    MapArgs Map;
    UnmapArgs Unmap;
    CopyArgs Copy;
    RlmLayout* Whole;
  };
};
static_assert(offsetof(RlmTileRequest, Operation) == 24);
static_assert(offsetof(RlmTileRequest, Map.Allocation) == 40);
static_assert(offsetof(RlmTileRequest, Map.ExtraValue) == 96);
static_assert(offsetof(RlmTileRequest, Unmap.Buffer) == 64);
static_assert(offsetof(RlmTileRequest, Copy.Buffer) == 64);

struct RlmTileCallbackContext {
  void* Device;
  RlmTileRequest* Request;
  uint32_t RequestSize;
};

// The handle, the device, the queue and the buffers are those of the call that is being served.
using RlmTileCallback = HRESULT (*)(uint64_t adapterHandle, const RlmTileCallbackContext* context,
                                    void* updateBuffers);

// Who asks for page-table work, and who serves the requests that it causes.
struct RlmTileClient {
  uint64_t AdapterHandle;
  void* Device;
  RlmTileCallback Callback;
};

struct RlmTileQueue {
  void* Queue;
  void* UpdateBuffers;
  uint32_t RingFence;  // With its value, 0 unless the queue's internal batch carries the call.
  uint64_t RingFenceValue;
};

struct RlmTileMemory {
  uint32_t Allocation;
  GpuAddress Address;
};

// The arrays are the application's; those that the DDI lets be null may be null here.
struct RlmTileUpdate {
  RlmTileQueue Target;
  const RlmLayout* Layout;
  uint32_t RegionCount;
  const TiledResourceCoordinate* RegionStarts;
  const TileRegionSize* RegionSizes;
  uint32_t RangeCount;
  const TileRangeKind* RangeKinds;
  const uint32_t* HeapRangeStarts;
  const uint32_t* RangeTileCounts;
  uint32_t Flags;
  uint32_t HeapCount;
  const RlmTileMemory* Heaps;
  RlmTileMemory AuxiliaryTable;
};

struct RlmTileCopy {
  RlmTileQueue Target;
  const RlmLayout* Destination;
  const TiledResourceCoordinate* DestinationStart;
  const RlmLayout* Source;
  const TiledResourceCoordinate* SourceStart;
  const TileRegionSize* RegionSize;
  uint32_t Flags;
};

// Names the address space in which a reserved layout gets its addresses.
struct RlmReservation {
  uint32_t PagingQueue = 0;
  uint64_t Reserved[3]{};
};
static_assert(sizeof(RlmReservation) == 32);

}  // namespace TORVA
