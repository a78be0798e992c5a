// How a compile context describes its pipeline to the compiler.

#include <algorithm>
#include <bit>

#include "descriptor/root_signature.h"
#include "device/device.h"
#include "pipeline/cache/shader_cache.h"
#include "pipeline/compile/blend_analysis.h"
#include "pipeline/compile/compile_context.h"
#include "pipeline/compile/extension_programs.h"
#include "pipeline/compile/stage_keys.h"
#include "pipeline/shader/shader.h"
#include "pipeline/state/depth_stencil_state.h"
#include "pipeline/state/rasterizer_state.h"
#include "pipeline/urb_sizing.h"

namespace TORVA {
namespace {

// The description of a state object that is absent is all zeros.
PipelineStateDescs CollectDescs(const GraphicsPipelineDescription& description) {
  PipelineStateDescs descs{.TopologyType = description.TopologyType,
                           .NumRenderTargets = description.NumRenderTargets,
                           .RTVFormats = description.RTVFormats};
  if (description.Rasterizer) descs.Rasterizer = description.Rasterizer->Desc;
  if (description.Blend) descs.Blend = description.Blend->Desc;
  if (description.DepthStencil) descs.DepthStencil = description.DepthStencil->Desc;
  return descs;
}

// The percentage is divided exactly and rounded once, so that no large setting loses its low bits.
float TessellationScaleOf(const AdapterSettings& settings) {
  // Both the switch and the setting must be nonzero for a scale to apply, so a setting of 0 gives
  // 1.0 and not 0. A setting of 150 gives 1.5.
  const bool scaled = settings.ShaderSettingSwitch != 0 && settings.ShaderSetting != 0;
  return scaled ? float(settings.ShaderSetting / 100.0) : 1.0f;
}

// The unbroken run of set bits from bit 0 must reach the sample count; mask bits above it are
// ignored. For 4 samples, 0xF gives 4 and passes, while 0xB gives 2 and fails. A count of 0 is
// refused first, since 0 >= 0 would pass.
bool EnablesAllSamples(uint32_t mask, uint32_t sampleCount) {
  return sampleCount != 0 && uint32_t(std::countr_one(mask)) >= sampleCount;
}

}  // namespace

void PipelineCompileContext::Prepare() {
  Record.GuardedPerStage = IsPerStage();
  Record.PerStageLookupAllowed =
      IsPerStage() && ShaderCache::IsUsable(m_device.GetAdapter(), Record.Kind);
  // BuildWholePipeline reads Input.State, which the shared step fills, so this has to run first.
  BuildSharedInput();
  IsPerStage() ? BuildPerStage() : BuildWholePipeline();
}

void PipelineCompileContext::BuildSharedInput() {
  const Adapter& adapter = m_device.GetAdapter();
  Input.State = CollectDescs(m_description);
  Input.ViewInstancing = m_description.ViewInstancing;
  Input.Layout = RootLayoutOf(m_description.Root);
  Input.TessellationScale = TessellationScaleOf(adapter.Settings);
  Input.ThreadSpace = ThreadSpace(adapter.Info);
  Input.ToolEnabled = adapter.ExecutionHook.Enabled;
  Input.ToolContext = adapter.ExecutionHook.Enabled ? adapter.ExecutionHook.Context : 0;
  for (uint32_t i = 0; i < MaxRenderTargets; ++i) Input.AllowedComponents[i] = ColorMask::All;
  AnalyzeBlend();

  const uint32_t sampleCount = m_description.HardwareSamples().Count;
  const uint32_t stencilEnable = Input.State.DepthStencil.StencilEnable;
  Input.Flags.StencilEnable = stencilEnable & 1;
  Input.Flags.AllSamplesEnabled = EnablesAllSamples(m_description.SampleMask, sampleCount);
  Input.Flags.StencilOnly = stencilEnable && sampleCount == 1 &&
                            m_description.NumRenderTargets == 0 &&
                            !Input.State.Blend.AlphaToCoverageEnable;
  Input.Flags.AlwaysSet = true;
}

void PipelineCompileContext::AnalyzeBlend() {
  BlendDesc blend = Input.State.Blend;
  // The analysis runs on a copy. It goes back into the input, and BlendSnapshot is set, only when
  // EliminatePlainBlends answers true, but the masks, flags and classes below are derived from the
  // copy either way.
  if (EliminatePlainBlends(blend, m_description.BoundFormats())) {
    Input.State.Blend = blend;
    BlendSnapshot.emplace(blend);
  }
  Input.OutputMasks.Components = ComputeOutputComponentMasks(blend, m_description.BoundFormats());
  Input.Flags.AlphaToCoverage = blend.AlphaToCoverageEnable != 0;
  Input.Flags.NoDualSourceBlend = !UsesDualSourceBlend(blend.RenderTarget[0]);
  Input.Flags.PlainRenderTargets = PlainRenderTargets(blend, m_description.NumRenderTargets);

  // The classes go to the field of the chosen path. The whole-pipeline key hashes only
  // Whole.BlendClasses, so they must be there before PipelineCacheKey runs.
  const auto classes = ClassifyBlends(blend, m_description.RTVFormats);
  if (IsPerStage()) {
    Input.BlendClasses = classes;
  } else {
    Input.Whole.BlendClasses = classes;
  }
}

void PipelineCompileContext::AddShaderIdentities() {
  Input.KeySeed = m_keySeed;
  for (const StageInfo& stage : GraphicsStages) {
    const Shader* const shader = m_description.Shaders[stage.InputIndex];
    if (!shader) continue;
    Input.Hashes[stage.InputIndex] = shader->Hash();
    // The whole-pipeline path has already put the replacement's handle here, and the shader's own
    // must not overwrite it. On the per-stage path ReplacedStages is still 0 at this point, and
    // the replacements overwrite the handles afterwards.
    if (ReplacedStages & StageBit(stage.Stage)) continue;
    Input.Handles[stage.InputIndex] = shader->GetCompilerHandle();
  }
  for (const StageInfo& stage : ClassicStages) {
    const std::vector<KeyRecord>& records = m_variant[stage.InputIndex];
    if (records.empty()) continue;
    // The input gets a pointer and a count, not a copy. m_variant is a const member, so its
    // storage stays put while the context lives.
    Input.EntryLists[stage.InputIndex].KeyRecords = {records.data(), Low32(records.size())};
  }
}

void PipelineCompileContext::BuildPerStage() {
  AddShaderIdentities();
  for (const StageInfo& stage : ClassicStages) {
    const Shader* const shader = m_description.Shaders[stage.InputIndex];
    if (!shader) continue;
    Input.KeysOf(stage).BytecodeHash = shader->BytecodeHash();
    Input.Links[stage.InputIndex] = RecordOf(stage).Link();
    if (shader->StreamOutput()) Input.Flags.StreamOutput = true;
  }
  // This must follow the loop above, because it overwrites the bytecode hash of each replaced
  // stage. Run earlier, the loop would put back the hash of the application's shader beside the
  // replacement's handle.
  ReplacedStages = ApplyExtensionPrograms(m_replacements, m_description.Root, Input, true);

  const Adapter& adapter = m_device.GetAdapter();
  if (const auto& forced = adapter.AilFeatures.AilForceShaderSimdness; forced.IsEnabled()) {
    const ShaderHash& pixel = Input.Hashes[StageInfoOf(ShaderStage::Pixel).InputIndex];
    // The lookup goes by the hash of the application's pixel shader, even if an extension's
    // program replaces it. A shader that is not listed gets 0.
    Input.ForcedPixelSimdWidth = forced.Find(pixel).value_or(0);
  }
  Input.SettingsFingerprint = HashCompileSettings(adapter.AilFeatures.AilCompilerOptions);
  Input.CapsFlag = adapter.CapsFlag;
  Input.Samples = m_description.HardwareSamples();
  Input.SampleMask = m_description.SampleMask;
  Input.Flags.PixelVariant = Input.Flags.VertexVariant = ToUnderlying(Mode);
}

void PipelineCompileContext::BuildWholePipeline() {
  ReplacedStages = ApplyExtensionPrograms(m_replacements, m_description.Root, Input, false);
  // Without a vertex shader, and with every other shader library-backed, this is false. The input
  // then gets no key seed, shader hashes or entry lists, and no handles but those of replacements.
  m_compiled = m_description.ShaderOf(ShaderStage::Vertex) ||
               std::ranges::any_of(m_description.Shaders, [](const Shader* shader) {
                 return shader && !shader->IsLibraryBacked();
               });
  if (m_compiled) AddShaderIdentities();

  auto& whole = Input.Whole;
  whole.Context = m_device.Compiler().Context;
  whole.ForcedSampleCount = Input.State.Rasterizer.ForcedSampleCount;
  whole.SampleCount = m_description.HardwareSamples().Count;
  whole.SampleCountWithoutTargets = m_description.NumRenderTargets == 0 ? whole.SampleCount : 0;

  const DepthStencilDesc depthStencil = Input.State.DepthStencil;
  // With stencil off, the faces and masks keep their initial values, so mask settings that have no
  // effect do not alter the key that CompileInputFingerprint helps to build.
  if (!depthStencil.StencilEnable) return;
  whole.FrontFace = depthStencil.FrontFace;
  whole.BackFace = depthStencil.BackFace;
  whole.StencilReadMask = depthStencil.StencilReadMask | depthStencil.BackStencilReadMask;
  whole.StencilWriteMask = depthStencil.StencilWriteMask;
}

}  // namespace TORVA
