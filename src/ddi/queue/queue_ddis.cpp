/*
 * Checks the raw arguments of the command-queue DDIs and passes them to CommandQueue in the form
 * that it takes. Work runs through QueueFrame, which ignores a null queue and reports a failure to
 * the device that owns the queue, since these DDIs return nothing. Unlike the device frames, it
 * calls no sibling.
 */
#include "ddi/queue/queue_ddis.h"

#include "adapter/debug_output.h"
#include "ddi/frames.h"
#include "queue/command_queue.h"
#include "resource/heap.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

// Without a queue there is nobody to tell of a failure.
template <class Work>
void QueueFrame(D3D12DDI_HCOMMANDQUEUE hQueue, Work work) noexcept {
  CommandQueue* const queue = hQueue.ObjectOrNull();
  if (!queue) return;
  // Guard turns an exception into a result, so nothing escapes the noexcept callers.
  const HRESULT result = Guard([&] { work(*queue); });
  // Any result but S_OK is reported, not only failure codes.
  if (result != S_OK) queue->GetDevice().ReportError(result);
}

}  // namespace

void DdiCommandQueue::ExecuteCommandLists(D3D12DDI_HCOMMANDQUEUE hQueue, uint32_t count,
                                          const D3D12DDI_HCOMMANDLIST* lists) noexcept {
  QueueFrame(hQueue, [&](CommandQueue& queue) {
    // This return comes before the check of the array, so a null array is fine when the count is
    // zero.
    if (count == 0) return;
    // Required rejects a null array and yields its first element, whose address with the count
    // forms the span. The handles inside are not checked here.
    queue.ExecuteCommandLists({&Required(lists), count});
    TraceExecuteNoOp();
  });
}

void DdiCommandQueue::UpdateTileMappings(D3D12DDI_HCOMMANDQUEUE hQueue,
                                         D3D10DDI_HRESOURCE hResource, uint32_t regionCount,
                                         const TiledResourceCoordinate* regionStarts,
                                         const TileRegionSize* regionSizes, D3D12DDI_HHEAP hHeap,
                                         uint32_t rangeCount, const TileRangeKind* rangeKinds,
                                         const uint32_t* heapRangeStarts,
                                         const uint32_t* rangeTileCounts, uint32_t flags) noexcept {
  QueueFrame(hQueue, [&](CommandQueue& queue) {
    // The tile counts may be omitted for no range or a single one. With two or more, the counts
    // are needed to tell how the tiles are divided among the ranges.
    Require(rangeCount <= 1 || rangeTileCounts);
    // The resource must exist, but a null heap is passed on as a null pointer. The region and
    // range arrays also go on unchecked, so their nulls are for the queue to interpret.
    queue.UpdateTileMappings(Required(hResource), hHeap.ObjectOrNull(),
                             {.RegionCount = regionCount,
                              .RegionStarts = regionStarts,
                              .RegionSizes = regionSizes,
                              .RangeCount = rangeCount,
                              .RangeKinds = rangeKinds,
                              .HeapRangeStarts = heapRangeStarts,
                              .RangeTileCounts = rangeTileCounts,
                              .Flags = flags});
  });
}

void DdiCommandQueue::CopyTileMappings(D3D12DDI_HCOMMANDQUEUE hQueue,
                                       D3D10DDI_HRESOURCE hDestination,
                                       const TiledResourceCoordinate* destinationStart,
                                       D3D10DDI_HRESOURCE hSource,
                                       const TiledResourceCoordinate* sourceStart,
                                       const TileRegionSize* regionSize, uint32_t flags) noexcept {
  QueueFrame(hQueue, [&](CommandQueue& queue) {
    // Both handles are resolved before the queue is called, so a null one throws with no mapping
    // copied. The queue receives the layout resources, not the Resource objects that the handles
    // lead to.
    queue.CopyTileMappings({.Destination = Required(hDestination).Main.LayoutResource,
                            .DestinationStart = destinationStart,
                            .Source = Required(hSource).Main.LayoutResource,
                            .SourceStart = sourceStart,
                            .RegionSize = regionSize,
                            .Flags = flags});
  });
}

void DdiCommandQueue::QueueSlot5(D3D12DDI_HCOMMANDQUEUE hQueue, FenceOperation* signal) noexcept {
  // The answer is written into the caller's own record. The queue itself is not used, but with a
  // null queue the frame returns early and the mask stays unchanged.
  QueueFrame(hQueue, [&](CommandQueue&) { Required(signal).NodeMask = FenceOperation::EveryNode; });
}

// Nothing is read or written, so even null arguments are harmless, and the table still has a
// callable entry here.
void DdiCommandQueue::QueueSlot6(D3D12DDI_HCOMMANDQUEUE, FenceOperation*) noexcept {}

}  // namespace TORVA
