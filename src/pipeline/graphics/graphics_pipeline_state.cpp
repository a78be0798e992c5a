/*
 * Assembles a graphics pipeline state, by compiling its description or by restoring a library
 * entry. The context supplies the stage records, the shader stages are set up from them, and the
 * fixed functions are derived from both or taken from the entry. A summary of the stages follows,
 * and the common last step emits the commands, builds profile records and computes the key hash.
 * `Description` and `Mode` are brought into step with the context's mode once it is done, before
 * the stages are set up.
 */
#include "pipeline/graphics/graphics_pipeline_state.h"

#include <algorithm>

#include "descriptor/root_signature.h"
#include "device/device.h"
#include "pipeline/compile/blend_analysis.h"
#include "pipeline/kernel_report.h"
#include "pipeline/library/library_entries.h"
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
  OwnViewLocations(description.ViewInstancing.View());
  Context.Compile();
  Build(variant != nullptr);
}

namespace {

GraphicsPipelineDescription EntryDescription(GraphicsPipelineDescription description,
                                             const GraphicsEntryHeader& header, bool entryAlone) {
  // The runtime matched the description with the one that it stored beside the entry.
  if (entryAlone) {
    DescribeFromHeader(description, header);
  } else {
    Require(DescribesAlike(header, description));
  }
  // The count may come from the entry, and the constructor sizes its vector of locations by it, so
  // it is bounded first.
  Require(description.ViewInstancing.Count <= hw::PrimitiveReplication::MaxReplicas);
  description.Mode = header.Mode;
  return description;
}

}  // namespace

GraphicsPipelineState::GraphicsPipelineState(D3D12DDI_HPIPELINESTATE handle, Device& device,
                                             const GraphicsPipelineDescription& description,
                                             Bytes entry, bool entryAlone)
    : PipelineState(handle, device, PipelineStateKind::Graphics,
                    ReadEntryHeader<GraphicsEntryHeader>(entry).Mode),
      Description(
          EntryDescription(description, ReadEntryHeader<GraphicsEntryHeader>(entry), entryAlone)),
      Context(device, Description, KeySeed, nullptr) {
  Require(Description.NumRenderTargets <= MaxRenderTargets);
  Require(Description.HardwareSamples().Count <= hw::MaxSampleCount);
  // The entry's locations are an address in the process that wrote it.
  const auto given = description.ViewInstancing.View();
  // The vector gets the entry's count. With 4 views in the entry and 2 locations given, the last 2
  // stay value-initialised; surplus given locations are dropped.
  m_viewLocations.resize(Description.ViewInstancing.Count);
  std::copy_n(given.begin(), std::min(given.size(), m_viewLocations.size()),
              m_viewLocations.begin());
  OwnViewLocations(m_viewLocations);

  const auto header = ReadEntryHeader<GraphicsEntryHeader>(entry);
  StoredFixedFunctions stored = ReadFixedFunctions(header, entry);
  Context.Restore(header, entry, entryAlone);
  // Read after the restore, so that any change of mode there reaches both copies before the stages
  // are set up.
  Description.Mode = Mode = Context.Mode;
  // Without the description's depth-stencil state, the stored tests tell which can come early.
  Stages = SetupShaderStages(GetDevice(), Description, Context, Buffers,
                             entryAlone ? &stored.DepthStencil.WmDepthStencil : nullptr);
  // Has to follow the stage setup, because the summary made in it reads `Stages.Constants`.
  TakeFixedFunctions(header, std::move(stored));
  Finish(false);
}

// The runtime's array lasts only for the call.
void GraphicsPipelineState::OwnViewLocations(std::span<const ViewInstanceLocation> given) {
  // The constructor for entries passes the vector itself, and `assign` must not be given a range
  // of its own elements.
  if (given.data() != m_viewLocations.data()) m_viewLocations.assign(given.begin(), given.end());
  Description.ViewInstancing.Locations = given.empty() ? nullptr : m_viewLocations.data();
}

void GraphicsPipelineState::Build(bool isVariant) {
  Description.Mode = Mode = Context.Mode;
  Stages = SetupShaderStages(GetDevice(), Description, Context, Buffers);
  BuildFixedFunctions();
  Finish(isVariant);
}

// The rasterizer commands depend on the URB allocations in `Stages`, so the stages come first. The
// additive check comes last, because it reads the depth-stencil commands made here.
void GraphicsPipelineState::BuildFixedFunctions() {
  const Device& device = GetDevice();
  const GraphicsRecords& records = Context.Records();
  InputLayout =
      SetupInputLayout(Description.Elements, Stages.InputElementMask, Description.IBStripCutValue);
  Rasterizer = SetupRasterizerState(device.Info(), Description, Context, Stages);
  Blend = SetupBlendState(Description, Context);
  DepthStencil = SetupDepthStencilState(Description.DepthStencil, records.Pixel, Stages.PsExtra);
  Views = SetupViewInstancing(Description.ViewInstancing, records);
  SummarizeStages();
  BlendsAdditively = OnlyAddsColor();
}

void GraphicsPipelineState::TakeFixedFunctions(const GraphicsEntryHeader& header,
                                               StoredFixedFunctions stored) {
  InputLayout = std::move(stored.InputLayout);
  Rasterizer = stored.Rasterizer;
  Rasterizer.UsesCenterPattern = UsesCenterPattern(Description, Rasterizer.Raster);
  Blend = stored.Blend;
  DepthStencil = stored.DepthStencil;
  Views = SetupViewInstancing(Description.ViewInstancing, Context.Records());
  // The modes and constants come from the records, but the replication command is the stored one,
  // whatever was encoded just above.
  Views.Replication = stored.Replication;
  SummarizeStages();
  // Taken from the header, as OnlyAddsColor would answer false for a description without a blend
  // object.
  BlendsAdditively = header.BlendsAdditively != 0;
}

void GraphicsPipelineState::Finish(bool isVariant) {
  EmitStateCommands();
  ReportKernels(*this);
  // A variant's constants are known already.
  if (!isVariant) BuildProfileRecords();
  ComputeKeyHash(isVariant);
  // One condition is enough to make draws not plain. The heap base and driver root slot are known
  // only after SummarizeStages, which both paths run before this.
  PlainDraws = !Views.Replays() && !ReadsHeapBase && !DriverRootSlot && !NeedsEndOfWorkFlush &&
               !Variants.Specializes();
}

void GraphicsPipelineState::BuildProfileRecords() {
  Device& device = GetDevice();
  if (device.Profiling.Disabled) return;
  using enum ShaderStage;
  for (const ShaderStage stage : {Vertex, Hull, Domain, Geometry, Mesh, Amplification, Pixel}) {
    const StageInfo& info = StageInfoOf(stage);
    // A stage that the pipeline lacks is passed too, with a null shader.
    BuildProfileRecord(device, stage,
                       ConstStageRecord(info, Context.Records()).Info().Candidates.View(),
                       Description.ShaderOf(stage), Description.Root, Variants.Profile(stage),
                       Variants.ProfiledStages);
  }
}

// Runs before the members are destroyed, so the dependents go while the context and stages still
// exist.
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
  StaticSamplerPointer = FirstStaticSampler(Description.Root);
}

bool GraphicsPipelineState::OnlyAddsColor() const {
  const hw::WmDepthStencil& tests = DepthStencil.WmDepthStencil;
  // Without a depth format the write bits do not matter.
  const bool writesDepthOrStencil = Description.DSVFormat != Format::Unknown &&
                                    (tests.Get(tests.DepthWrite) || tests.Get(tests.StencilWrite));
  // The qualified name is needed because the member `BlendsAdditively` hides the function. With no
  // blend object the answer is false before `Desc` is read.
  return !writesDepthOrStencil && Context.Records().Pixel.HasNoSideEffects && Description.Blend &&
         TORVA::BlendsAdditively(Description.Blend->Desc, Description.NumRenderTargets);
}

}  // namespace TORVA
