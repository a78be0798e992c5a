#include "pipeline/graphics/graphics_pipeline_state.h"

#include <algorithm>

#include "descriptor/root_signature.h"
#include "device/device.h"
#include "pipeline/compile/blend_analysis.h"
#include "pipeline/kernel_report.h"
#include "pipeline/state/depth_stencil_state.h"

namespace TORVA {

GraphicsPipelineState::GraphicsPipelineState(D3D12DDI_HPIPELINESTATE handle, Device& device,
                                             const GraphicsPipelineDescription& description,
                                             const GraphicsKey* variant)
    : PipelineState(handle, device, PipelineStateKind::Graphics, description.Mode),
      Description(description),
      Context(device, Description, KeySeed, variant) {
  Require(Description.NumRenderTargets <= MaxRenderTargets);
  Require(Description.HardwareSamples().Count <= hw::MaxSampleCount);

  // The runtime's array lasts only for the call.
  const auto locations = description.ViewInstancing.View();
  m_viewLocations.assign(locations.begin(), locations.end());
  Description.ViewInstancing.Locations = locations.empty() ? nullptr : m_viewLocations.data();

  Context.Compile();
  Build(variant != nullptr);
}

namespace {

GraphicsEntryHeader HeaderOf(Bytes entry) {
  const auto header = BoundedReader(entry).ReadAt<GraphicsEntryHeader>(0);
  Require(header.Kind == EntryKind::Graphics);
  Require(header.Mode == CompileMode::Final || header.Mode == CompileMode::Quick);
  return header;
}

GraphicsPipelineDescription WithMode(GraphicsPipelineDescription description, CompileMode mode) {
  description.Mode = mode;
  return description;
}

}  // namespace

GraphicsPipelineState::GraphicsPipelineState(D3D12DDI_HPIPELINESTATE handle, Device& device,
                                             const GraphicsPipelineDescription& description,
                                             Bytes entry)
    : PipelineState(handle, device, PipelineStateKind::Graphics, HeaderOf(entry).Mode),
      Description(WithMode(description, HeaderOf(entry).Mode)),
      Context(device, Description, KeySeed, nullptr) {
  Require(Description.NumRenderTargets <= MaxRenderTargets);
  Require(Description.HardwareSamples().Count <= hw::MaxSampleCount);
  const auto locations = description.ViewInstancing.View();
  m_viewLocations.assign(locations.begin(), locations.end());
  Description.ViewInstancing.Locations = locations.empty() ? nullptr : m_viewLocations.data();

  Context.Restore(HeaderOf(entry), entry);
  Build(false);
}

void GraphicsPipelineState::Build(bool isVariant) {
  Device& device = GetDevice();
  Description.Mode = Mode = Context.Mode;
  Stages = SetupShaderStages(device, Description, Context, Buffers);

  const GraphicsRecords& records = Context.Records();
  InputLayout =
      SetupInputLayout(Description.Elements, Stages.InputElementMask, Description.IBStripCutValue);
  Rasterizer = SetupRasterizerState(device.Info(), Description, Context, Stages);
  Blend = SetupBlendState(Description, Context);
  DepthStencil = SetupDepthStencilState(Description.DepthStencil, records.Pixel, Stages.PsExtra);
  Views = SetupViewInstancing(Description.ViewInstancing, records);
  SummarizeStages();

  EmitStateCommands();
  ReportKernels(*this);
  ComputeKeyHash(isVariant);
}

GraphicsPipelineState::~GraphicsPipelineState() { ReleaseDependents(); }

void GraphicsPipelineState::SummarizeStages() {
  const GraphicsRecords& records = Context.Records();
  for (const StageInfo& stage : ClassicStages) {
    AddKernelNeeds(ConstStageRecord(stage, records).Info());
  }
  StageMask = Context.StageMask;
  InputControlPoints = records.Hull.InputControlPoints;
  if (records.Vertex.HasDriverRootSlot) DriverRootSlot = +records.Vertex.DriverRootSlot;
  ReadsDrawArguments = records.Vertex.ReadsDrawArguments;
  ReadsHeapBase = std::ranges::any_of(
      Stages.Constants, [](const StageConstants& stage) { return bool(stage.HeapBase); });
  RunsPerSample = records.Pixel.RunsPerSample;
  DisablesScissorClamp = records.Pixel.DisablesScissorClamp;
  NeedsRegisterOverride = records.Pixel.NeedsRegisterOverride;
  BlendsAdditively = OnlyAddsColor();
  StaticSamplerPointer = FirstStaticSampler(Description.Root);
}

bool GraphicsPipelineState::OnlyAddsColor() const {
  const hw::WmDepthStencil& tests = DepthStencil.WmDepthStencil;
  const bool writesDepthOrStencil = Description.DSVFormat != Format::Unknown &&
                                    (tests.Get(tests.DepthWrite) || tests.Get(tests.StencilWrite));
  return !writesDepthOrStencil && Context.Records().Pixel.HasNoSideEffects && Description.Blend &&
         TORVA::BlendsAdditively(Description.Blend->Desc, Description.NumRenderTargets);
}

}  // namespace TORVA
