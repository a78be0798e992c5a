// The values that sampling, the depth and stencil tests and blending take from the list.

#include <bit>

#include "draw/state_binding.h"
#include "hw/dynamic_state.h"
#include "hw/raster_commands.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {
namespace {

// Binding a pipeline state drops idle writes in the opposite case: when the shader computes none.
bool WritesStencil(const DepthStencilCommands& commands, uint32_t front, uint32_t back) {
  // The pipeline state's own setting is the upper limit: the reference values can turn stencil
  // writes off, never on.
  if (!commands.WmDepthStencil.Get(hw::WmDepthStencil::StencilWrite)) return false;
  return !(commands.ShaderComputesStencil && commands.StencilUnchangedBy(front, back));
}

}  // namespace

void SetSamplePositions(CommandList& list, uint32_t sampleCount, const SamplePosition* positions) {
  static constexpr hw::SamplePattern Standard, Centered = hw::SamplePattern::Centered();
  // A count of 0 goes back to the standard pattern. Otherwise the slots of the given count are
  // overwritten below, while the others stay centered; without positions, or with a count such as
  // 3 that is no power of two, the whole pattern stays centered.
  hw::SamplePattern pattern = sampleCount == 0 ? Standard : Centered;
  if (positions && std::has_single_bit(sampleCount) && sampleCount <= hw::MaxSampleCount) {
    for (uint32_t sample = 0; sample < sampleCount; ++sample) {
      const size_t slot = pattern.Slot(sampleCount, sample);
      pattern.Set(pattern.X[slot], pattern.PixelCenter + positions[sample].X);
      pattern.Set(pattern.Y[slot], pattern.PixelCenter + positions[sample].Y);
    }
  }
  list.Batch(PipelineKind::Graphics).Emit<hw::SamplePattern>(pattern);
  list.Draw.CustomSamplePattern = sampleCount != 0;
  // Unlike CustomSamplePattern, this stays set when a later call goes back to the standard
  // pattern.
  list.Draw.ChangedSamplePattern |= sampleCount != 0;
}

void OmSetBlendFactor(CommandList& list, const BlendConstant& factor) {
  const auto [red, green, blue, alpha] = factor;
  if (!list.Restore.Restoring) list.Restore.BlendFactor = factor;

  // Takes new memory each time, since draws already recorded still point to the earlier block when
  // the GPU runs them.
  const StreamPosition place = list.Streams.DynamicState.ReserveAligned(
      sizeof(hw::ColorCalcState), hw::ColorCalcState::Alignment);
  auto& state = *new (place.Cpu) hw::ColorCalcState;
  state.Set(state.BlendRed, red);
  state.Set(state.BlendGreen, green);
  state.Set(state.BlendBlue, blue);
  state.Set(state.BlendAlpha, alpha);
  list.Batch(PipelineKind::Graphics).Emit<hw::CcStatePointers>(place.GpuVa);
  list.Restore.Mask &= ~RestoreMask::BlendFactor;
}

void OmSetStencilRef(CommandList& list, uint32_t front, uint32_t back) {
  // Starts from the last command, so that changing the reference values keeps its other depth and
  // stencil fields.
  hw::WmDepthStencil command = list.Draw.LastDepthStencil.value_or(hw::WmDepthStencil());
  command.Set(command.FrontReference, front);
  command.Set(command.BackReference, back);
  // Whether stencil is written can depend on the reference values, so it is decided anew here.
  // Without a graphics pipeline state the last command's setting stays.
  if (PipelineState* const pipeline = list.Current().Graphics)
    command.Set(command.StencilWrite,
                WritesStencil(pipeline->AsGraphics().DepthStencil, front, back));
  list.Batch(PipelineKind::Graphics).Emit<hw::WmDepthStencil>(command);
  list.Draw.LastDepthStencil = command;
}

void OMSetDepthBounds(CommandList& list, float min, float max) {
  hw::DepthBounds bounds;
  // This call gives only the range; whether the test is enabled is left as it was.
  bounds.Set(bounds.KeepEnable);
  bounds.Set(bounds.Min, min);
  bounds.Set(bounds.Max, max);
  list.Batch(PipelineKind::Graphics).Emit<hw::DepthBounds>(bounds);
  list.Draw.LastDepthBounds = bounds;
}

}  // namespace TORVA
