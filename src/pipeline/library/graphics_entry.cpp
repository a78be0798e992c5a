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
  GraphicsEntryHeader header = DescribedHeader(description);
  header.ViewInstancing.Locations = description.ViewInstancing.Locations;
  for (size_t i = 0; i < std::size(GraphicsEntryStages); ++i) {
    const uint32_t index = StageInfoOf(GraphicsEntryStages[i]).InputIndex;
    constexpr uint32_t BeforeLink = PipelineCompileInput::StagesBeforeLinkKey;
    header.StageKeys[i] = index < BeforeLink ? context.Input.KeysBeforeLink[index].Key
                                             : context.Input.KeysAfterLink[index - BeforeLink].Key;
  }
  header.KernelBytes = context.Sizes.Kernels;
  header.DataBytes = context.Sizes.Data;
  header.GpuOnlyDataBytes = context.Sizes.GpuOnlyData;
  header.SecondGpuOnlyDataBytes = context.Sizes.TwoGpuOnlyBuffers ? context.Sizes.GpuOnlyData : 0;
  header.TwoGpuOnlyBuffers = context.Sizes.TwoGpuOnlyBuffers;
  header.OwnElementsBytes = uint32_t(ElementsOf(pipeline.InputLayout.Elements).size());
  header.OwnInstancingCount = uint32_t(pipeline.InputLayout.Instancing.size());
  if (const ElementLayout* layout = description.Elements) {
    header.LayoutElementsBytes = uint32_t(ElementsOf(layout->Packet()).size());
    header.LayoutInstancingCount = uint32_t(layout->Instancing().size());
  }
  header.StageMask = context.StageMask;
  header.BlendsAdditively = pipeline.BlendsAdditively;
  header.Mode = pipeline.Mode;
  header.KeySeed = PipelineState::KeySeed;
  return header;
}

// A stored command must have the header that the driver writes: any other would reach the GPU as
// another command, or with another length. Only the flags of a header may differ.
template <class Command>
Command Checked(const Command& command) {
  const uint32_t header = command.Dwords[0];
  Require(Command::Matches(header) &&
          (header & Command::LengthMask) == (Command::Header & Command::LengthMask));
  return command;
}

bool IsFlag(uint32_t value) { return value <= 1; }

// The element layout's commands are skipped; the pipeline's own take their place.
InputLayoutCommands ReadInputLayout(const GraphicsEntryHeader& header, BoundedReader reader) {
  constexpr uint64_t MaxElementsBytes = VertexElementsPacket::BytesFor(hw::MaxVertexElements);
  constexpr uint32_t MaxInstancing = hw::MaxVertexElements;
  Require(header.LayoutElementsBytes <= MaxElementsBytes &&
          header.OwnElementsBytes <= MaxElementsBytes &&
          header.LayoutInstancingCount <= MaxInstancing &&
          header.OwnInstancingCount <= MaxInstancing);
  reader.Take(header.LayoutElementsBytes + InstancingSize * header.LayoutInstancingCount);

  InputLayoutCommands commands;
  const Bytes elements = reader.Take(header.OwnElementsBytes);
  Require(elements.size() >= sizeof(hw::VertexElements));
  // Its length says how many elements follow, and must be the length that the entry gives.
  const auto head = LoadUnaligned<hw::VertexElements>(elements.data());
  Require(hw::VertexElements::Matches(head.Dwords[0]) &&
          (head.Get(head.Length) + hw::LengthBias) * sizeof(uint32_t) == elements.size() &&
          head.Bytes() == elements.size());
  static_cast<hw::VertexElements&>(commands.Elements) = head;
  std::memcpy(commands.Elements.Entries, elements.data() + sizeof(hw::VertexElements),
              elements.size() - sizeof(hw::VertexElements));

  commands.Instancing.resize(header.OwnInstancingCount);
  for (hw::VfInstancing& instancing : commands.Instancing) {
    instancing = Checked(reader.Read<hw::VfInstancing>());
  }
  commands.Vf = Checked(reader.Read<hw::Vf>());
  reader.Take(VfSize - sizeof(hw::Vf));
  return commands;
}

}  // namespace

StoredFixedFunctions ReadFixedFunctions(const GraphicsEntryHeader& header, Bytes entry) {
  const BoundedReader reader(entry);
  const auto blend = reader.ReadAt<BlendSection>(header.BlendOffset);
  const auto rasterizer = reader.ReadAt<RasterizerSection>(header.RasterizerOffset);
  const auto depth = reader.ReadAt<DepthStencilSection>(header.DepthStencilOffset);
  Require(IsFlag(depth.StencilWritesWithReference0) &&
          IsFlag(depth.StencilWritesWithReference255) && IsFlag(depth.ShaderComputesStencil));
  BoundedReader layout(entry);
  layout.Take(header.InputLayoutOffset);
  return {
      .InputLayout = ReadInputLayout(header, layout),
      .Rasterizer = {.Clip = Checked(rasterizer.Clip),
                     .Raster = Checked(rasterizer.Raster),
                     .Sf = Checked(rasterizer.Sf),
                     .Multisample = Checked(rasterizer.Multisample),
                     .SamplePattern = Checked(rasterizer.SamplePattern),
                     .SampleMask = Checked(rasterizer.SampleMask)},
      .Blend = {blend.State, Checked(blend.PsBlend)},
      .DepthStencil = {.WmDepthStencil = Checked(depth.WmDepthStencil),
                       .DepthBounds = Checked(depth.DepthBounds),
                       .StencilWritesWithReference0 = depth.StencilWritesWithReference0 != 0,
                       .StencilWritesWithReference255 = depth.StencilWritesWithReference255 != 0,
                       .ShaderComputesStencil = depth.ShaderComputesStencil != 0},
      .Replication = Checked(reader.ReadAt<hw::PrimitiveReplication>(header.ViewInstancingOffset)),
  };
}

GraphicsEntryHeader DescribedHeader(const GraphicsPipelineDescription& description) {
  GraphicsEntryHeader header{};
  header.Kind = EntryKind::Graphics;
  header.TopologyType = description.TopologyType;
  header.NumRenderTargets = description.NumRenderTargets;
  header.Samples = description.HardwareSamples();
  header.SampleMask = description.SampleMask;
  header.IBStripCutValue = description.IBStripCutValue;
  header.DSVFormat = description.DSVFormat;
  header.RTVFormats = description.RTVFormats;
  header.ViewInstancing.Count = description.ViewInstancing.Count;
  header.ViewInstancing.Flags = description.ViewInstancing.Flags;
  header.SingleSampled = description.SingleSampled;
  return header;
}

void DescribeFromHeader(GraphicsPipelineDescription& description,
                        const GraphicsEntryHeader& header) {
  description.TopologyType = header.TopologyType;
  description.NumRenderTargets = header.NumRenderTargets;
  description.Samples = header.Samples;
  description.SampleMask = header.SampleMask;
  description.IBStripCutValue = header.IBStripCutValue;
  description.DSVFormat = header.DSVFormat;
  description.RTVFormats = header.RTVFormats;
  description.ViewInstancing = {.Count = header.ViewInstancing.Count,
                                .Locations = nullptr,
                                .Flags = header.ViewInstancing.Flags};
  description.SingleSampled = header.SingleSampled != 0;
}

// The header says what the description says where it says what the writer would have written.
bool DescribesAlike(const GraphicsEntryHeader& header,
                    const GraphicsPipelineDescription& description) {
  GraphicsPipelineDescription described = description;
  DescribeFromHeader(described, header);
  const GraphicsEntryHeader expected = DescribedHeader(description);
  const GraphicsEntryHeader stored = DescribedHeader(described);
  return std::memcmp(&expected, &stored, sizeof expected) == 0 &&
         header.SingleSampled == stored.SingleSampled;
}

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
