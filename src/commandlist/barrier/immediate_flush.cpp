/*
 * Turns a change of resource state into a request and then writes the PIPE_CONTROLs which that
 * request still needs. BuildTransitionFlushRequest records nothing and looks only at the resource,
 * the two states and the engine. EmitBarrierFlushSequence then works through the request in a
 * fixed order: read and vertex caches, written caches, data cache, copy source. The
 * BarrierFlushState passed along remembers what has been written, so barriers that share one state
 * do not pay twice for the same work. The copy-source step alone is handed to RequestFlush instead
 * of being emitted here.
 */
#include "commandlist/barrier/immediate_flush.h"

#include <utility>

#include "commandlist/barrier/resource_states.h"

namespace TORVA {
namespace {

using hw::Pipe;

// Carries its own CsStall, so the command streamer waits for the flush before it goes on.
// CompleteRenderFlush inherits the stall from here.
constexpr Pipe RenderFlush = Pipe::RenderTargetCacheFlush | Pipe::TileCacheFlush | Pipe::CsStall;
constexpr Pipe CompleteRenderFlush =
    RenderFlush | Pipe::DepthCacheFlush | Pipe::DcFlush | Pipe::HdcPipelineFlush;

constexpr FlushRequest FlushForCopySource{
    .Tracked = FlushPreset::UavBarrier,
    .Immediate = PipeControls<Pipe::HdcPipelineFlush | Pipe::CsStall,
                              Pipe::HdcPipelineFlush | RenderFlush | Pipe::CopySourceFlush>,
    .ThenTracked = FlushPreset::CopySource};

// Whether something that is wanted has yet to be done. From then on it counts as done.
bool FirstTime(bool wanted, bool& done) { return wanted && !std::exchange(done, true); }

void EmitGuardedInvalidation(CommandList& list, Pipe flags) {
  SetInvalidationGuard(list, list.Batch(), true);
  list.Emit<hw::PipeControl>(flags);
  SetInvalidationGuard(list, list.Batch(), false);
}

// The post-sync write happens only after the flush has finished. Nothing here reads the value
// back.
void EmitCompletedFlush(CommandList& list, Pipe flags) {
  list.Emit<hw::PipeControl>(flags, hw::PostSync::WriteImmediate,
                             list.GetDevice().ConstantPage.ScratchAddress());
}

void EmitRenderFlush(CommandList& list, const BarrierFlushRequest& request) {
  WriteStallBeforeFlush(list, list.Batch());
  EmitCompletedFlush(list, request.Subject ? RenderFlush : CompleteRenderFlush);
}

void EmitTargetedFlush(CommandList& list, const WrittenThrough& written) {
  WriteStallBeforeFlush(list, list.Batch());
  EmitCompletedFlush(list, Pipe::CsStall | FlagsIf(written.Uav, Pipe::HdcPipelineFlush) |
                               FlagsIf(written.Depth, Pipe::DepthCacheFlush) |
                               FlagsIf(written.RenderTarget, Pipe::RenderTargetCacheFlush));
}

void InvalidateForBarrier(BarrierFlushState& state, CommandList& list,
                          const BarrierFlushRequest& request) {
  if (FirstTime(request.InvalidateReads, state.ReadCachesInvalidated)) {
    // Earlier work has to finish first, or it could refill the read caches after they were
    // invalidated.
    list.Emit<hw::PipeControl>(Pipe::CsStall);
    EmitGuardedInvalidation(list, Pipe::ReadOnlyCacheInvalidate | Pipe::StateCacheInvalidate |
                                      Pipe::TextureCacheInvalidate |
                                      FlagsIf(list.Workarounds().HdcFlush, Pipe::HdcPipelineFlush));
  }
  if (FirstTime(request.InvalidateVertexInputs, state.VertexInputsInvalidated))
    EmitGuardedInvalidation(list, Pipe::ReadOnlyCacheInvalidate | Pipe::VfCacheInvalidate);
}

void FlushWritesForBarrier(BarrierFlushState& state, CommandList& list,
                           const BarrierFlushRequest& request) {
  // This path keeps its own flag and leaves state.Flushed alone, so a later barrier on an ordinary
  // resource still gets its targeted flush.
  if (!request.Subject || request.Subject->NeedsFullFlush) {
    if (!std::exchange(state.RenderFlushDone, true)) EmitCompletedFlush(list, CompleteRenderFlush);
    return;
  }
  // Flushed is not consulted here: EmitTargetedFlush leaves out the tile cache, so an earlier one
  // cannot stand in for this flush.
  if (request.IndirectFlush) {
    EmitRenderFlush(list, request);
  } else if (!state.Flushed.Covers(request.Written)) {
    EmitTargetedFlush(list, request.Written);
  }
  // Only the latest request is remembered, so an earlier kind of flush may be written again.
  state.Flushed = request.Written;
}

}  // namespace

BarrierFlushRequest BuildTransitionFlushRequest(const Resource& resource, ResourceStates before,
                                                ResourceStates after, bool onComputeEngine) {
  using enum ResourceStates;
  constexpr ResourceStates VertexInputs = VertexAndConstantBuffer | IndexBuffer;

  BarrierFlushRequest request{.Subject = &resource};
  // A move from Common to IndexBuffer asks for both invalidations, since Common may stand for any
  // read, but for no write flush, since Common holds none of the write bits.
  request.InvalidateReads = IsCommonOr(before, StateGroup::Reads);
  // When the buffer is about to be copied into, the old use decides, because the vertex caches may
  // hold contents that the copy replaces. Otherwise the new use decides.
  request.InvalidateVertexInputs = HasAny(after, CopyDest)
                                       ? HasAny(before, VertexInputs | StreamOut)
                                       : HasAny(after, VertexInputs);
  if (HasAny(before, StateGroup::Writes) && !onComputeEngine) {
    request.FlushWrites = true;
    request.IndirectFlush = HasAny(after, StreamOut | IndirectArgument);
    request.Written = {.RenderTarget = HasAny(before, StateGroup::ColorWrites),
                       .Depth = HasAny(before, DepthWrite),
                       .Uav = HasAny(before, UnorderedAccess)};
  }
  request.UavBarrier = HasAny(before, UnorderedAccess);
  request.CopySourceFlush =
      resource.Has(AuxMask::SamplerFeedback) && (after == CopySource || after == ResolveSource);
  return request;
}

void EmitBarrierFlushSequence(BarrierFlushState& state, CommandList& list,
                              const BarrierFlushRequest& request) {
  InvalidateForBarrier(state, list, request);
  if (request.FullRenderFlush) {
    EmitRenderFlush(list, request);
    state.Flushed = {.RenderTarget = true, .Depth = true, .Uav = true};
  }
  if (request.FlushWrites) FlushWritesForBarrier(state, list, request);
  if (FirstTime(request.UavBarrier, state.DataCacheFlushed))
    EmitGuardedInvalidation(list, Pipe::DcFlush | Pipe::TextureCacheInvalidate | Pipe::CsStall);
  if (FirstTime(request.CopySourceFlush, state.CopySourceFlushed))
    list.RequestFlush(FlushForCopySource);
}

}  // namespace TORVA
