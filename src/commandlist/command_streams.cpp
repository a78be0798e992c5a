/*
 * Ties the streams of a command list to the shared pools and gives their memory back at the end.
 * One table pairs each stream with its pool and tag, and attaching, parking, shadow upload and the
 * fence query all walk it. A stream's position there is also the slot for its chunk nodes, so
 * Attach and the destructor must see the same order. The indirect patches stand outside the table
 * because they are attached only on request.
 */
#include "commandlist/command_streams.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <utility>

#include "device/memory/fast_memcpy.h"

namespace TORVA {
namespace {

// Refers to the stream rather than owning it, so a table must not outlive the CommandStreams it
// was made from.
struct StreamRow {
  ChunkList& Stream;
  StreamPool Pool;
  // Without a tag, the stream is initialized with a null one.
  std::optional<ChunkTag> Tag;
};

// The streams that every list attaches.
auto RowsOf(CommandStreams& streams) {
  // A new row needs no other change to be attached, parked and searched for shadows, but it moves
  // the slots of the rows behind it.
  return std::to_array<StreamRow>({
      {streams.Batches[PipelineKind::Graphics], StreamPool::Batches, ChunkTag::Graphics},
      {streams.Batches[PipelineKind::Compute], StreamPool::Batches, ChunkTag::Compute},
      {streams.Batches[PipelineKind::Blit], StreamPool::Batches, ChunkTag::Blit},
      {streams.Batches[PipelineKind::CopyEngine], StreamPool::Batches, ChunkTag::CopyEngine},
      {streams.Placed, StreamPool::Placed, ChunkTag::Placed},
      {streams.Batches[PipelineKind::MetaCommand], StreamPool::Batches, ChunkTag::MetaCommand},
      {streams.Markers, StreamPool::Markers},
      {streams.SurfaceStates, StreamPool::SurfaceStates},
      {streams.BindingTables, StreamPool::BindingTables},
      {streams.RootArguments, StreamPool::RootArguments},
      {streams.DynamicState, StreamPool::DynamicState},
      {streams.SecondDynamicState, StreamPool::DynamicState},
      {streams.Templates, StreamPool::Templates},
      {streams.DynamicMemory, StreamPool::DynamicMemory},
      {streams.ComputeRootArguments, StreamPool::ComputeRootArguments},
      {streams.Vertices, StreamPool::Vertices},
      {streams.SpareBatch, StreamPool::SpareBatches, ChunkTag::Graphics},
      {streams.SpareHostMemory, StreamPool::SpareHostMemory},
      {streams.BlitDescriptors, StreamPool::BlitDescriptors},
      {streams.BlitObjects, StreamPool::BlitObjects},
      {streams.SpareCommands, StreamPool::SpareCommands},
      {streams.CommandData, StreamPool::CommandData},
  });
}

// Visits the chunks of the streams that have shadows where there is local memory.
template <class Visit>
void ForEachShadowableChunk(CommandStreams& streams, Visit visit) {
  const auto visitStream = [&](const ChunkList& stream) {
    // A stream that was never attached has no pool, as with the indirect patches of a list that
    // did not ask for them.
    if (!stream.Pool() || !stream.Pool()->Policy().Shadowed) return;
    for (const MemoryChunk& chunk : stream) visit(chunk);
  };
  for (const StreamRow& row : RowsOf(streams)) visitStream(row.Stream);
  visitStream(streams.IndirectPatches);
}

}  // namespace

void SurfaceStateHeap::GrowSurfaceHeap(uint64_t request) {
  Grow(request);
  // Aligns the first surface state in the new memory; the others follow one after another.
  Advance(Gap(hw::SurfaceState::Alignment));
  // Puts one null surface for each sample count at the start, with the base-2 logarithm as its
  // index: the one for 4 samples is at index 2.
  for (uint32_t samplesLog2 = 0; samplesLog2 < NullSurfaceCount; ++samplesLog2) {
    auto& surface = *new (Advance(sizeof(hw::SurfaceState))) hw::SurfaceState();
    surface.Set(surface.SamplesLog2, samplesLog2);
  }
}

// The place of the indirect patches among the streams, behind the rows.
constexpr size_t IndirectPatchesStream =
    std::tuple_size_v<decltype(RowsOf(std::declval<CommandStreams&>()))>;
// The 22 rows take slots 0 to 21 and the indirect patches slot 22, so MaxStreams must be at least
// 23.
static_assert(IndirectPatchesStream < StreamPools::MaxStreams);

CommandStreams::~CommandStreams() {
  const auto park = [&](size_t stream, ChunkList& list) {
    list.Reset();
    // A list that never attached has no pools to keep its nodes.
    if (m_pools) m_pools->KeepChunkNodes(stream, list);
  };
  const auto rows = RowsOf(*this);
  for (size_t i = 0; i < rows.size(); ++i) {
    // CommandData borrows no chunk nodes in Attach, so none are handed back here.
    if (rows[i].Pool != StreamPool::CommandData) park(i, rows[i].Stream);
  }
  park(IndirectPatchesStream, IndirectPatches);
}

void CommandStreams::Attach(std::shared_ptr<StreamPools> pools, bool withIndirectPatches) {
  // This share keeps the pools alive until the destructor has parked the streams, even if the
  // command pool is gone by then.
  m_pools = std::move(pools);
  const auto attach = [&](size_t stream, const StreamRow& row) {
    row.Stream.Init((*m_pools)[row.Pool], 0, 0, row.Tag ? m_pools->Tag(*row.Tag) : nullptr);
    if (row.Pool != StreamPool::CommandData) m_pools->LendChunkNodes(stream, row.Stream);
  };
  const auto rows = RowsOf(*this);
  for (size_t i = 0; i < rows.size(); ++i) attach(i, rows[i]);
  if (withIndirectPatches) {
    attach(IndirectPatchesStream, {IndirectPatches, StreamPool::Batches, ChunkTag::Graphics});
  }
}

void CommandStreams::UploadShadowChunks() {
  ForEachShadowableChunk(*this, [](const MemoryChunk& chunk) {
    // Only the used bytes are copied, so anything written to a chunk after this call does not
    // reach its shadow until the next one.
    if (chunk.Record.ShadowedCpuVa)
      FastMemcpy(chunk.Record.ShadowedCpuVa, chunk.CpuBase, chunk.Used);
  });
}

uint64_t CommandStreams::HighestPagingFence() {
  // Stays 0 when no stream has a shadowed pool, which leaves nothing to wait for.
  uint64_t fence = 0;
  ForEachShadowableChunk(*this, [&](const MemoryChunk& chunk) {
    fence = std::max(fence, chunk.Record.PagingFenceValue);
  });
  return fence;
}

}  // namespace TORVA
