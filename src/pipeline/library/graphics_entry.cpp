// The stored entry of a graphics pipeline state: a header with its description and compile sizes,
// its fixed-function commands in five sections, and its five stage records in the flat form of the
// shader cache, whether or not each stage exists.

#include <cstring>

#include "pipeline/cache/payload.h"
#include "pipeline/graphics/graphics_pipeline_state.h"
#include "pipeline/library/entry_records.h"
#include "pipeline/library/library_entries.h"
#include "pipeline/state/element_layout.h"

namespace TORVA {
namespace {

constexpr uint64_t FixedSectionsSize = 248;  // Sections A to D.
constexpr uint64_t FixedRecordsSize = 3978;  // The five stage records' fixed parts.
constexpr uint64_t InstancingSize = sizeof(hw::VfInstancing);
constexpr uint64_t VfSize = sizeof(hw::Vf) + 1;
static_assert(InstancingSize == 12 && sizeof(hw::Vf) == 8);

struct BlendSection {
  hw::BlendState State;
  hw::PsBlend PsBlend;
};
static_assert(sizeof(BlendSection) == 76);

struct RasterizerSection {
  hw::Clip Clip;
  hw::Raster Raster;
  hw::Sf Sf;
  hw::Multisample Multisample;
  hw::SamplePattern SamplePattern;
  hw::SampleMask SampleMask;
};
static_assert(sizeof(RasterizerSection) == 104);

struct DepthStencilSection {
  hw::WmDepthStencil WmDepthStencil;
  uint32_t StencilWritesWithReference0;
  uint32_t StencilWritesWithReference255;
  uint32_t ShaderComputesStencil;
  hw::DepthBounds DepthBounds;
};
static_assert(sizeof(DepthStencilSection) == 44);
static_assert(sizeof(hw::PrimitiveReplication) == 24);
static_assert(sizeof(BlendSection) + sizeof(RasterizerSection) + sizeof(DepthStencilSection) +
                  sizeof(hw::PrimitiveReplication) ==
              FixedSectionsSize);

Bytes ElementsOf(const VertexElementsPacket& packet) { return BytesAt(&packet, packet.Bytes()); }

// The element layout's commands, which a reader skips, then the pipeline's own.
template <class Writer>
void WriteInputLayout(Writer& writer, const GraphicsPipelineState& pipeline) {
  if (const ElementLayout* layout = pipeline.Description.Elements) {
    writer.WriteBytes(ElementsOf(layout->Packet()));
    writer.WriteBytes(std::as_bytes(layout->Instancing()));
  }
  const InputLayoutCommands& own = pipeline.InputLayout;
  writer.WriteBytes(ElementsOf(own.Elements));
  writer.WriteBytes(std::as_bytes(std::span(own.Instancing)));
  writer.Write(own.Vf);
  writer.Write(uint8_t{0});
}

template <class Write>
uint64_t SizeOf(Write write) {
  SizeCounter counter;
  write(counter);
  return counter.Size();
}

ConstStageRecord EntryRecord(const GraphicsPipelineState& pipeline, size_t index) {
  return {StageInfoOf(GraphicsEntryStages[index]), pipeline.Context.Records()};
}

GraphicsEntryHeader HeaderOf(const GraphicsPipelineState& pipeline) {
  const GraphicsPipelineDescription& description = pipeline.Description;
  const PipelineCompileContext& context = pipeline.Context;
  GraphicsEntryHeader header{};
  header.Kind = EntryKind::Graphics;
  header.TopologyType = description.TopologyType;
  header.NumRenderTargets = description.NumRenderTargets;
  header.Samples = description.HardwareSamples();
  header.SampleMask = description.SampleMask;
  header.IBStripCutValue = description.IBStripCutValue;
  header.DSVFormat = description.DSVFormat;
  header.RTVFormats = description.RTVFormats;
  header.ViewInstancing = description.ViewInstancing;
  for (size_t i = 0; i < std::size(GraphicsEntryStages); ++i) {
    const uint32_t index = StageInfoOf(GraphicsEntryStages[i]).InputIndex;
    constexpr uint32_t BeforeLink = PipelineCompileInput::StagesBeforeLinkKey;
    header.StageKeys[i] = index < BeforeLink ? context.Input.KeysBeforeLink[index].Key
                                             : context.Input.KeysAfterLink[index - BeforeLink].Key;
  }
  header.KernelBytes = context.Sizes.Kernels;
  header.DataBytes = context.Sizes.Data;
  header.GpuOnlyDataBytes = context.Sizes.GpuOnlyData;
  header.TwoGpuOnlyBuffers = context.Sizes.TwoGpuOnlyBuffers;
  header.OwnElementsBytes = uint32_t(ElementsOf(pipeline.InputLayout.Elements).size());
  header.OwnInstancingCount = uint32_t(pipeline.InputLayout.Instancing.size());
  if (const ElementLayout* layout = description.Elements) {
    header.LayoutElementsBytes = uint32_t(ElementsOf(layout->Packet()).size());
    header.LayoutInstancingCount = uint32_t(layout->Instancing().size());
  }
  header.StageMask = context.StageMask;
  header.SingleSampled = description.SingleSampled;
  header.BlendsAdditively = pipeline.BlendsAdditively;
  header.Mode = pipeline.Mode;
  header.KeySeed = PipelineState::KeySeed;
  return header;
}

}  // namespace

template <class Writer>
void WriteGraphicsEntry(Writer& writer, const GraphicsPipelineState& pipeline) {
  // Every offset is known before the header is written.
  GraphicsEntryHeader header = HeaderOf(pipeline);
  uint64_t position = EntryHeaderSize;
  const auto place = [&](uint64_t size) {
    const uint64_t offset = position;
    position += size;
    return offset;
  };
  header.BlendOffset = place(sizeof(BlendSection));
  header.RasterizerOffset = place(sizeof(RasterizerSection));
  header.DepthStencilOffset = place(sizeof(DepthStencilSection));
  header.ViewInstancingOffset = place(sizeof(hw::PrimitiveReplication));
  header.InputLayoutOffset =
      place(SizeOf([&](SizeCounter& counter) { WriteInputLayout(counter, pipeline); }));
  for (size_t i = 0; i < std::size(GraphicsEntryStages); ++i) {
    header.StageOffsets[i] = place(
        SizeOf([&](SizeCounter& counter) { WritePayload(counter, EntryRecord(pipeline, i)); }));
  }

  writer.Write(header);
  writer.Write(BlendSection{pipeline.Blend.State, pipeline.Blend.PsBlend});
  const RasterizerCommands& rasterizer = pipeline.Rasterizer;
  writer.Write(RasterizerSection{rasterizer.Clip, rasterizer.Raster, rasterizer.Sf,
                                 rasterizer.Multisample, rasterizer.SamplePattern,
                                 rasterizer.SampleMask});
  const DepthStencilCommands& depth = pipeline.DepthStencil;
  writer.Write(DepthStencilSection{depth.WmDepthStencil, depth.StencilWritesWithReference0,
                                   depth.StencilWritesWithReference255, depth.ShaderComputesStencil,
                                   depth.DepthBounds});
  writer.Write(pipeline.Views.Replication);
  WriteInputLayout(writer, pipeline);
  for (size_t i = 0; i < std::size(GraphicsEntryStages); ++i) {
    WritePayload(writer, EntryRecord(pipeline, i));
  }
}

template void WriteGraphicsEntry(BoundedWriter&, const GraphicsPipelineState&);
template void WriteGraphicsEntry(SizeCounter&, const GraphicsPipelineState&);

// The bound counts the stages' data by the compile's sizes; the written entry may differ.
uint64_t GraphicsEntryBound(const GraphicsPipelineState& pipeline) {
  uint64_t size =
      EntryHeaderSize + FixedSectionsSize + FixedRecordsSize + pipeline.Context.Sizes.Data;
  for (size_t i = 0; i < std::size(GraphicsEntryStages); ++i) {
    const ConstStageRecord record = EntryRecord(pipeline, i);
    for (const KernelCode& kernel : record.Kernels()) size += kernel.View().size();
    size += sizeof(DriverConstantEntry) * record.Constants().Table.View().size() +
            sizeof(SpecializationCandidate) * record.Info().Candidates.View().size();
  }
  return size + SizeOf([&](SizeCounter& counter) { WriteInputLayout(counter, pipeline); });
}

}  // namespace TORVA
