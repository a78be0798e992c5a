/*
 * Turns owed cache work into PIPE_CONTROL commands. EmitPipelineFlush splits one FlushWork into a
 * flush, a stall where one is needed and an invalidation, in that order. The tracker's methods
 * merge work for each pipeline kind, write it through that function and leave an empty entry
 * behind.
 */
#include "commandlist/coherency_tracker.h"

#include <utility>

#include "hw/common_commands.h"

namespace TORVA {
namespace {

using hw::Pipe;

// Work that names no stall still gets the command streamer stall, and Depth wins over
// PixelScoreboard when both are set.
constexpr Pipe StallFlag(Stall stalls, Cache caches) {
  if (stalls == Stall{} || HasAny(stalls, Stall::CommandStreamer) || HasAny(caches, Cache::Tile)) {
    return Pipe::CsStall;
  }
  if (HasAny(stalls, Stall::Depth)) return Pipe::DepthStall;
  return FlagsIf(HasAny(stalls, Stall::PixelScoreboard), Pipe::PixelScoreboardStall);
}

constexpr Pipe FlushFlags(Cache caches, FlushExtra extras) {
  return FlagsIf(HasAny(caches, Cache::RenderTarget), Pipe::RenderTargetCacheFlush) |
         FlagsIf(HasAny(caches, Cache::Depth), Pipe::DepthCacheFlush | Pipe::DepthStall) |
         FlagsIf(HasAny(caches, Cache::Tile), Pipe::TileCacheFlush) |
         FlagsIf(HasAny(caches, Cache::Data), Pipe::DcFlush) |
         FlagsIf(HasAny(caches, Cache::DataPort), Pipe::HdcPipelineFlush) |
         FlagsIf(HasAny(caches, Cache::Compression), Pipe::CopySourceFlush) |
         FlagsIf(HasAny(extras, FlushExtra::FastClearFlush), Pipe::FastClearFlush) |
         FlagsIf(HasAny(extras, FlushExtra::MediaStateClear), Pipe::MediaStateClear) |
         FlagsIf(HasAny(extras, FlushExtra::PipeControlFlush), Pipe::PipeControlFlush);
}

constexpr Pipe InvalidateFlags(Cache caches) {
  return FlagsIf(HasAny(caches, Cache::VertexFetch), Pipe::VfCacheInvalidate) |
         FlagsIf(HasAny(caches, Cache::Texture), Pipe::TextureCacheInvalidate) |
         FlagsIf(HasAny(caches, Cache::State), Pipe::StateCacheInvalidate) |
         FlagsIf(HasAny(caches, Cache::Command), Pipe::CommandCacheInvalidate) |
         FlagsIf(HasAny(caches, Cache::L3ReadOnly), Pipe::ReadOnlyCacheInvalidate) |
         FlagsIf(HasAny(caches, Cache::Constant), Pipe::ConstantCacheInvalidate);
}

}  // namespace

void EmitPipelineFlush(ChunkList& batch, const FlushWork& work) {
  if (!work.IsDue()) return;
  const Pipe stall = StallFlag(work.Stalls, work.Caches);
  // Of the extras, only MediaStateClear brings about a flush command by itself. FastClearFlush and
  // PipeControlFlush are written only along with one.
  const bool flushes =
      HasAny(work.Caches, FlushedCaches) || HasAny(work.Extras, FlushExtra::MediaStateClear);
  // A cache that is in both masks counts as flushed, so it does not cause an invalidation command
  // by itself.
  const bool invalidates = HasAny(work.Caches, InvalidatedCaches & ~FlushedCaches);

  if (flushes) batch.Emit<hw::PipeControl>(stall | FlushFlags(work.Caches, work.Extras));
  if (invalidates) {
    // A cache that is invalidated while earlier work still reads it would fill with old data again.
    const bool needsStall =
        flushes ? stall != Pipe::CsStall : work.Stalls != Stall::NotBeforeInvalidation;
    // RenderTarget and Texture with a Depth stall give three commands: the flush with DepthStall,
    // this CsStall, then the invalidation. With no stall named, the flush already carries CsStall
    // and this one is left out.
    if (needsStall) batch.Emit<hw::PipeControl>(Pipe::CsStall);
    batch.Emit<hw::PipeControl>(InvalidateFlags(work.Caches));
  } else if (!flushes && work.Stalls != Stall{}) {
    batch.Emit<hw::PipeControl>(stall);
  }
}

void CoherencyTracker::EmitAndClear(FlushWork& pending, ChunkList& batch) {
  EmitPipelineFlush(batch, pending);
  pending = {};
}

void CoherencyTracker::MovePendingWork(PipelineKind from, PipelineKind to) {
  // The source is emptied before the merge, so moving a kind's work onto itself does not lose it.
  Merge(to, std::exchange(m_pending[from], {}));
}

void CoherencyTracker::FlushAllPendingPipeControls(ChunkList& batch) {
  // The work of every kind goes into the one batch that is passed in, not into each kind's own
  // stream.
  for (const PipelineKind kind : AllPipelineKinds) EmitPendingPipeControl(kind, batch);
}

}  // namespace TORVA
