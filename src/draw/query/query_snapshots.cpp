// The snapshots that BeginQuery and EndQuery store, one handler for each query type.

#include <array>

#include "draw/query/queries.h"
#include "draw/query/query_layout.h"
#include "hw/common_commands.h"
#include "hw/mi_commands.h"
#include "resource/query_heap.h"

namespace TORVA {
namespace {

using hw::Pipe;
using hw::Register;

// Earlier work has written all that it counts before the counters are read.
constexpr Pipe SnapshotFlush = Pipe::DepthCacheFlush | Pipe::DcFlush |
                               Pipe::RenderTargetCacheFlush | Pipe::DepthStall | Pipe::CsStall;

// Each writes one snapshot at its address.
using SnapshotHandler = void (*)(CommandList& list, GpuAddress snapshot, QueryType type);

// Stores a 64-bit counter as two 32-bit registers, low half first, which is the layout that the
// resolves read back.
void StoreRegisterPair(ChunkList& batch, Register source, GpuAddress address) {
  batch.Emit<hw::StoreRegisterMem>(source, address);
  batch.Emit<hw::StoreRegisterMem>(hw::HighHalf(source), address + sizeof(uint32_t));
}

// The pipe control writes the depth count itself, so no register is read. The depth stall makes it
// wait for earlier depth work, whose samples belong in the count. Begin and end both come through
// here.
void SnapshotOcclusion(CommandList& list, GpuAddress snapshot, QueryType) {
  list.Emit<hw::PipeControl>(Pipe::DepthStall, hw::PostSync::WriteDepthCount, snapshot);
  if (list.Workarounds().TracksOcclusionQueries()) list.Draw.OcclusionQueryActive = true;
}

// On a copy list the time comes from the blitter's timestamp register. Elsewhere a pipe control
// writes it, with a stall of the command streamer only on GPUs that need one.
void SnapshotTimestamp(CommandList& list, GpuAddress snapshot, QueryType) {
  if (list.IsCopyList()) {
    list.SelectPipeline(list.CurrentKind() == PipelineKind::None ? list.DefaultKind()
                                                                 : PipelineKind::CopyEngine);
    StoreRegisterPair(list.Batch(), Register::BlitterTimestamp, snapshot);
    return;
  }
  const Pipe stall = FlagsIf(list.Workarounds().StallOnTimestamp, Pipe::CsStall);
  list.Emit<hw::PipeControl>(stall, hw::PostSync::WriteTimestamp, snapshot);
}

// The extra pixel-shader count follows the other counters. Some GPUs want each of its halves read
// from its place before they store it there.
void StoreExtraCounter(CommandList& list, GpuAddress address) {
  ChunkList& batch = list.Batch();
  for (const uint32_t half : {0u, 4u}) {
    if (list.Workarounds().LoadBesideRegisterStore)
      batch.Emit<hw::LoadRegisterMem>(Register::StatisticsReadBack, address + half);
    batch.Emit<hw::StoreRegisterMem>(hw::Offset(Register::ExtraPsInvocations, half),
                                     address + half);
  }
}

// Stores the flush first, then the counters at their listed offsets, then the extra pixel-shader
// count behind them. ResolveStatistics relies on the same offsets in both snapshots of a slot.
void SnapshotStatistics(CommandList& list, GpuAddress snapshot, QueryType type) {
  const auto counters = CountersOf(type);
  ChunkList& batch = list.Batch();
  // Room is reserved for the flush and two register stores for each counter, so 22 stores for the
  // 11 counters of PipelineStatistics and 28 for the 14 of PipelineStatistics1.
  batch.EnsureRoom(sizeof(hw::PipeControl) + counters.size() * 2 * sizeof(hw::StoreRegisterMem));
  batch.Emit<hw::PipeControl>(SnapshotFlush);
  for (const StatisticsCounter& counter : counters) {
    if (counter.Source) {
      StoreRegisterPair(batch, *counter.Source, snapshot + counter.Offset);
    } else {
      // Memory in the heap may hold anything, so the place is zeroed. With 0 in the begin and the
      // end snapshot, the resolve's subtraction also yields 0.
      batch.Emit<hw::StoreQword>(snapshot + counter.Offset, 0);
    }
  }
  // The place is just past the last counter: 88 after 11 counters of 8 bytes, 112 after 14.
  StoreExtraCounter(list, snapshot + SlotLayoutOf(type).ExtraCounter);
}

// The type itself selects the stream, as StreamOf turns StreamOutputStatistics2 into 2. Primitives
// written go to offset 0 and storage needed to 8.
void SnapshotStreamOutput(CommandList& list, GpuAddress snapshot, QueryType type) {
  ChunkList& batch = list.Batch();
  batch.EnsureRoom(sizeof(hw::PipeControl) + 4 * sizeof(hw::StoreRegisterMem));
  batch.Emit<hw::PipeControl>(SnapshotFlush);
  StoreRegisterPair(batch, hw::SoPrimitivesWritten(StreamOf(type)), snapshot);
  StoreRegisterPair(batch, hw::SoStorageNeeded(StreamOf(type)), snapshot + 8);
}

void SnapshotNothing(CommandList&, GpuAddress, QueryType) {}

// By query type.
constexpr std::array<SnapshotHandler, 11> SnapshotHandlers{
    SnapshotOcclusion,    SnapshotOcclusion,
    SnapshotTimestamp,    SnapshotStatistics,
    SnapshotStreamOutput, SnapshotStreamOutput,
    SnapshotStreamOutput, SnapshotStreamOutput,
    SnapshotNothing,      nullptr,
    SnapshotStatistics};

// Finds the address and leaves the rest to the type's handler. For an occlusion query with index
// 5, the begin snapshot is at 5 * 16 = 80 and the end snapshot at 88. The caller must have checked
// the type, because it indexes the handler table directly.
void Snapshot(CommandList& list, const QueryHeap& heap, QueryType type, uint32_t index,
              bool isEnd) {
  const QuerySlotLayout layout = SlotLayoutOf(type);
  const GpuAddress snapshot =
      heap.Memory().GpuVa + uint64_t{layout.SlotSize} * index + (isEnd ? layout.EndOffset : 0);
  // The handlers record into the batch of the current pipeline, so one has to be selected before
  // they run.
  if (list.CurrentKind() == PipelineKind::None) list.SelectPipeline(list.DefaultKind());
  SnapshotHandlers[static_cast<uint32_t>(type)](list, snapshot, type);
}

}  // namespace

void BeginQuery(CommandList& list, const QueryHeap& heap, QueryType type, uint32_t index) {
  Require(IsQueryType(type) && type != QueryType::Timestamp, E_INVALIDARG);
  Snapshot(list, heap, type, index, false);
}

// Only the end is counted as query work, so a begin and end pair counts once, and a timestamp,
// which has no begin, counts too.
void EndQuery(CommandList& list, const QueryHeap& heap, QueryType type, uint32_t index) {
  Require(IsQueryType(type), E_INVALIDARG);
  ++list.Work.Queries;
  Snapshot(list, heap, type, index, true);
}

}  // namespace TORVA
