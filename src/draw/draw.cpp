/*
 * Records direct draws, by a short path for those that DrawsPlainly accepts and a long one for the
 * rest. The short path writes changed constants, pipeline state and the primitive. The long path
 * first settles what is owed: barriers, a shader variant, state that driver passes overwrote,
 * constants, stream output buffers and adapter workarounds, and writes the primitive last. Both
 * count the draw through BeginDraw and raise the call index at the end, so that a tool sees the
 * index of the draw in progress.
 */
#include "draw/draw.h"

#include "commandlist/state_commands.h"
#include "draw/graphics_constants.h"
#include "draw/instrumentation.h"
#include "draw/pipeline_binding.h"
#include "draw/restore.h"
#include "draw/root_arguments.h"
#include "draw/shader_variants.h"

namespace TORVA {
namespace {

ChunkList& DrawBatch(CommandList& list) { return list.Batch(PipelineKind::Graphics); }

// The enabled slots stay set, so the buffers are written again for each draw that comes here, and
// DrawsPlainly turns such draws away from the short path.
[[gnu::noinline]] void EmitStreamOutputBuffers(CommandList& list) {
  list.EnsurePipelineState();
  ForEachSetBit(list.StreamOutput.EnabledSlots, [&](uint32_t slot) {
    DrawBatch(list).Emit<hw::SoBuffer>(list.StreamOutput.Buffers[slot]);
  });
  list.RequestFlush({FlushPreset::AfterStreamOutputBuffers});
}

// A null target must have the sample count of the pipeline state that draws to it, which is not
// known until the draw. Without an entry to fill, there is nothing to write and the request is
// simply closed.
void MatchNullTarget(TargetState& targets, uint32_t sampleCount) {
  if (targets.NullTargetEntry)
    *targets.NullTargetEntry = SurfaceStateHeap::NullSurfaceFor(sampleCount);
  targets.NullTargetPending = false;
}

// The hardware would not count the pixels of a shader that kills some and writes no target.
void KeepKilledPixelsCounted(CommandList& list, const GraphicsPipelineState& pipeline) {
  if (!list.Workarounds().OcclusionPixelState || !list.Draw.OcclusionQueryActive ||
      !pipeline.Stages.PsExtra.Get(hw::PsExtra::KillsPixels)) {
    return;
  }
  // Both commands start from the pipeline's own, so that only the bits about render target writes
  // differ. The pipeline state itself is shared and stays unchanged.
  auto& extra = DrawBatch(list).Emit<hw::PsExtra>(pipeline.Stages.PsExtra);
  extra.Set(extra.NoRenderTargetWrite, false);
  auto& blend = DrawBatch(list).Emit<hw::PsBlend>(pipeline.Blend.PsBlend);
  blend.Set(blend.HasWriteableRenderTarget);
}

void StallPeriodically(CommandList& list) {
  constexpr uint32_t DrawsBetweenStalls = 50;
  // The counter moves only on adapters that need this. Draws 50, 100 and so on get a stall, those
  // between them none.
  if (list.Workarounds().StallEveryFiftyDraws &&
      ++list.Draw.DrawsForStall % DrawsBetweenStalls == 0) {
    DrawBatch(list).Emit<hw::PipeControl>(hw::Pipe::CsStall);
  }
}

[[gnu::noinline]] void ApplyDrawWorkarounds(CommandList& list,
                                            const GraphicsPipelineState& pipeline,
                                            VertexAccess access) {
  ReemitHullShader(list, pipeline);
  if (access == VertexAccess::Indexed) KeepKilledPixelsCounted(list, pipeline);
  ApplyTopologyWorkaround(list);
  StallPeriodically(list);
  ForceRenderingOn(list);
}

// Hands the views to the vertex stage, which tells them apart by instance, and answers their count.
[[gnu::noinline]] uint32_t SpreadViewsOverInstances(CommandList& list,
                                                    const ViewInstancingState& views) {
  // A count of 0 is a valid answer, when the mask leaves no view. The constants are then left
  // alone, since nothing will be drawn from them.
  const ActiveViews active(list, views);
  if (active.Count != 0) StoreViewConstants(list, views, active);
  return active.Count;
}

template <VertexAccess Access>
void EmitPrimitive(CommandList& list, const GraphicsPipelineState& pipeline, DrawArguments args) {
  // Each instance is drawn once for each active view: 3 instances and 2 views make 6. Without an
  // active view the product is 0, and the primitive is still written but draws nothing.
  if (pipeline.Views.Replays()) [[unlikely]]
    args.InstanceCount *= SpreadViewsOverInstances(list, pipeline.Views);
  WritePrimitive<Access>(DrawBatch(list).Emit<hw::Primitive>(), args);
}

[[gnu::cold]] void InstrumentDraw(CommandList& list, const GraphicsPipelineState& pipeline) {
  NotifyDraw(list, pipeline);
  EmitInstrumentedStageState(list, pipeline, list.Work.CallIndex);
}

// A draw that DrawsPlainly describes, of the bound pipeline state.
template <VertexAccess Access>
void RecordPlainDraw(CommandList& list, const DrawArguments& args) {
  // DrawsPlainly has found the restore mask empty, so this only counts the draw.
  BeginDraw(list);
  if (list.GraphicsArguments.Dirty) EmitStageConstants(list, list.Pipeline.Bound->AsGraphics());
  list.EnsurePipelineState();
  WritePrimitive<Access>(list.Batch(PipelineKind::Graphics).Emit<hw::Primitive>(), args);
  list.Draw.HasDrawn = true;
  ++list.Work.CallIndex;
}

template <VertexAccess Access>
void RecordDraw(CommandList& list, DrawArguments args) {
  PipelineState* const bound = list.Pipeline.Bound;
  // Tested before anything is recorded, so an empty draw leaves the list as it was, with barriers
  // and restores still pending for the next one.
  if (args.VertexCount == 0 || args.InstanceCount == 0 || !bound || !bound->IsGraphics())
      [[unlikely]] {
    return;
  }
  if (DrawsPlainly(list, *bound)) [[likely]]
    return RecordPlainDraw<Access>(list, args);
  list.FlushBarrierBatch();
  PipelineState& variant = ResolveShaderVariant(list, *bound);
  if (&variant != bound) [[unlikely]]
    ResolvePipelineState(list, variant);
  // Read from the list again, because resolving a variant can replace the bound state; the steps
  // below must all see the same one.
  const GraphicsPipelineState& pipeline = list.Pipeline.Bound->AsGraphics();
  if (list.GetAdapter().ExecutionHook.Enabled) [[unlikely]]
    InstrumentDraw(list, pipeline);

  list.SelectPipeline(PipelineKind::Graphics);
  // Comes before the steps that write state, so that they work from the application's state and
  // not from what a driver pass left behind.
  BeginDraw(list);
  FlushGraphicsRootArguments(list, pipeline);
  FlushStreamOutputBuffers(list);
  // Waits until the variant is settled, as the sample count comes from the pipeline state that
  // will draw.
  if (list.Targets.NullTargetPending) [[unlikely]]
    MatchNullTarget(list.Targets, pipeline.Description.Samples.Count);
  if (pipeline.DriverRootSlot) [[unlikely]]
    SetDriverRootArgument(list, *pipeline.DriverRootSlot, 0);
  if (list.HasDrawWorkarounds()) ApplyDrawWorkarounds(list, pipeline, Access);
  // Follows the steps above because they can change what the pipeline state has to write, and
  // comes before the primitive that depends on it.
  list.EnsurePipelineState();
  if (pipeline.NeedsEndOfWorkFlush) [[unlikely]]
    list.Submission.EndOfWorkFlushDue = true;

  EmitPrimitive<Access>(list, pipeline, args);
  if (Access == VertexAccess::Sequential && list.Draw.OcclusionQueryActive) [[unlikely]]
    KeepKilledPixelsCounted(list, pipeline);
  list.Draw.HasDrawn = true;
  ++list.Work.CallIndex;
}

}  // namespace

void DrawInstanced(CommandList& list, uint32_t vertexCount, uint32_t instanceCount,
                   uint32_t startVertex, uint32_t startInstance) {
  // BaseVertex is left at its default of 0, as it has no meaning without indices.
  RecordDraw<VertexAccess::Sequential>(list,
                                       {vertexCount, instanceCount, startVertex, startInstance});
}

void DrawIndexedInstanced(CommandList& list, uint32_t indexCount, uint32_t instanceCount,
                          uint32_t startIndex, int32_t baseVertex, uint32_t startInstance) {
  // The base vertex moves behind the start instance, because DrawArguments keeps it last. Both are
  // 32 bits wide, so mind the order when changing this list.
  RecordDraw<VertexAccess::Indexed>(
      list, {indexCount, instanceCount, startIndex, startInstance, baseVertex});
}

void BeginDraw(CommandList& list) {
  ++list.Work.Draws;
  // A driver pass sets bits in the mask for what it has overwritten; a set bit also keeps the next
  // draw off the short path.
  if (list.Restore.Mask != RestoreMask::None) [[unlikely]]
    RestoreApplicationState(list);
}

void FlushStreamOutputBuffers(CommandList& list) {
  if (list.StreamOutput.EnabledSlots != 0) [[unlikely]]
    EmitStreamOutputBuffers(list);
}

void ApplyTopologyWorkaround(CommandList& list) {
  using enum PrimitiveTopology;
  if (!list.Workarounds().GuardsStripPreemption()) return;
  const PrimitiveTopology topology = list.Draw.Topology;
  const bool strip =
      topology == LineStrip || topology == TriangleStrip || topology == LineStripAdjacency;
  // The list remembers the setting in force, so a command is written only when it changes: two
  // strips and then a triangle list give one command to disable, none, and one to enable.
  if (strip == list.Draw.ObjectPreemptionDisabled) return;
  EmitObjectPreemption(DrawBatch(list), !strip);
  list.Draw.ObjectPreemptionDisabled = strip;
}

void ReemitHullShader(CommandList& list, const GraphicsPipelineState& pipeline) {
  // Without a hull shader there is no state to lose, so nothing is written.
  if (list.Workarounds().ReemitsHullShader() && pipeline.HasStage(ShaderStage::Hull))
    DrawBatch(list).Emit<hw::Hs>(pipeline.Stages.Hs);
}

void ForceRenderingOn(CommandList& list) {
  if (list.GetAdapter().AilFeatures.AilForceSOLForceRenderingOn.IsEnabled())
    DrawBatch(list).Emit<hw::StreamOut>().Set(hw::StreamOut::Force, hw::ForceRendering::On);
}

void NotifyDraw(CommandList& list, const PipelineState& pipeline) {
  const ToolInterface& tool = list.GetAdapter().ExecutionHook;
  // The tool must have asked for kernel reports as well as set the callback.
  if (tool.ReportKernel && tool.NotifyDraw)
    tool.NotifyDraw(list.GetDevice(), {pipeline.Id, list.Desc().ToolId, list.Work.CallIndex});
}

}  // namespace TORVA
