/*
 * Turns a graphics pipeline state into commands on the list's graphics batch.
 * ApplyDynamicPipelineState copies the packets in which the new state differs from the bound one,
 * then adds what also depends on the list, such as push-constant shares, pending overrides, the
 * sample pattern and a substitute pixel shader during occlusion queries. A later packet replaces
 * an earlier one of its kind, so the overrides must come after the copied packets. The helpers
 * record what they sent in the list, where the next switch finds it.
 */
#include "draw/graphics_state.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "commandlist/pipeline_packets.h"
#include "commandlist/stage_constant_upload.h"
#include "pipeline/graphics/state_delta.h"

namespace TORVA {
namespace {

constexpr FlushRequest FlushOnBlendChange{FlushPreset::StallWorkaround,
                                          PipeControls<hw::Pipe::CsStall>, FlushTiming::Deferred};

// How the push-constant space is shared, in KiB, by the number of stages that share it. The stages
// take their shares in the order of their bits.
constexpr uint32_t PushConstantShares[hw::StageCount + 1][hw::StageCount] = {
    {}, {32}, {16, 16}, {12, 12, 8}, {8, 8, 8, 8}, {6, 8, 6, 6, 6}};

// Emits a command for stages without a share too, so that an allocation from an earlier sharing
// does not stay behind and overlap the new ones.
[[gnu::cold]] void SetPushConstantAllocation(CommandList& list, uint32_t stages) {
  constexpr uint32_t ReservedKiB = 4;
  const auto& shares = PushConstantShares[std::popcount(stages)];
  const uint32_t reserved = list.Workarounds().PushConstantsStartAt4K ? ReservedKiB : 0;

  for (const ConstantStage stage : ConstantStages) {
    auto& command = list.Batch(PipelineKind::Graphics).Emit<hw::PushConstantAlloc>(stage.Command);
    if (!(stages & StageBit(stage.Shader))) continue;

    // The number of lower bits set in the mask is the stage's position among the sharers, and its
    // end is the sum of the shares up to its own. With three sharers the shares are 12, 12 and 8,
    // so the third has share 2 and spans 24 to 32 KiB.
    const int share = std::popcount(stages & (StageBit(stage.Shader) - 1));
    const uint32_t end = std::accumulate(shares, shares + share + 1, 0u);
    // A reserved start costs the first sharer alone: of two stages, the first gets 4 to 16 KiB and
    // the second still 16 to 32. The smallest first share is 6, so the size stays positive.
    const uint32_t start = std::max(end - shares[share], reserved);
    command.Set(command.OffsetInKb, start);
    command.Set(command.SizeInKb, end - start);
  }
  list.Pipeline.PushConstantStages = stages;
}

// Sharing the space anew stalls the pipeline, so a stage keeps its share once it has one.
void UpdatePushConstantAllocation(CommandList& list, uint32_t pipelineStages) {
  using enum ShaderStage;
  constexpr uint32_t Always = StageBit(Vertex) | StageBit(Pixel);
  constexpr uint32_t OnDemand = StageBit(Geometry) | StageBit(Hull) | StageBit(Domain);
  // The on-demand stages join with the first pipeline that has them. A first geometry shader, for
  // example, takes the shares from 16 and 16 to 12, 12 and 8, and later pipelines without one keep
  // that split.
  const uint32_t stages = list.Pipeline.PushConstantStages | Always | (pipelineStages & OnDemand);
  if (stages != list.Pipeline.PushConstantStages) SetPushConstantAllocation(list, stages);
}

// Copies the pipeline's own packet so that its other fields survive. A value that none of the
// tests matches sends that packet unchanged.
[[gnu::cold]] void EmitStripCutOverride(ChunkList& batch, const hw::Vf& own, StripCutValue cut) {
  auto& vf = batch.Emit<hw::Vf>(own);
  if (cut == StripCutValue::Disabled) vf.Set(vf.CutIndexEnable, false);
  if (cut == StripCutValue::Index16 || cut == StripCutValue::Index32) {
    vf.Set(vf.CutIndexEnable);
    vf.Set(vf.CutIndex, cut == StripCutValue::Index16 ? UINT16_MAX : UINT32_MAX);
  }
}

[[gnu::cold]] void EmitDepthBiasOverride(ChunkList& batch, const hw::Raster& own,
                                         const DepthBias& bias) {
  auto& raster = batch.Emit<hw::Raster>(own);
  raster.Set(raster.DepthBias, bias.Constant);
  raster.Set(raster.SlopeScaledDepthBias, bias.SlopeScaled);
  raster.Set(raster.DepthBiasClamp, bias.Clamp);
}

void EmitDepthStencilState(CommandList& list, ChunkList& batch,
                           const DepthStencilCommands& commands) {
  EmitWmDepthStencil(list, batch, commands);
  auto& bounds = batch.Emit<hw::DepthBounds>();
  bounds.Set(bounds.KeepRange);
  bounds.Set(bounds.Enable, commands.DepthBounds.Get(bounds.Enable));
}

void SwitchStageConstants(CommandList& list, const GraphicsPipelineState& pipeline,
                          const GraphicsPipelineState* previous) {
  UploadPipelineStageConstants(list, pipeline);
  list.Pipeline.RunsPerSample = pipeline.RunsPerSample;
  list.StageConstants.Stages = pipeline.StageMask;
  list.StageConstants.PreviousStages =
      previous ? previous->StageMask : StageConstantState::EveryStage;
}

// A complete packet set takes the standard pattern for granted, and no set between two pipelines
// with that pattern touches positions that the application has set.
void TrackSamplePattern(CommandList& list, const GraphicsPipelineState& pipeline, bool sentDelta) {
  // There are three cases. A center-pattern pipeline marks the pattern as custom. Leaving such a
  // pipeline brings the standard pattern back, which a delta between the two already contains, so
  // the packet is emitted here only after a complete set. A custom pattern that the last pipeline
  // did not bring stays as it is.
  PipelineState* const last = list.Current().Graphics;
  if (pipeline.Rasterizer.UsesCenterPattern) {
    list.Draw.CustomSamplePattern = list.Draw.ChangedSamplePattern = true;
  } else if (list.Draw.CustomSamplePattern && last &&
             last->AsGraphics().Rasterizer.UsesCenterPattern) {
    if (!sentDelta) list.Batch(PipelineKind::Graphics).Emit<hw::SamplePattern>();
    list.Draw.CustomSamplePattern = false;
  }
}

// With a forced sample count, the hardware counts only the samples that a pixel shader has seen.
[[gnu::cold]] void EmitNullPixelShader(CommandList& list, GraphicsPipelineState& pipeline) {
  const hw::Ps& own = pipeline.Stages.Ps;
  // The kernel may be at any of three start addresses, so the shader counts as absent only if all
  // of them are zero.
  const bool hasKernel =
      own.Get(own.KernelStart) || own.Get(own.KernelStart1) || own.Get(own.KernelStart2);
  if (!list.Workarounds().NullPixelShaderForOcclusion || hasKernel ||
      pipeline.Rasterizer.Raster.Get(hw::Raster::ForcedSampleCount) == 0) {
    return;
  }
  const GpuAddress kernel = pipeline.NullPixelShader();
  list.Batch(PipelineKind::Graphics).Emit<hw::Ps>(own).Set(own.KernelStart, kernel);
}

// Pixels of such pipelines may pass each other, which is safe only while they blend alike.
bool IsOrderIndependent(const GraphicsPipelineState& pipeline) {
  return pipeline.Stages.Ps.Get(hw::Ps::OrderIndependent);
}

}  // namespace

void ApplyDynamicPipelineState(CommandList& list, GraphicsPipelineState& pipeline) {
  PipelineBindingState& binding = list.Pipeline;
  const GraphicsPipelineState* const previous = BoundGraphicsPipeline(list);
  const bool sameBlendState = previous && pipeline.Blend.State == previous->Blend.State;
  ChunkList& batch = list.Batch(PipelineKind::Graphics);

  CopyPacketSet(batch, StateDelta(pipeline, previous), &PacketSet::Piece::Commands);
  UpdatePushConstantAllocation(list, pipeline.StageMask);
  if (binding.PendingStripCut) {
    EmitStripCutOverride(batch, pipeline.InputLayout.Vf, *binding.PendingStripCut);
    binding.PendingStripCut.reset();
  }
  EmitDepthStencilState(list, batch, pipeline.DepthStencil);
  SwitchStageConstants(list, pipeline, previous);
  if (!sameBlendState) EmitBlendState(list, batch, pipeline.Blend.State);
  if (binding.PendingDepthBias) {
    EmitDepthBiasOverride(batch, pipeline.Rasterizer.Raster, *binding.PendingDepthBias);
    binding.PendingDepthBias.reset();
  }
  TrackSamplePattern(list, pipeline, /*sentDelta=*/previous != nullptr);
  list.Targets.NullTargetPending = pipeline.Description.Samples.Count > 1;
  if (list.Draw.OcclusionQueryActive) EmitNullPixelShader(list, pipeline);

  // Equal blend states are not enough to go without the flush, because PsBlend may still differ.
  // Without a previous pipeline, or when the bound one is applied again, nothing is requested.
  if (previous && IsOrderIndependent(pipeline) && IsOrderIndependent(*previous) &&
      !(sameBlendState && pipeline.Blend.PsBlend == previous->Blend.PsBlend)) {
    list.RequestFlush(FlushOnBlendChange);
  }
  // The delta knows nothing of the list's view masks.
  if (!binding.MaskedReplications.empty()) [[unlikely]]
    batch.Emit<hw::PrimitiveReplication>(ReplicationFor(list, pipeline));
}

}  // namespace TORVA
