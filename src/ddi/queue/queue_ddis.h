// The bodies of the command-queue table.

#pragma once

#include <cstdint>

#include "platform/ddi/command_queue.h"
#include "platform/ddi/tiles.h"

namespace TORVA {

// Stateless entry points whose addresses go into the queue table. They return nothing, so failures
// reach the runtime through the error callback of the queue's device, and a null queue makes a
// call do nothing.
struct DdiCommandQueue {
  // The array may be null only when the count is zero.
  static void ExecuteCommandLists(D3D12DDI_HCOMMANDQUEUE, uint32_t count,
                                  const D3D12DDI_HCOMMANDLIST*) noexcept;
  // The resource is required and the heap is optional. The tile counts may be null for up to one
  // range.
  static void UpdateTileMappings(D3D12DDI_HCOMMANDQUEUE, D3D10DDI_HRESOURCE, uint32_t regionCount,
                                 const TiledResourceCoordinate* regionStarts,
                                 const TileRegionSize* regionSizes, D3D12DDI_HHEAP,
                                 uint32_t rangeCount, const TileRangeKind* rangeKinds,
                                 const uint32_t* heapRangeStarts, const uint32_t* rangeTileCounts,
                                 uint32_t flags) noexcept;
  // Both resources are required; the coordinates and the size pass through unchecked.
  static void CopyTileMappings(D3D12DDI_HCOMMANDQUEUE, D3D10DDI_HRESOURCE hDestination,
                               const TiledResourceCoordinate* destinationStart,
                               D3D10DDI_HRESOURCE hSource,
                               const TiledResourceCoordinate* sourceStart,
                               const TileRegionSize* regionSize, uint32_t flags) noexcept;

  // The runtime signals and waits for its fences itself. It asks only on which nodes to signal.
  static void QueueSlot5(D3D12DDI_HCOMMANDQUEUE, FenceOperation*) noexcept;
  // Does nothing and leaves the record as it was.
  static void QueueSlot6(D3D12DDI_HCOMMANDQUEUE, FenceOperation*) noexcept;
};

}  // namespace TORVA
