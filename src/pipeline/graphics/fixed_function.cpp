/*
 * Works out the fixed-function commands of a graphics pipeline from its packed state objects and
 * from what its compiled stages read and write. The setup functions copy the packed commands and
 * adjust the copies, so the state objects stay unchanged. They need finished compile records, and
 * the rasterizer also needs the URB allocations and pixel summary in the stage state. Where a
 * state object is absent, blend and depth-stencil return defaults, while the rasterizer still
 * applies its clip, sampling and workaround changes.
 */
#include "pipeline/graphics/fixed_function.h"

#include <algorithm>
#include <bit>

#include "pipeline/compile/extension_programs.h"
#include "pipeline/state/depth_stencil_state.h"
#include "pipeline/state/rasterizer_state.h"

namespace TORVA {
namespace {

hw::Vf EncodeStripCut(StripCutValue value) {
  hw::Vf vf;
  if (value != StripCutValue::Index16 && value != StripCutValue::Index32) return vf;
  vf.Set(vf.CutIndexEnable);
  vf.Set(vf.CutIndex, value == StripCutValue::Index16 ? UINT16_MAX : UINT32_MAX);
  return vf;
}

// An element that is read but that the layout lacks gets an invalid entry and no-ops.
void CompactElements(InputLayoutCommands& commands, const ElementLayout& layout, uint32_t mask) {
  const uint32_t count = std::popcount(mask);
  // Counts the mask bits below the element. With mask 0b1011, elements 0, 1 and 3 go to entries 0,
  // 1 and 2.
  const auto packedIndex = [mask](uint32_t element) {
    return std::popcount(mask & ((1u << element) - 1));
  };

  hw::VertexElement missing = UnusedVertexElement;
  missing.Set(missing.Valid, false);
  commands.Elements.SetEntryCount(count);
  ForEachSetBit(mask, [&](uint32_t element) {
    const bool described = element < layout.Packet().EntryCount();
    commands.Elements.Entries[packedIndex(element)] =
        described ? layout.Packet().Entries[element] : missing;
  });

  // Commands of unread elements are dropped, and the others renumbered as their entries were, so
  // the two still match. The loop below fills up with blanks: for mask 0b1011 and two commands
  // kept, it adds one.
  for (hw::VfInstancing instancing : layout.Instancing()) {
    const uint32_t element = instancing.Get(instancing.ElementIndex) % hw::MaxVertexElements;
    if (!TestBit(mask, element)) continue;
    instancing.Set(instancing.ElementIndex, packedIndex(element));
    commands.Instancing.push_back(instancing);
  }
  while (commands.Instancing.size() < count) hw::Blank(commands.Instancing.emplace_back());
}

// A stage with few URB entries would starve if they were handed back in blocks.
hw::DerefBlockSize ChooseDerefBlock(const UrbGeometry& urb, const StageState& stages) {
  const auto entries = [&](UrbStage stage) {
    return stages.Urb[stage].Get(hw::UrbAlloc::EntryCount);
  };
  // An entry count of 0 means that the stage takes no part, so it does not count as few.
  const auto hasFew = [&](UrbStage stage, uint32_t limit) {
    return entries(stage) != 0 && entries(stage) < limit;
  };
  // Any geometry entries rule out the per-polygon size. With neither geometry nor domain entries,
  // a vertex limit of 100 and 80 vertex entries would choose it, and 100 entries would not.
  const bool perPolygon =
      entries(UrbGeometryStage) == 0 && (hasFew(UrbVertexStage, urb.VertexDerefLimit) ||
                                         hasFew(UrbDomainStage, urb.DomainDerefLimit));
  return perPolygon ? hw::DerefBlockSize::PerPolygon : hw::DerefBlockSize::Default;
}

void AdaptToArrayIndices(hw::Clip& clip, const PipelineCompileContext& context) {
  const GraphicsRecords& records = context.Records();
  // Of these, the last that is present feeds the rasterizer.
  const std::pair<ShaderStage, ArrayIndexOutputs> producers[] = {
      {ShaderStage::Mesh, records.Mesh.WritesArrayIndex},
      {ShaderStage::Vertex, records.Vertex.WritesArrayIndex},
      {ShaderStage::Domain, records.Domain.WritesArrayIndex},
      {ShaderStage::Geometry, records.Geometry.WritesArrayIndex}};
  // The order matters, because each present stage overwrites the flag of the one before. If the
  // vertex stage writes a render target index and the geometry stage does not, the index ends up
  // forced to zero.
  for (const auto& [stage, writes] : producers) {
    if (!context.HasStage(stage)) continue;
    clip.Set(clip.ForceZeroArrayIndex, !writes.RenderTarget);
    if (writes.Viewport) clip.Set(clip.MaxViewportIndex, clip.MaxViewportIndex.Max);
  }
}

void SetupSampling(RasterizerCommands& commands, const GraphicsPipelineDescription& description,
                   const hw::PsExtra& extra) {
  const uint32_t count = description.HardwareSamples().Count;
  commands.Multisample.Set(hw::Multisample::SamplesLog2, hw::SampleCountCode(count));

  // The field is 0 for no forced count, and 1 for a single sample.
  const uint32_t forced = commands.Raster.Get(hw::Raster::ForcedSampleCount);
  // Four samples, or a forced field of 2, turn antialiased lines off. One sample with a forced
  // field of 0 or 1 leaves the state object's choice.
  if (count > 1 || forced > 1) commands.Raster.Set(hw::Raster::AntialiasedLines, false);

  commands.UsesCenterPattern = UsesCenterPattern(description, commands.Raster);
  if (commands.UsesCenterPattern) commands.SamplePattern = hw::SamplePattern::Centered();

  // A shader that writes nothing but unordered-access views runs whatever the mask says.
  const bool onlyWritesUavs = extra.Get(extra.HasUav) && extra.Get(extra.NoRenderTargetWrite);
  // Only a mask of 0 is replaced, by 1, so that one sample remains for such a shader. A shader
  // that writes targets keeps its 0.
  commands.SampleMask.Set(hw::SampleMask::Mask, description.SampleMask == 0 && onlyWritesUavs
                                                    ? 1
                                                    : description.SampleMask);
}

void DisableUnboundTargets(BlendCommands& commands, uint32_t targetCount) {
  constexpr uint32_t all = hw::BlendEntry::WriteDisables.Max;
  const std::span entries(commands.State.Entries);
  // One enabled channel in a bound target is enough. With no targets bound the range is empty and
  // the answer is false.
  const bool writes = std::ranges::any_of(entries.first(targetCount), [](const auto& entry) {
    return entry.Get(entry.WriteDisables) != all;
  });
  commands.PsBlend.Set(hw::PsBlend::HasWriteableRenderTarget, writes);
  // Entries past the bound targets write nothing: with two targets, entries 0 and 1 keep their
  // masks and the rest are disabled. The count must not exceed the number of entries, or the spans
  // would leave the array.
  for (hw::BlendEntry& entry : entries.subspan(targetCount)) entry.Set(entry.WriteDisables, all);
}

// Takes the missing output for 1. The pixel stage's summary gets other codes than the entry does.
void ReplaceSecondColor(BlendCommands& commands) {
  using enum hw::BlendFactor;
  hw::BlendEntry& entry = commands.State.Entries[0];
  const hw::BlendFactor factor = entry.Get(entry.DestinationFactor);
  if (factor != Source1Color && factor != InverseSource1Color) return;
  // With the second colour at 1, its factor is 1 and the inverse is 1 - 1 = 0.
  entry.Set(entry.DestinationFactor, factor == Source1Color ? One : Zero);
  commands.PsBlend.Set(hw::PsBlend::DestinationFactor, factor == Source1Color ? SourceColor : One);
}

bool DepthResultWritesStencil(const hw::WmDepthStencil& tests) {
  const auto writes = [&](const auto&... operations) {
    return ((tests.Get(operations) != hw::StencilOp::Keep) || ...);
  };
  return tests.Get(tests.StencilWrite) && tests.Get(tests.StencilTest) &&
         (writes(tests.FrontPassOp, tests.BackPassOp) ||
          (tests.Get(tests.FrontFunction) != hw::CompareFunction::Always &&
           writes(tests.FrontDepthFailOp, tests.BackDepthFailOp)));
}

// Pixels of equal depth can be rejected where passing them would change nothing.
void TightenDepthTest(hw::WmDepthStencil& tests) {
  using enum hw::CompareFunction;
  // With such stencil operations, a pixel of equal depth would take the depth-fail operation where
  // it took the pass operation before, and could leave another stencil value.
  if (!tests.Get(tests.DepthTest) || DepthResultWritesStencil(tests)) return;
  const hw::CompareFunction function = tests.Get(tests.DepthFunction);
  // At a stored depth of 0.5, a pixel at 0.5 passes LessEqual and can only write 0.5 again, so
  // Less leaves the same depth. Functions other than these two stay as they are.
  if (function == LessEqual) tests.Set(tests.DepthFunction, Less);
  if (function == GreaterEqual) tests.Set(tests.DepthFunction, Greater);
}

hw::PrimitiveReplication EncodeReplication(const ViewInstancingDesc& desc) {
  hw::PrimitiveReplication command;
  // One view or none needs no replication, and leaves the default command.
  if (desc.Count < 2) return command;
  command.Set(command.ReplicaCountMinus1, desc.Count - 1);

  const size_t count = std::min(desc.View().size(), command.MaxReplicas);
  for (size_t i = 0; i < count; ++i) {
    command.Set(command.ViewportIndex[i], desc.Locations[i].ViewportArrayIndex);
    command.Set(command.RenderTargetIndex[i], desc.Locations[i].RenderTargetArrayIndex);
  }
  command.Set(command.ReplicaMask, (1u << count) - 1);
  return command;
}

}  // namespace

bool UsesCenterPattern(const GraphicsPipelineDescription& description, const hw::Raster& raster) {
  const uint32_t quality = description.HardwareSamples().Quality;
  // A single-sampled pipeline reports quality 0 and so answers no, as does one with a forced
  // sample count.
  return quality != 0 && quality != SampleDescription::StandardPattern &&
         raster.Get(hw::Raster::ForcedSampleCount) == 0;
}

InputLayoutCommands SetupInputLayout(const ElementLayout* layout, uint32_t elementMask,
                                     StripCutValue stripCut) {
  InputLayoutCommands commands{.Vf = EncodeStripCut(stripCut)};
  if (!layout) {
    commands.Elements.SetEntryCount(1);
    commands.Elements.Entries[0] = UnusedVertexElement;
    commands.Instancing.emplace_back();
  } else if (elementMask == 0) {
    // A mask of 0 takes the whole layout, and does not mean that every element is left out.
    commands.Elements = layout->Packet();
    commands.Instancing.assign(layout->Instancing().begin(), layout->Instancing().end());
  } else {
    CompactElements(commands, *layout, elementMask);
  }
  return commands;
}

RasterizerCommands SetupRasterizerState(const AdapterInfo& info,
                                        const GraphicsPipelineDescription& description,
                                        const PipelineCompileContext& context,
                                        const StageState& stages) {
  RasterizerCommands commands;
  if (const PackedRasterizer* const state = description.Rasterizer) {
    // Replaces all commands at once, so it has to come before every adjustment.
    commands = {.Clip = state->Clip, .Raster = state->Raster, .Sf = state->Sf};
    commands.Sf.Set(hw::Sf::DerefBlock, ChooseDerefBlock(info.Urb, stages));
  }
  // Comes after the choice by URB entries, to override it, and applies without a rasterizer state
  // too.
  if (info.Workarounds.ForcePerPolygonDeref) {
    commands.Sf.Set(hw::Sf::DerefBlock, hw::DerefBlockSize::PerPolygon);
  }

  hw::Clip& clip = commands.Clip;
  const GraphicsRecords& records = context.Records();
  AdaptToArrayIndices(clip, context);
  clip.Set(clip.NonPerspectiveBarycentrics, records.Pixel.UsesNonPerspectiveBarycentrics);
  if (info.IsFamilyA() && context.HasStage(ShaderStage::Geometry) &&
      records.Geometry.NeedsWideOutputVertex) {
    clip.Set(clip.Statistics, hw::ClipStatistics::GeometryRectangles);
  }
  SetupSampling(commands, description, stages.PsExtra);
  return commands;
}

BlendCommands SetupBlendState(const GraphicsPipelineDescription& description,
                              const PipelineCompileContext& context) {
  if (!description.Blend) return {};
  const PackedBlend& packed = context.BlendSnapshot ? *context.BlendSnapshot : *description.Blend;
  BlendCommands commands{packed.State, packed.PsBlend};
  // An extension's pipeline does not say in its description which targets it writes.
  if (!FindGraphicsExtension()) DisableUnboundTargets(commands, description.NumRenderTargets);
  if (!context.Records().Pixel.WritesSecondColor) ReplaceSecondColor(commands);
  return commands;
}

DepthStencilCommands SetupDepthStencilState(const PackedDepthStencil* state,
                                            const PixelRecord& pixel, const hw::PsExtra& extra) {
  if (!state) return {};
  // The values go by position, so a swap of the two reference flags would still compile.
  DepthStencilCommands commands{
      state->WmDepthStencil, state->DepthBounds, state->StencilWritesWithReference0,
      state->StencilWritesWithReference255, extra.Get(extra.ComputesStencil)};
  if (pixel.AllowsDepthTestTightening) TightenDepthTest(commands.WmDepthStencil);
  return commands;
}

ViewInstancingState SetupViewInstancing(const ViewInstancingDesc& desc,
                                        const GraphicsRecords& records) {
  const VertexRecord& vertex = records.Vertex;
  ViewInstancingState state{desc, vertex.ViewMode, records.Mesh.ViewMode};
  for (uint32_t i = 0; i < state.Constants.size(); ++i) {
    state.Constants[i] =
        ResolveConstant(vertex.Constants, vertex.ViewConstants, sizeof(uint32_t), i);
  }
  // The other modes leave the replication command at its default.
  if (vertex.ViewMode == ViewInstancingMode::Replication) {
    state.Replication = EncodeReplication(desc);
  }
  return state;
}

}  // namespace TORVA
