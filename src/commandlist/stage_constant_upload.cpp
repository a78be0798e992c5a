/*
 * Brings the list's constant slot for each shader stage in line with a graphics pipeline. A slot
 * keeps its block of memory until the block is consumed or the length changes, and then takes a
 * new one.
 */
#include "commandlist/stage_constant_upload.h"

namespace TORVA {
namespace {

[[gnu::noinline]] void FillStageConstantSlot(CommandList& list, StageConstantSlot& slot,
                                             const StageConstants& constants,
                                             uint32_t staticSamplers) {
  if (constants.BlockCount == 0) {
    slot = {};
    return;
  }
  // An unconsumed block of 2 units is rewritten in place for another 2, but 3 units need a fresh
  // block. Only a fresh block is zeroed.
  if (slot.Consumed || slot.Length != constants.BlockCount) {
    slot.Block = list.Streams.RootArguments.ReserveAligned(constants.Size(), ConstantUnitBytes);
    slot.Length = constants.BlockCount;
    slot.Consumed = false;
    ZeroConstantUnits(slot.Block.Cpu, constants.Size());
  }
  StoreConstant(slot.Block.Cpu, constants.DataAddress, constants.UploadedData);
  StoreConstant(slot.Block.Cpu, constants.NullAddress, GpuAddress{0});
  StoreConstant(slot.Block.Cpu, constants.StaticSamplers, staticSamplers);
}

}  // namespace

void UploadStageConstants(CommandList& list, const GraphicsPipelineState& pipeline,
                          ConstantStage stage) {
  const StageConstants& constants = pipeline.Stages.ConstantsOf(stage.Command);
  StageConstantSlot& slot = list.StageConstants[stage.Shader];
  // Skipped only when both counts are 0. With no new blocks but an old length of 3, the call is
  // still needed to reset the slot.
  if ((constants.BlockCount | slot.Length) != 0)
    FillStageConstantSlot(list, slot, constants, pipeline.StaticSamplerPointer);
  list.GraphicsArguments.Dirty = true;
  if (stage.Shader == ShaderStage::Pixel) list.Pipeline.RunsPerSample = false;
}

// Flattening inlines the test for each stage, while the noinline fill remains a call.
[[gnu::flatten]] void UploadPipelineStageConstants(CommandList& list,
                                                   const GraphicsPipelineState& pipeline) {
#pragma GCC unroll 5
  for (const ConstantStage stage : ConstantStages) UploadStageConstants(list, pipeline, stage);
}

}  // namespace TORVA
