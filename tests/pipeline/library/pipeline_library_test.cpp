#include "pipeline/library/pipeline_library.h"

#include <gmock/gmock.h>

#include <cstring>

#include "pipeline/library/entry_records.h"
#include "sim/runtime/shader_cache.h"
#include "tests/support/pipelines.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using Blob = std::vector<std::byte>;

// A pipeline library through its DDIs.
class Library {
 public:
  Library(sim::Device& device, const Blob& blob = {}) : m_device(device) {
    const PipelineLibraryArgs args{blob.size(), blob.data()};
    m_result = device.Call(DeviceDdi::CreatePipelineLibrary, &args, Handle());
  }
  ~Library() {
    if (m_area.Object) m_device.Call(DeviceDdi::DestroyPipelineLibrary, Handle());
  }

  D3D12DDI_HPIPELINELIBRARY Handle() { return {&m_area}; }
  HRESULT Result() const { return m_result; }

  HRESULT Add(const sim::Pipeline& pipeline, uint32_t index) {
    return m_device.Call(DeviceDdi::AddPipelineStateToLibrary, Handle(), pipeline.Handle(), index);
  }
  uint64_t Size() { return m_device.Call(DeviceDdi::CalcSerializedLibrarySize, Handle()); }

  // Writes into a buffer of the size asked for, and checks that nothing was written past it.
  Blob Serialize() {
    const uint64_t size = Size();
    Blob blob(size + 64, std::byte{0xCD});
    EXPECT_EQ(m_device.Call(DeviceDdi::SerializeLibrary, Handle(), blob.data()), S_OK);
    EXPECT_TRUE(std::all_of(blob.begin() + size, blob.end(),
                            [](std::byte b) { return b == std::byte{0xCD}; }));
    blob.resize(size);
    return blob;
  }

  // A compute pipeline state created from the library's entry `index`.
  sim::Pipeline Compute(const sim::RootSignature& root, const sim::Shader& shader, uint32_t index) {
    return {
        m_device,
        {.Common = {.ComputeShader = shader, .RootSignature = root}, .Library = {Handle(), index}}};
  }

  // A graphics pipeline state of `parts`' description, created from the library's entry `index`.
  sim::Pipeline Graphics(const sim::GraphicsPipelineParts& parts, uint32_t index) {
    CreatePipelineStateArgs args = parts.Args;
    args.Library = {Handle(), index};
    return {m_device, args};
  }

 private:
  sim::Device& m_device;
  DdiHandleArea m_area{};
  HRESULT m_result;
};

// What a dispatch takes from the pipeline state, with the code that its kernel start points at.
auto KernelOf(const PipelineBench& bench, const PipelineState& pipeline) {
  const ComputePipelineState& state = static_cast<const ComputePipelineState&>(pipeline);
  const ComputeKernel& kernel = state.Kernel;
  const ComputeRecord& record = state.CompileState.Record();
  const auto start = kernel.InterfaceDescriptor.Get(hw::InterfaceDescriptor::KernelStart);
  return std::tuple(WordsOf(kernel.VfeState), WordsOf(kernel.Walker),
                    CopyOf(kernel.StaticConstants), kernel.ConstantDataSize,
                    bench.KernelAt(start, record.Kernel.Count), CopyOf(record.Kernel.View()));
}
auto KernelOf(const PipelineBench& bench, const sim::Pipeline& pipeline) {
  return KernelOf(bench, pipeline.Driver());
}

const Program Stored(9, {.ScratchSize = 1024, .DataSize = 24, .HeapBase = true, .GroupSize = {64}});

TEST(PipelineLibrary, APipelineFromAReloadedLibraryIsTheSameAndCompilesNothing) {
  PipelineBench bench;
  const sim::ComputePipeline first = bench.Compute(Stored);
  const sim::ComputePipeline second = bench.Compute(Program(4));
  Blob blob;
  {
    Library library(bench.Device);
    EXPECT_EQ(library.Size(), 4u);
    ASSERT_EQ(library.Add(first, 0), S_OK);
    ASSERT_EQ(library.Add(second, 1), S_OK);
    EXPECT_EQ(library.Add(first, 1), S_OK);  // The first addition of an index stays.
    blob = library.Serialize();
  }
  const auto count = LoadUnaligned<uint32_t>(blob.data());
  const auto firstOffset = LoadUnaligned<uint64_t>(blob.data() + 4 + 8);
  const auto secondOffset = LoadUnaligned<uint64_t>(blob.data() + 4 + 16 + 8);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(firstOffset, 0u);
  EXPECT_GT(secondOffset, EntryHeaderSize);
  EXPECT_EQ(LoadUnaligned<uint64_t>(blob.data() + 4), uintptr_t(first.Handle().Area));

  Library reloaded(bench.Device, blob);
  ASSERT_EQ(reloaded.Result(), S_OK);
  const sim::Shader shader(bench.Device, bench.Root, ShaderStage::Compute, Stored);
  sim::Pipeline fromLibrary;
  EXPECT_THAT(CompileLog([&] { fromLibrary = reloaded.Compute(bench.Root, shader, 0); }),
              testing::IsEmpty());
  EXPECT_EQ(KernelOf(bench, fromLibrary), KernelOf(bench, first));
  // Serialized again, with nothing added, it is the same blob.
  EXPECT_EQ(reloaded.Serialize(), blob);

  // An index that the blob lacks is compiled, and is stored by the next serialization.
  const sim::Pipeline added = reloaded.Compute(bench.Root, shader, 2);
  EXPECT_EQ(KernelOf(bench, added), KernelOf(bench, first));
  const Blob grown = reloaded.Serialize();
  EXPECT_EQ(LoadUnaligned<uint32_t>(grown.data()), 3u);
  EXPECT_EQ(LoadUnaligned<uint64_t>(grown.data() + 4 + 32), uintptr_t(added.Handle().Area));
}

TEST(PipelineLibrary, RefusesADamagedBlobOrEntry) {
  PipelineBench bench;
  const sim::ComputePipeline pipeline = bench.Compute(Stored);
  Blob blob;
  {
    Library library(bench.Device);
    library.Add(pipeline, 0);
    blob = library.Serialize();
  }
  const auto changed = [&](size_t position, auto value) {
    Blob damaged = blob;
    StoreUnaligned(damaged.data() + position, value);
    return damaged;
  };
  constexpr size_t Entry = 4 + 16;
  const Blob blobs[] = {
      Blob(3),
      changed(0, uint32_t(blob.size() / 16)),
      changed(0, uint32_t{0x10000000}),
      changed(4 + 8, uint64_t{blob.size()}),
      Blob(blob.begin(), blob.begin() + Entry + EntryHeaderSize - 1),
  };
  for (const Blob& damaged : blobs) {
    EXPECT_EQ(Library(bench.Device, damaged).Result(), E_INVALIDARG) << &damaged - blobs;
  }

  const sim::Shader shader(bench.Device, bench.Root, ShaderStage::Compute, Stored);
  const Blob entries[] = {
      changed(Entry + offsetof(ComputeEntryHeader, RecordOffset), uint64_t{blob.size()}),
      changed(Entry + offsetof(ComputeEntryHeader, KernelBytes), uint64_t{16}),
      changed(Entry + offsetof(ComputeEntryHeader, DataBytes), uint64_t{8}),
      changed(Entry + offsetof(ComputeEntryHeader, StaticConstantsSize), uint64_t{1} << 40),
      changed(Entry + offsetof(ComputeEntryHeader, ConstantDataSize), uint32_t{8}),
      changed(Entry + offsetof(ComputeEntryHeader, NoKernel), uint8_t{1}),
      changed(Entry + offsetof(ComputeEntryHeader, TwoGpuOnlyBuffers), uint8_t{1}),
      // The walker's command of another length.
      changed(Entry + EntryHeaderSize + offsetof(ComputeRecord, Walker), uint32_t{0x7105000F}),
      Blob(blob.begin(), blob.begin() + Entry + EntryHeaderSize + sizeof(ComputeRecord) + 8),
  };
  for (const Blob& damaged : entries) {
    Library library(bench.Device, damaged);
    ASSERT_EQ(library.Result(), S_OK);
    EXPECT_EQ(Guard([&] { library.Compute(bench.Root, shader, 0); }), E_INVALIDARG)
        << &damaged - entries;
  }
}

TEST(PipelineLibrary, SizesOnlyIndicesThatFollowOneAnother) {
  PipelineBench bench;
  const sim::ComputePipeline pipeline = bench.Compute(Stored);
  Library library(bench.Device);
  library.Add(pipeline, 1);
  EXPECT_EQ(library.Size(), 0u);
  EXPECT_THAT(bench.Device.TakeErrors(), testing::ElementsAre(E_INVALIDARG));
  Blob buffer(4096);
  EXPECT_EQ(bench.Device.Call(DeviceDdi::SerializeLibrary, library.Handle(), buffer.data()),
            E_INVALIDARG);
  // A gap does not become an entry.
  library.Add(pipeline, 0);
  const Blob blob = library.Serialize();
  EXPECT_EQ(LoadUnaligned<uint32_t>(blob.data()), 2u);
}

TEST(PipelineLibrary, WithLoadingDisabledAddsEmptyTableEntriesAlone) {
  PipelineBench bench({.Config = {.SelectFeatures = [](AilFeatureSet& features) {
                         features.AilDisableLoadingPSOLibrary.Enable();
                       }}});
  const sim::ComputePipeline pipeline = bench.Compute(Stored);
  Library library(bench.Device);
  library.Add(pipeline, 0);
  EXPECT_EQ(library.Size(), 4u + 16);
  const Blob blob = library.Serialize();
  EXPECT_TRUE(
      std::all_of(blob.begin() + 4, blob.end(), [](std::byte b) { return b == std::byte{0}; }));
  // And the reloaded index has no stored entry.
  Library reloaded(bench.Device, blob);
  EXPECT_EQ(reloaded.Result(), S_OK);
  EXPECT_FALSE(reloaded.Handle().Object()->StoredEntry(0));
}

// What draws take from a graphics pipeline state: its commands, with each kernel start pointer
// replaced by the code that it points at, and each stage's uploaded data.
auto CommandsOf(const PipelineBench& bench, const PipelineState& pipeline) {
  const GraphicsPipelineState& state = static_cast<const GraphicsPipelineState&>(pipeline);
  const GraphicsRecords& records = state.Context.Records();
  StageState stages = state.Stages;
  std::vector<std::vector<std::byte>> code;
  const auto take = [&](auto& command, const auto& field, const KernelCode& kernel) {
    code.push_back(bench.KernelAt(command.Get(field), kernel.Count));
    command.Set(field, 0);
  };
  take(stages.Vs, hw::Vs::KernelStart, records.Vertex.Kernel);
  take(stages.Hs, hw::Hs::KernelStart, records.Hull.Kernel);
  take(stages.Ds, hw::Ds::KernelStart, records.Domain.Kernel);
  take(stages.Ds, hw::Ds::DualPatchKernelStart, records.Domain.DualPatchKernel);
  take(stages.Gs, hw::Gs::KernelStart, records.Geometry.Kernel);
  take(stages.Ps, hw::Ps::KernelStart, records.Pixel.Kernels[0]);
  take(stages.Ps, hw::Ps::KernelStart1, records.Pixel.Kernels[1]);
  take(stages.Ps, hw::Ps::KernelStart2, records.Pixel.Kernels[2]);
  const std::pair<hw::Stage, const DriverConstants&> data[] = {
      {hw::Stage::Vertex, records.Vertex.Constants},
      {hw::Stage::Hull, records.Hull.Constants},
      {hw::Stage::Domain, records.Domain.Constants},
      {hw::Stage::Geometry, records.Geometry.Constants},
      {hw::Stage::Pixel, records.Pixel.Constants}};
  for (const auto& [stage, constants] : data) {
    const GpuAddress address = stages.ConstantsOf(stage).UploadedData;
    code.push_back(address ? bench.MemoryAt(address, constants.Data.Count) : CopyOf({}));
  }
  const sim::Trace set = DecodeSet(*state.Packets.Find(StatePacketStream::CompleteSetKey))
                             .Without<hw::Vs, hw::Hs, hw::Ds, hw::Gs, hw::Ps>();
  return std::tuple(set.Commands(), code, WordsOf(stages.Vs), WordsOf(stages.Hs),
                    WordsOf(stages.Ds), WordsOf(stages.Gs), WordsOf(stages.Ps), state.StageMask,
                    state.Mode);
}
auto CommandsOf(const PipelineBench& bench, const sim::Pipeline& pipeline) {
  return CommandsOf(bench, pipeline.Driver());
}

TEST(PipelineLibrary, AGraphicsPipelineFromAReloadedLibraryIsTheSameAndCompilesNothing) {
  PipelineBench bench;
  const sim::GraphicsPipeline first = bench.Graphics(AllStages());
  // Without a depth-stencil state, whose tests the stored commands hold all the same.
  const sim::GraphicsPipelineDesc secondDesc{.Pixel = Program(2, {.DataSize = 20}),
                                             .DepthStencil = std::nullopt};
  const sim::GraphicsPipeline second = bench.Graphics(secondDesc);
  Blob blob;
  {
    Library library(bench.Device);
    ASSERT_EQ(library.Add(first, 0), S_OK);
    ASSERT_EQ(library.Add(second, 1), S_OK);
    blob = library.Serialize();
  }
  Library reloaded(bench.Device, blob);
  ASSERT_EQ(reloaded.Result(), S_OK);
  const sim::GraphicsPipelineParts parts(bench.Device, bench.Root, AllStages());
  const sim::GraphicsPipelineParts secondParts(bench.Device, bench.Root, secondDesc);
  sim::Pipeline fromLibrary;
  sim::Pipeline secondFromLibrary;
  EXPECT_THAT(CompileLog([&] {
                fromLibrary = reloaded.Graphics(parts, 0);
                secondFromLibrary = reloaded.Graphics(secondParts, 1);
              }),
              testing::IsEmpty());
  EXPECT_EQ(CommandsOf(bench, fromLibrary), CommandsOf(bench, first));
  EXPECT_EQ(CommandsOf(bench, secondFromLibrary), CommandsOf(bench, second));
  EXPECT_EQ(reloaded.Serialize(), blob);

  // A damaged entry is refused, and nothing of the pipeline state stays behind.
  const auto secondOffset = LoadUnaligned<uint64_t>(blob.data() + 4 + 16 + 8);
  const size_t entry = 4 + 2 * 16 + secondOffset;
  const auto changed = [&](size_t position, auto value) {
    Blob damaged = blob;
    StoreUnaligned(damaged.data() + entry + position, value);
    return damaged;
  };
  constexpr size_t Stages = offsetof(GraphicsEntryHeader, StageOffsets);
  const Blob entries[] = {
      changed(Stages, uint64_t{blob.size()}),
      changed(Stages + 4 * 8, uint64_t{1} << 62),
      changed(offsetof(GraphicsEntryHeader, KernelBytes), uint64_t{16}),
      changed(offsetof(GraphicsEntryHeader, DataBytes), uint64_t{0}),
      changed(offsetof(GraphicsEntryHeader, StageMask), uint64_t{0x1F}),
      changed(offsetof(GraphicsEntryHeader, Mode), uint32_t{7}),
      // The pixel stage's record is the last, and the blob ends inside it.
      Blob(blob.begin(),
           blob.begin() + entry + LoadUnaligned<uint64_t>(&blob[entry + Stages + 32]) + 8),
  };
  for (const Blob& damaged : entries) {
    Library library(bench.Device, damaged);
    ASSERT_EQ(library.Result(), S_OK);
    EXPECT_EQ(Guard([&] { library.Graphics(secondParts, 1); }), E_INVALIDARG) << &damaged - entries;
  }
}

TEST(PipelineLibrary, AQuicklyCompiledGraphicsPipelineComesBackQuick) {
  PipelineBench bench;
  bench.AllowBackgroundWork();
  const sim::GraphicsPipelineDesc desc{.Pixel = Program(2, {.NonRootVariant = true})};
  const sim::GraphicsPipeline quick = bench.Graphics(desc);
  ASSERT_EQ(GraphicsOf(quick).Mode, CompileMode::Quick);
  Library library(bench.Device);
  ASSERT_EQ(library.Add(quick, 0), S_OK);
  const Blob blob = library.Serialize();
  Library reloaded(bench.Device, blob);
  const sim::GraphicsPipelineParts parts(bench.Device, bench.Root, desc);
  sim::Pipeline fromLibrary;
  EXPECT_THAT(CompileLog([&] { fromLibrary = reloaded.Graphics(parts, 0); }), testing::IsEmpty());
  // Its mode is among what is compared: it is quick, and is rebuilt once bound like the first.
  EXPECT_EQ(CommandsOf(bench, fromLibrary), CommandsOf(bench, quick));
}

// A library that holds `pipeline` alone, under index 0. Its entry begins after the one table entry.
Blob StoredAlone(sim::Device& device, const sim::Pipeline& pipeline) {
  Library library(device);
  EXPECT_EQ(library.Add(pipeline, 0), S_OK);
  return library.Serialize();
}
constexpr size_t OnlyEntry = 4 + 16;

template <class T>
Blob Changed(Blob blob, size_t position, T value) {
  StoreUnaligned(blob.data() + position, value);
  return blob;
}

template <class T>
T HeaderWord(const Blob& blob, size_t position) {
  return LoadUnaligned<T>(blob.data() + OnlyEntry + position);
}

TEST(PipelineLibrary, AGraphicsPipelineTakesTheCommandsThatItsEntryStores) {
  PipelineBench bench;
  // The vertex stage reads two of the three elements, so the layout's commands, which the entry
  // keeps first, are not the pipeline's.
  const sim::GraphicsPipelineDesc desc{
      .Vertex = Program(1, {.InputComponentMasks = {15, 0, 3}}),
      .Elements = {{{.Format = Format::R32G32B32A32Float},
                    {.InputSlot = 1,
                     .Format = Format::R8G8B8A8Unorm,
                     .InputSlotClass = InputClassification::PerInstance,
                     .InstanceDataStepRate = 2,
                     .InputRegister = 1},
                    {.InputSlot = 2, .Format = Format::R32G32Float, .InputRegister = 2}}}};
  const sim::GraphicsPipeline pipeline = bench.Graphics(desc);
  const Blob blob = StoredAlone(bench.Device, pipeline);
  EXPECT_EQ(HeaderWord<uint32_t>(blob, offsetof(GraphicsEntryHeader, LayoutElementsBytes)), 28u);
  EXPECT_EQ(HeaderWord<uint32_t>(blob, offsetof(GraphicsEntryHeader, OwnElementsBytes)), 20u);
  const sim::GraphicsPipelineParts parts(bench.Device, bench.Root, desc);
  {
    Library library(bench.Device, blob);
    EXPECT_EQ(CommandsOf(bench, library.Graphics(parts, 0)), CommandsOf(bench, pipeline));
  }

  // The mask of 3DSTATE_SAMPLE_MASK, the last command of the rasterizer's section.
  const auto rasterizer =
      HeaderWord<uint64_t>(blob, offsetof(GraphicsEntryHeader, RasterizerOffset));
  const Blob changed = Changed(blob, OnlyEntry + rasterizer + 100, uint32_t{0x5});
  Library library(bench.Device, changed);
  const sim::Pipeline fromLibrary = library.Graphics(parts, 0);
  EXPECT_EQ(GraphicsOf(fromLibrary).Rasterizer.SampleMask.Get(hw::SampleMask::Mask), 0x5u);
  EXPECT_EQ(GraphicsOf(pipeline).Rasterizer.SampleMask.Get(hw::SampleMask::Mask), 0xFFFFu);
}

TEST(PipelineLibrary, RefusesStoredCommandsThatThePipelineCouldNotHave) {
  PipelineBench bench;
  const sim::GraphicsPipelineDesc desc{.Elements = {{{.Format = Format::R32G32B32A32Float}}}};
  const sim::GraphicsPipeline pipeline = bench.Graphics(desc);
  const Blob blob = StoredAlone(bench.Device, pipeline);
  const auto at = [&](size_t field) { return OnlyEntry + field; };
  const auto section = [&](size_t field) { return OnlyEntry + HeaderWord<uint64_t>(blob, field); };
  const size_t rasterizer = section(offsetof(GraphicsEntryHeader, RasterizerOffset));
  const size_t depthStencil = section(offsetof(GraphicsEntryHeader, DepthStencilOffset));
  const size_t inputLayout = section(offsetof(GraphicsEntryHeader, InputLayoutOffset));
  const auto ownElements =
      HeaderWord<uint32_t>(blob, offsetof(GraphicsEntryHeader, OwnElementsBytes));
  const auto layoutElements =
      HeaderWord<uint32_t>(blob, offsetof(GraphicsEntryHeader, LayoutElementsBytes));
  const auto layoutInstancing =
      HeaderWord<uint32_t>(blob, offsetof(GraphicsEntryHeader, LayoutInstancingCount));
  const size_t own = inputLayout + layoutElements + 12 * layoutInstancing;
  const auto ownInstancing =
      HeaderWord<uint32_t>(blob, offsetof(GraphicsEntryHeader, OwnInstancingCount));
  const size_t vf = own + ownElements + 12 * ownInstancing;
  ASSERT_EQ(HeaderWord<uint32_t>(blob, own - OnlyEntry) >> 16, 0x7809u);
  ASSERT_EQ(HeaderWord<uint32_t>(blob, vf - OnlyEntry) >> 16, 0x780Cu);

  const std::pair<const char*, Blob> damaged[] = {
      {"blend section outside",
       Changed(blob, at(offsetof(GraphicsEntryHeader, BlendOffset)), uint64_t{blob.size()})},
      {"input layout outside",
       Changed(blob, at(offsetof(GraphicsEntryHeader, InputLayoutOffset)), uint64_t{1} << 63)},
      {"33 own elements",
       Changed(blob, at(offsetof(GraphicsEntryHeader, OwnElementsBytes)), uint32_t{4 + 8 * 33})},
      {"33 layout elements",
       Changed(blob, at(offsetof(GraphicsEntryHeader, LayoutElementsBytes)), uint32_t{4 + 8 * 33})},
      {"33 instancing commands",
       Changed(blob, at(offsetof(GraphicsEntryHeader, OwnInstancingCount)), uint32_t{33})},
      {"elements longer than their command",
       Changed(blob, at(offsetof(GraphicsEntryHeader, OwnElementsBytes)), ownElements + 8)},
      {"elements of another length", Changed(blob, own, uint32_t{0x78090003})},
      {"3DSTATE_CLIP of another length", Changed(blob, rasterizer, uint32_t{0x78120003})},
      {"another command for 3DSTATE_VF", Changed(blob, vf, uint32_t{0x780D0000})},
      {"stencil flag 2", Changed(blob, depthStencil + 16, uint32_t{2})},
      {"another sample mask than described",
       Changed(blob, at(offsetof(GraphicsEntryHeader, SampleMask)), uint32_t{0xF})},
      {"two GPU-only buffers",
       Changed(blob, at(offsetof(GraphicsEntryHeader, TwoGpuOnlyBuffers)), uint8_t{1})},
  };
  const sim::GraphicsPipelineParts parts(bench.Device, bench.Root, desc);
  for (const auto& [what, bytes] : damaged) {
    Library library(bench.Device, bytes);
    ASSERT_EQ(library.Result(), S_OK) << what;
    EXPECT_EQ(Guard([&] { library.Graphics(parts, 0); }), E_INVALIDARG) << what;
  }
}

TEST(PipelineLibrary, AQuickEntryWhoseFinalStagesAreCachedIsBuiltFromTheCache) {
  PipelineBench bench;
  sim::ShaderCache cache;
  cache.Install(bench.Device);
  const sim::GraphicsPipelineDesc desc{.Pixel = Program(2, {.NonRootVariant = true})};
  bench.AllowBackgroundWork();
  const sim::GraphicsPipeline quick = bench.Graphics(desc);
  ASSERT_EQ(GraphicsOf(quick).Mode, CompileMode::Quick);
  const Blob blob = StoredAlone(bench.Device, quick);
  // Without background work the final stages are compiled, and cached.
  bench.Device.Driver().TaskQueue.Mode = BackgroundProcessingMode::Disabled;
  const sim::GraphicsPipeline final = bench.Graphics(desc);
  ASSERT_EQ(GraphicsOf(final).Mode, CompileMode::Final);

  bench.AllowBackgroundWork();
  Library library(bench.Device, blob);
  const sim::GraphicsPipelineParts parts(bench.Device, bench.Root, desc);
  sim::Pipeline fromLibrary;
  const std::vector<std::string> log =
      CompileLog([&] { fromLibrary = library.Graphics(parts, 0); });
  EXPECT_THAT(log, testing::Each(testing::EndsWith("CacheValue")));
  EXPECT_THAT(log, testing::Not(testing::IsEmpty()));
  EXPECT_EQ(CommandsOf(bench, fromLibrary), CommandsOf(bench, final));

  // With either final stage missing the entry is read as it stands: quick, with its own commands,
  // and nothing compiled or stored. The pixel stage is looked up first, and a miss there ends the
  // lookups. The final pipeline's entry holds the keys that the two stages are cached under.
  const Blob finalBlob = StoredAlone(bench.Device, final);
  const auto keyOf = [&](size_t stage) {
    return HeaderWord<uint64_t>(finalBlob, offsetof(GraphicsEntryHeader, StageKeys) + 8 * stage);
  };
  const auto cached = cache.Values;
  const std::pair<uint64_t, size_t> misses[] = {{keyOf(4), 1}, {keyOf(0), 2}};
  for (const auto& [missing, lookups] : misses) {
    cache.Values = cached;
    ASSERT_EQ(cache.Values.erase(missing), 1u) << lookups;
    const auto kept = cache.Values;
    sim::Pipeline restored;
    EXPECT_EQ(CompileLog([&] { restored = library.Graphics(parts, 0); }),
              std::vector<std::string>(lookups, "GetCacheValue"));
    EXPECT_EQ(GraphicsOf(restored).Mode, CompileMode::Quick) << lookups;
    EXPECT_EQ(CommandsOf(bench, restored), CommandsOf(bench, quick)) << lookups;
    EXPECT_EQ(cache.Values, kept) << lookups;
  }
  cache.Values = cached;

  // A quick entry of a pipeline without vertex and pixel shaders has nothing to probe, and is
  // built by the compile driver.
  const sim::GraphicsPipelineDesc none{.Vertex = {}, .Pixel = {}};
  const sim::GraphicsPipeline bare = bench.Graphics(none);
  const Blob quickBare =
      Changed(StoredAlone(bench.Device, bare), OnlyEntry + offsetof(GraphicsEntryHeader, Mode),
              CompileMode::Quick);
  Library bareLibrary(bench.Device, quickBare);
  const sim::GraphicsPipelineParts bareParts(bench.Device, bench.Root, none);
  EXPECT_EQ(GraphicsOf(bareLibrary.Graphics(bareParts, 0)).Mode, CompileMode::Final);
}

TEST(PipelineBlob, AGraphicsPipelineFromItsBlobIsTheSame) {
  PipelineBench bench({.Version = {Interface12_2}});
  const sim::GraphicsPipeline pipeline = bench.Graphics(AllStages());
  uint64_t size = 0;
  void* blob = nullptr;
  ASSERT_EQ(bench.Device.CallLegacy(DeviceDdi::QueryObjectBlob_Ddi12_2, 0, pipeline.Handle(), &size,
                                    &blob),
            S_OK);
  ASSERT_EQ(LoadUnaligned<EntryKind>(blob), EntryKind::Graphics);
  const Blob record(static_cast<const std::byte*>(blob),
                    static_cast<const std::byte*>(blob) + size);
  bench.Device.CallLegacy(DeviceDdi::ReleaseObjectBlob_Ddi12_2, 0, blob);

  const auto create = [&](const Blob& bytes, DdiHandleArea& area) {
    return bench.Device.CallLegacy(DeviceDdi::CreateTypedObject_Ddi12_2, 21, 1, bytes.data(),
                                   D3D12DDI_HPIPELINESTATE{&area});
  };
  DdiHandleArea area{};
  std::vector<std::string> log;
  log = CompileLog([&] { EXPECT_EQ(create(record, area), S_OK); });
  EXPECT_THAT(log, testing::IsEmpty());
  const D3D12DDI_HPIPELINESTATE rebuilt{&area};
  EXPECT_EQ(CommandsOf(bench, *rebuilt.Object()), CommandsOf(bench, pipeline));
  bench.Device.Call(DeviceDdi::DestroyPipelineState, rebuilt);

  // The record describes the pipeline itself, and nothing checks that against a description.
  const auto field = [](size_t offset) { return offset; };
  const std::pair<const char*, Blob> damaged[] = {
      {"9 render targets",
       Changed(record, field(offsetof(GraphicsEntryHeader, NumRenderTargets)), uint32_t{9})},
      {"17 views",
       Changed(record, field(offsetof(GraphicsEntryHeader, ViewInstancing)), uint32_t{17})},
      {"a stage that it lacks",
       Changed(record, field(offsetof(GraphicsEntryHeader, StageMask)), uint64_t{0x7F})},
      {"a quick compile",
       Changed(record, field(offsetof(GraphicsEntryHeader, Mode)), CompileMode::Quick)},
  };
  for (const auto& [what, bytes] : damaged) {
    DdiHandleArea unused{};
    EXPECT_EQ(create(bytes, unused), E_INVALIDARG) << what;
  }
}

TEST(PipelineBlob, APipelineFromItsBlobIsTheSame) {
  PipelineBench bench({.Version = {Interface12_2}});
  const sim::ComputePipeline pipeline = bench.Compute(Stored);
  uint64_t size = 0;
  void* blob = nullptr;
  ASSERT_EQ(bench.Device.CallLegacy(DeviceDdi::QueryObjectBlob_Ddi12_2, 0, pipeline.Handle(), &size,
                                    &blob),
            S_OK);
  EXPECT_EQ(LoadUnaligned<EntryKind>(blob), EntryKind::Compute);
  EXPECT_EQ(
      bench.Device.CallLegacy(DeviceDdi::CalcPrivateTypedObjectSize_Ddi12_2, 21, nullptr, blob),
      24u);
  EXPECT_EQ(
      bench.Device.CallLegacy(DeviceDdi::CalcPrivateTypedObjectSize_Ddi12_2, 20, nullptr, blob),
      0u);
  DdiHandleArea area{};
  EXPECT_EQ(bench.Device.CallLegacy(DeviceDdi::CreateTypedObject_Ddi12_2, 20, 1, blob, {&area}),
            E_INVALIDARG);
  EXPECT_EQ(bench.Device.CallLegacy(DeviceDdi::CreateTypedObject_Ddi12_2, 21, 0, blob, {&area}),
            E_INVALIDARG);
  std::vector<std::string> log;
  log = CompileLog([&] {
    EXPECT_EQ(bench.Device.CallLegacy(DeviceDdi::CreateTypedObject_Ddi12_2, 21, 1, blob, {&area}),
              S_OK);
  });
  EXPECT_THAT(log, testing::IsEmpty());
  const D3D12DDI_HPIPELINESTATE rebuilt{&area};
  EXPECT_EQ(KernelOf(bench, *rebuilt.Object()), KernelOf(bench, pipeline));
  bench.Device.Call(DeviceDdi::DestroyPipelineState, rebuilt);
  bench.Device.CallLegacy(DeviceDdi::ReleaseObjectBlob_Ddi12_2, 0, blob);
  EXPECT_THAT(bench.Device.TakeErrors(), testing::ElementsAre(E_INVALIDARG));
}

}  // namespace
}  // namespace TORVA::test
