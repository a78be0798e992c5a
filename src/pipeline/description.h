// What a pipeline state is made from, whichever interface version asked for it. The objects that it
// names are the runtime's, which keeps them for as long as the pipeline state.

#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/compiler_input.h"
#include "platform/ddi/pipeline_state.h"

namespace TORVA {

class ComputeShader;
struct PackedBlend;
struct PackedDepthStencil;
struct PackedRasterizer;

// Indexed by `StageInfo::InputIndex`.
template <class T>
using PerGraphicsStage = std::array<T, GraphicsStages.size()>;
template <class T>
using PerClassicStage = std::array<T, ClassicStages.size()>;

// The constants for which a variant of a pipeline is compiled.
using ComputeKey = std::vector<KeyRecord>;
using GraphicsKey = PerGraphicsStage<std::vector<KeyRecord>>;

// Any pointer may be null.
struct PipelineDescription {
  const RootSignature* Root = nullptr;
  RuntimeHandle CacheHandle = nullptr;  // Passed to the runtime's shader cache.
  CompileMode Mode = CompileMode::Final;
};

struct ComputePipelineDescription : PipelineDescription {
  ComputeShader* Shader = nullptr;
};

struct GraphicsPipelineDescription : PipelineDescription {
  Shader* ShaderOf(ShaderStage stage) const { return Shaders[StageInfoOf(stage).InputIndex]; }
  std::span<const Format> BoundFormats() const { return {RTVFormats.data(), NumRenderTargets}; }
  SampleDescription HardwareSamples() const {
    return SingleSampled ? SampleDescription{1, 0} : Samples;
  }

  PerGraphicsStage<Shader*> Shaders{};
  const ElementLayout* Elements = nullptr;
  const PackedRasterizer* Rasterizer = nullptr;
  const PackedBlend* Blend = nullptr;
  const PackedDepthStencil* DepthStencil = nullptr;

  StripCutValue IBStripCutValue{};
  PrimitiveTopologyType TopologyType{};
  uint32_t NumRenderTargets = 0;
  RenderTargetFormats RTVFormats{};
  Format DSVFormat{};
  SampleDescription Samples{};
  uint32_t SampleMask = 0;
  ViewInstancingDesc ViewInstancing{};
  bool SingleSampled = false;  // Renders one sample, however many the description asks for.
};

}  // namespace TORVA
