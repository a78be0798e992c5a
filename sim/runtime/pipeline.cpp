/*
 * Turns one newest-form description into the creation call that the device's version understands.
 * CreatePipelineObject picks the record and the entry points, and Object then reserves the memory
 * and runs the creation. GraphicsPipelineParts builds the shaders and states first and fills Args
 * with their handles. GraphicsPipeline lists it as the earlier base, so those parts exist before
 * the pipeline is created and are destroyed after it.
 */
#include "sim/runtime/pipeline.h"

#include <algorithm>

namespace TORVA::sim {
namespace {

using PipelineObject = Object<TORVA::PipelineState>;

template <class Args, class Create>
PipelineObject MakePipeline(Device& device, DeviceDdi::CalcSizeSlot<Args> size, const Args& args,
                            Create create) {
  // The size is asked for before Object allocates, and `create` runs inside Object's constructor.
  // Lambdas that refer to the caller's locals are therefore still valid when called.
  return {device, device.Check(size, &args), DeviceDdi::DestroyPipelineState, create};
}

template <class Args>
PipelineObject MakeNamedPipeline(Device& device, DeviceDdi::CalcSizeSlot<Args> size,
                                 DeviceDdi::CreatePipelineSlot<Args> create, const Args& args) {
  return MakePipeline(device, size, args, [&](D3D12DDI_HPIPELINESTATE handle) {
    device.Check(create, &args, handle, handle.Area);
  });
}

PipelineObject CreatePipelineObject(Device& device, const CreatePipelineStateArgs& args) {
  using namespace DeviceDdi;
  // Tested from newest to oldest, so the first match is the latest form that the device has.
  // Fields that an older record lacks are dropped silently: below 12_70 the mesh and amplification
  // shaders, and below 12_30 also the view instancing.
  const uint32_t interface = device.Version().Interface;
  if (interface >= Interface12_70) {
    return MakeNamedPipeline(device, CalcPrivatePipelineStateSize, CreatePipelineState, args);
  }
  if (interface >= Interface12_30) {
    // The braced record takes no part in template deduction. Its type follows from the two slots.
    return MakeNamedPipeline(device, CalcPrivatePipelineStateSize_Ddi12_30,
                             CreatePipelineState_Ddi12_30,
                             {args.Common, args.Library, args.ViewInstancing});
  }
  const CreatePipelineStateArgs_Ddi12_10 older{args.Common, args.Library};
  if (interface >= Interface12_20) {
    return MakeNamedPipeline(device, CalcPrivatePipelineStateSize_Ddi12_10,
                             CreatePipelineState_Ddi12_20, older);
  }
  if (interface >= Interface12_10) {
    return MakePipeline(device, CalcPrivatePipelineStateSize_Ddi12_10, older,
                        [&](D3D12DDI_HPIPELINESTATE handle) {
                          device.Check(CreatePipelineState_Ddi12_10, &older, handle);
                        });
  }
  // Here the handle travels inside the record. It is known only once the memory exists, so the
  // size query runs without it and the lambda fills it in just before the creation, which is why
  // this record is not const.
  CreatePipelineStateArgs_Ddi12_2 oldest{.Common = args.Common};
  return MakePipeline(device, CalcPrivatePipelineStateSize_Ddi12_2, oldest,
                      [&](D3D12DDI_HPIPELINESTATE handle) {
                        oldest.PipelineState = handle;
                        device.Check(CreatePipelineState_Ddi12_2, &oldest);
                      });
}

}  // namespace

Pipeline::Pipeline(Device& device, const CreatePipelineStateArgs& args)
    : Object(CreatePipelineObject(device, args)) {}

// Asks twice: the call without a buffer must answer DXGI_ERROR_MORE_DATA and give the size in
// bytes, and the second call fills the text. The result ends at the first terminator, so the
// driver must write one. Filling with question marks rather than zeros keeps a forgotten
// terminator from going unnoticed.
std::wstring Pipeline::Comment() const {
  uint64_t size = 0;
  const HRESULT asked = Owner().Call(DeviceDdi::RetrieveShaderComment, Handle(), nullptr, &size);
  Require(asked == DXGI_ERROR_MORE_DATA, asked);
  std::vector<wchar_t> text(size / sizeof(wchar_t), L'?');
  Owner().Check(DeviceDdi::RetrieveShaderComment, Handle(), text.data(), &size);
  return text.data();
}

GraphicsPipelineParts::GraphicsPipelineParts(Device& device, D3D12DDI_HROOTSIGNATURE root,
                                             const GraphicsPipelineDesc& desc)
    : m_views(desc.Views) {
  const auto shader = [&](ShaderStage stage, const std::optional<Program>& program,
                          const std::optional<StreamOutput>& output = {}) -> D3D12DDI_HSHADER {
    // Stream output without a program still makes a shader, with a hash of 0. With neither, the
    // stage gets a null handle.
    if (!program && !output) return {};
    const ShaderOptions options{.Hash = {program ? program->Record.Identity : 0}, .Output = output};
    return m_shaders.emplace_back(device, root, stage, program, options);
  };
  // These come before Args.Common, which copies their handles. A state that is not described stays
  // empty and yields a null handle.
  if (desc.Elements) m_elements = ElementLayout(device, *desc.Elements);
  if (desc.Rasterizer) m_rasterizer = RasterizerState(device, *desc.Rasterizer);
  if (desc.Blend) m_blend = BlendState(device, *desc.Blend);
  if (desc.DepthStencil) m_depthStencil = DepthStencilState(device, *desc.DepthStencil);

  Args.Common = {
      .VertexShader = shader(ShaderStage::Vertex, desc.Vertex),
      .PixelShader = shader(ShaderStage::Pixel, desc.Pixel),
      .DomainShader = shader(ShaderStage::Domain, desc.Domain),
      .HullShader = shader(ShaderStage::Hull, desc.Hull),
      .GeometryShader = shader(ShaderStage::Geometry, desc.Geometry, desc.Output),
      .RootSignature = root,
      .BlendState = m_blend,
      .SampleMask = desc.SampleMask,
      .RasterizerState = m_rasterizer,
      .DepthStencilState = m_depthStencil,
      .ElementLayout = m_elements,
      .IBStripCutValue = desc.StripCut,
      .TopologyType = desc.Hull ? PrimitiveTopologyType::Patch : PrimitiveTopologyType::Triangle,
      .NumRenderTargets = uint32_t(desc.RenderTargets.size()),
      .DSVFormat = desc.DepthFormat,
      .SampleDesc = desc.Samples};
  // NumRenderTargets above keeps the full count even if it exceeds MaxRenderTargets. Only the copy
  // is limited, so that it stays within the array.
  std::copy_n(desc.RenderTargets.begin(),
              std::min<size_t>(desc.RenderTargets.size(), MaxRenderTargets),
              Args.Common.RTVFormats.begin());
  // Points into the member copy, not into `desc`, which may be a temporary that is gone when Args
  // is used later.
  Args.ViewInstancing = {uint32_t(m_views.size()), m_views.data(), desc.ViewFlags};
  Args.MeshShader = shader(ShaderStage::Mesh, desc.Mesh);
  Args.AmplificationShader = shader(ShaderStage::Amplification, desc.Amplification);
}

}  // namespace TORVA::sim
