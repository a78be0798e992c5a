// The first steps of ExecuteIndirect: the pipeline is prepared as for a draw or a dispatch, and
// the commands go to the register loops or to the template path.

#include "draw/indirect/execute_indirect.h"

#include "commandlist/pipeline_packets.h"
#include "draw/dispatch.h"
#include "draw/draw.h"
#include "draw/instrumentation.h"
#include "draw/pipeline_binding.h"
#include "draw/root_arguments.h"
#include "draw/shader_variants.h"
#include "pipeline/kernel_report.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

// From this many commands on, the template path is taken, unless the list asks for the loops.
constexpr uint32_t TemplateCommandCount = 12;
constexpr uint32_t ForcedRegisterPath = 2;

[[gnu::cold]] void ReportIndirect(CommandList& list, const IndirectArguments& call,
                                  uint64_t callIndex) {
  const ToolInterface& tool = list.GetAdapter().ExecutionHook;
  PipelineState* const pipeline = list.Pipeline.Bound;
  if (!pipeline) return;
  const ReportedCall reported{pipeline->Id, list.Desc().ToolId, callIndex};
  if (tool.NotifyIndirect) tool.NotifyIndirect(list.GetDevice(), reported, call.Count);
  if (pipeline->IsGraphics()) {
    EmitInstrumentedStageState(list, pipeline->AsGraphics(), callIndex);
    return;
  }
  // The tool hears which kernel runs, but the commands that the GPU writes keep their own.
  if (tool.OverrideKernel) {
    tool.OverrideKernel(list.GetDevice(), KernelReportId(pipeline->Id, KernelSlot::Compute),
                        reported);
  }
}

// A draw of a pipeline state that replays its views draws nothing when no view is active.
bool HasActiveView(const CommandList& list, const GraphicsPipelineState& pipeline) {
  const ViewInstancingState& views = pipeline.Views;
  return !views.Replays() || ActiveViews(list, views).Count != 0;
}

// Binds the variant that the constants ask for in place of the bound state, of either kind. A
// signature that sets arguments of its own gives each command values that the list cannot see, and
// so runs the base: a variant that an earlier call bound gives way to it. (A replacement's parent
// is compiled quickly, and the replacement stays.)
void BindVariant(CommandList& list, const CommandSignature& signature) {
  PipelineState& bound = *list.Pipeline.Bound;
  if (!signature.Simple) {
    if (bound.Parent && bound.Parent->Mode == CompileMode::Final)
      ResolvePipelineState(list, *bound.Parent);
    return;
  }
  PipelineState& variant = ResolveShaderVariant(list, bound);
  if (&variant != &bound) ResolvePipelineState(list, variant);
}

bool PrepareDraw(CommandList& list, const IndirectArguments& call) {
  if (!BoundGraphicsPipeline(list) || !HasActiveView(list, *BoundGraphicsPipeline(list)))
    return false;
  BindVariant(list, call.Signature);
  const GraphicsPipelineState* const pipeline = BoundGraphicsPipeline(list);
  if (pipeline->DriverRootSlot) {
    const bool drawAddress = pipeline->ReadsDrawArguments && call.Signature.FirstArgumentIsDraw;
    SetDriverRootArgument(
        list, *pipeline->DriverRootSlot,
        drawAddress ? hw::CanonicalAddress(call.Arguments.Address() + call.ArgumentOffset) : 0);
  }
  ForceRenderingOn(list);
  FlushGraphicsRootArguments(list, *pipeline);
  FlushStreamOutputBuffers(list);
  return true;
}

bool PrepareDispatch(CommandList& list, const CommandSignature& signature) {
  PipelineState* const bound = list.Pipeline.Bound;
  if (!bound || !bound->IsCompute() || bound->AsCompute().Kernel.HasNoShader) return false;
  BindVariant(list, signature);
  list.Dispatch.IsIndirect = true;
  FlushComputeRootArguments(list, list.Pipeline.Bound->AsCompute().Kernel);
  return true;
}

bool PreparePipeline(CommandList& list, const IndirectArguments& call) {
  const CommandSignature& signature = call.Signature;
  PipelineState* const bound = list.Pipeline.Bound;
  if (!signature.Simple && bound && bound->IndirectVariant) {
    ResolvePipelineState(list, *bound->IndirectVariant);
    return true;
  }
  if (signature.Dispatch) return PrepareDispatch(list, signature);
  // Such a signature is not simple either: a variant that a draw bound gives way to its base.
  if (signature.MeshDispatch && BoundGraphicsPipeline(list)) BindVariant(list, signature);
  if (signature.MeshDispatch || signature.RayDispatch) return true;
  return PrepareDraw(list, call);
}

}  // namespace

// A call without commands does nothing at all: it flushes, selects and counts nothing, so that what
// an earlier barrier owes is still owed to the next call.
void RecordExecuteIndirect(CommandList& list, const IndirectArguments& call) {
  if (call.MaxCommandCount == 0) return;
  list.FlushBarrierBatch();
  const CommandSignature& signature = call.Signature;
  if (list.IsComputeByDefault() || (signature.Simple && signature.Dispatch)) {
    list.SelectPipeline(PipelineKind::Compute);
    ++list.Work.Dispatches;
  } else {
    list.SelectPipeline(PipelineKind::Graphics);
    BeginDraw(list);
  }
  list.EnsurePipelineState();
  if (PreparePipeline(list, call)) ExecuteIndirect(list, call);
}

void ExecuteIndirect(CommandList& list, const IndirectArguments& call) {
  const uint64_t callIndex = list.Work.CallIndex++;
  if (list.GetAdapter().ExecutionHook.Enabled) ReportIndirect(list, call, callIndex);

  // A signature without arguments has nothing to execute.
  const CommandSignature& signature = call.Signature;
  if (signature.ArgumentCount != 0) {
    const IndirectBatch& batch = list.Indirect;
    if (!signature.Simple || (call.MaxCommandCount >= TemplateCommandCount &&
                              batch.RegisterPathThreshold < ForcedRegisterPath)) {
      ExecuteIndirectPerView(list, call);
    } else if (signature.Dispatch) {
      EmitIndirectDispatchLoop(list, call);
    } else {
      EmitIndirectDrawLoop(list, call);
    }
  }
  if (list.Indirect.Enabled) {
    ++list.Indirect.Calls;
    list.Indirect.Commands += call.MaxCommandCount;
  }
}

}  // namespace TORVA
