// Pipeline states, created in the form of their device's version. Failures are thrown.
//
//   GraphicsPipeline triangle(device, root);
//   GraphicsPipeline depthOnly(device, root, {.Pixel = {}, .RenderTargets = {}});
//   ComputePipeline blur(device, root, Program(7, {.GroupSize = {8, 8}}));

#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/ddi/pipeline_state.h"
#include "sim/runtime/fixed_function.h"
#include "sim/runtime/shader.h"

namespace TORVA::sim {

// Over shaders and states that the caller keeps. The runtime names it by its handle's address.
class Pipeline : public Object<TORVA::PipelineState> {
 public:
  Pipeline() = default;
  Pipeline(Device& device, const CreatePipelineStateArgs& args);

  // What RetrieveShaderComment answers, without the terminator.
  std::wstring Comment() const;
};

// What is left empty is passed as a null handle.
struct GraphicsPipelineDesc {
  std::optional<Program> Vertex = Program(1);
  std::optional<Program> Hull;
  std::optional<Program> Domain;
  std::optional<Program> Geometry;
  std::optional<StreamOutput> Output;  // Of the geometry stage, or else of the one before it.
  std::optional<Program> Pixel = Program(2);
  std::optional<Program> Amplification;
  std::optional<Program> Mesh;

  std::optional<std::vector<InputElementDesc>> Elements;
  std::optional<RasterizerDesc> Rasterizer = DefaultRasterizerDesc();
  std::optional<BlendDesc> Blend = DefaultBlendDesc();
  std::optional<DepthStencilDesc> DepthStencil = DefaultDepthStencilDesc();

  std::vector<Format> RenderTargets = {Format::R8G8B8A8Unorm};
  Format DepthFormat = Format::Unknown;
  SampleDescription Samples = {1, 0};
  uint32_t SampleMask = 0xFFFFFFFF;
  StripCutValue StripCut = StripCutValue::Disabled;
  std::vector<ViewInstanceLocation> Views;
  uint32_t ViewFlags = 0;
};

// The shaders and states of a description. A shader's hash is its program's identity.
class GraphicsPipelineParts {
 public:
  GraphicsPipelineParts() = default;
  GraphicsPipelineParts(Device& device, D3D12DDI_HROOTSIGNATURE root,
                        const GraphicsPipelineDesc& desc = {});

  CreatePipelineStateArgs Args{};

 private:
  std::vector<Shader> m_shaders;
  ElementLayout m_elements;
  RasterizerState m_rasterizer;
  BlendState m_blend;
  DepthStencilState m_depthStencil;
  std::vector<ViewInstanceLocation> m_views;
};

// Each of these two has shaders and states of its own.
class GraphicsPipeline : public GraphicsPipelineParts, public Pipeline {
 public:
  GraphicsPipeline() = default;
  GraphicsPipeline(Device& device, D3D12DDI_HROOTSIGNATURE root,
                   const GraphicsPipelineDesc& desc = {})
      : GraphicsPipelineParts(device, root, desc), Pipeline(device, Args) {}
};

struct ComputePipelineParts {
  Shader Compute;
};

class ComputePipeline : public ComputePipelineParts, public Pipeline {
 public:
  ComputePipeline() = default;
  ComputePipeline(Device& device, D3D12DDI_HROOTSIGNATURE root, const Program& program = Program())
      : ComputePipelineParts{Shader(device, root, ShaderStage::Compute, program)},
        Pipeline(device, {{.ComputeShader = Compute, .RootSignature = root}}) {}
};

}  // namespace TORVA::sim
