#include "draw/pipeline_binding.h"

#include <algorithm>
#include <shared_mutex>

#include "base/memory.h"
#include "commandlist/compute_commands.h"
#include "commandlist/state_commands.h"
#include "draw/graphics_state.h"
#include "draw/root_arguments.h"
#include "draw/view_instancing.h"
#include "pipeline/rebuild.h"
#include "platform/ddi/command_list_ddis.h"

namespace TORVA {
namespace {

// For a state that was compiled quickly: the first bind asks for its rebuild.
[[gnu::noinline]] PipelineState& ResolveReplacement(PipelineState& pipeline) {
  PipelineState& resolved = ReadyReplacement(pipeline);
  if (&resolved == &pipeline) RequestRecompile(pipeline, TaskPriority::Normal);
  return resolved;
}

// Every list that binds the state shares this byte's cache line, so it is written only once.
void MarkBound(PipelineState& pipeline) {
  std::atomic<bool>& bound = pipeline.Rebuild.Bound;
  if (!bound.load(std::memory_order_relaxed)) bound = true;
}

void UpdateRegisterOverride(CommandList& list, const PipelineState& pipeline) {
  const bool overrides = pipeline.NeedsRegisterOverride && pipeline.IsGraphics();
  if (overrides == list.Draw.PipelineOverridesPreemption) return;
  if (list.Workarounds().OverrideRegister2580) EmitPreemptionOverride(list.Batch(), overrides);
  list.Draw.PipelineOverridesPreemption = overrides;
}

// For AilCheckInputTopology: patches must have the size that the hull shader expects.
void MatchPatchTopology(CommandList& list, uint32_t controlPoints) {
  const Adapter& adapter = list.GetAdapter();
  const PrimitiveTopology patches = PatchListTopology(controlPoints);
  // The saved topology differs from the current one after it was corrected for another shader.
  const bool matches = list.Draw.Topology == patches && list.Restore.Topology == patches;
  if (adapter.AilFeatures.AilCheckInputTopology.IsEnabled() && !matches)
    adapter.InternalCommandListFuncs[ListDdi::IaSetTopology](list.Handle(), patches);
}

void BindGraphics(CommandList& list, GraphicsPipelineState& pipeline) {
  // After a failure the commands in force and the stages' constants are partly the old state's and
  // partly the new one's, so nothing can be drawn with either, and no delta can build on them.
  ScopeExit unbind([&] { list.Pipeline.Bound = nullptr; });
  ApplyDynamicPipelineState(list, pipeline);
  unbind.Dismiss();

  list.Current().Graphics = &pipeline;
  // Setting a topology goes by the bound state, which must not be the old one.
  list.Pipeline.Bound = &pipeline;
  if (pipeline.InputControlPoints != 0) MatchPatchTopology(list, pipeline.InputControlPoints);
  // The mask belongs to the list, so it also holds for the states that are bound after it was set.
  if (list.Draw.ViewInstanceMask != 0) [[unlikely]]
    SetViewInstanceMask(list, list.Draw.ViewInstanceMask);
}

void BindCompute(CommandList& list, ComputePipelineState& pipeline) {
  const ComputeKernel& kernel = pipeline.Kernel;
  if (kernel.NeedsPipelineSelect) {
    list.Pipeline.SelectedComputePipeline = list.Current().PipelineChanged = true;
    EmitPipelineSelect(list.Batch(PipelineKind::Compute), list.Info(), PipelineSelectKind::Gpgpu);
  }
  FlushComputeState(list, list.Compute, kernel, kernel.KernelStartOffset);
  list.ComputeArguments.Dirty = true;
  list.Pipeline.Bound = list.Current().Compute = &pipeline;
}

}  // namespace

void ResolvePipelineState(CommandList& list, PipelineState& requested) {
  PipelineState& pipeline =
      requested.Mode == CompileMode::Final ? requested : ResolveReplacement(requested);
  if (&pipeline == list.Pipeline.Bound) return;

  UpdateRegisterOverride(list, pipeline);
  VariantCache& variants = list.Pipeline.Variants;
  if (variants.Owner != &pipeline) {
    variants.Owner = &pipeline;
    variants.Variant = nullptr;
  }
  if (!list.RememberedTables.empty()) [[unlikely]]
    ReplayDescriptorTables(list, pipeline);
  MarkBound(pipeline);
  if (pipeline.IsGraphics()) {
    BindGraphics(list, pipeline.AsGraphics());
  } else {
    BindCompute(list, pipeline.AsCompute());
  }
  list.Pipeline.ScratchSize = std::max<uint64_t>(list.Pipeline.ScratchSize, pipeline.ScratchSize);
}

}  // namespace TORVA
