/*
 * Checks the per-stage state of a pipeline: where kernels and constant data are placed, how
 * scratch memory is handed out, how stream output and early depth tests are encoded, and what a
 * tool is told about kernels. The tests build pipelines through PipelineBench and read fields or
 * raw dwords back from StageState, and where contents matter they also read the simulated memory
 * at the encoded address. Scratch blocks belong to the device, so that test depends on the order
 * in which its pipelines are made. Failures are observed as the HRESULT that Guard returns.
 */
#include <gmock/gmock.h>

#include "tests/support/pipelines.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

TEST(PipelineStages, CommandsPointAtTheUploadedKernelsAndData) {
  // The three adapters run the same checks, so the uploaded bytes must be readable at the encoded
  // address on each of them.
  for (const AdapterInfo& info : {sim::DefaultAdapterInfo(), HostBackedInfo(), LocalMemoryInfo()}) {
    PipelineBench bench({.Info = info});
    sim::GraphicsPipelineDesc desc = AllStages();
    // A kernel size of 100 that differs from the others. Its place in the loop below is still 640
    // bytes long.
    desc.Vertex->Uses.KernelSize = 100;
    const auto pipeline = bench.Graphics(desc);
    const GraphicsPipelineState& state = GraphicsOf(pipeline);
    const StageState& stages = state.Stages;
    const GraphicsRecords& records = state.Context.Records();

    // The order of this array is the order of the upload, which the running address in the loop
    // relies on.
    const std::pair<uint64_t, KernelCode> kernels[] = {
        {stages.Vs.Get(hw::Vs::KernelStart), records.Vertex.Kernel},
        {stages.Hs.Get(hw::Hs::KernelStart), records.Hull.Kernel},
        {stages.Ds.Get(hw::Ds::KernelStart), records.Domain.Kernel},
        {stages.Ds.Get(hw::Ds::DualPatchKernelStart), records.Domain.DualPatchKernel},
        {stages.Gs.Get(hw::Gs::KernelStart), records.Geometry.Kernel},
        {stages.Ps.Get(hw::Ps::KernelStart), records.Pixel.Kernels[0]},
        {stages.Ps.Get(hw::Ps::KernelStart1), records.Pixel.Kernels[1]},
        {stages.Ps.Get(hw::Ps::KernelStart2), records.Pixel.Kernels[2]}};
    uint64_t next = state.Buffers.Kernels.Allocation().GpuVa;
    for (const auto& [start, code] : kernels) {
      // The exchange yields the current address and moves next on by 640, so the third kernel is
      // expected at the start of the allocation plus 1280.
      EXPECT_EQ(start, std::exchange(next, next + 640));
      EXPECT_EQ(bench.KernelAt(start, code.Count), CopyOf(code.View()));
    }
    EXPECT_EQ(state.Context.Sizes.Kernels, 8 * 640u);
    // Room is counted for 12, 8 and 20 bytes, yet the pixel data starts right behind the 12 bytes
    // of the vertex stage. The 8 bytes therefore take no place between them.
    EXPECT_EQ(state.Context.Sizes.Data, 12u + 8 + 20);

    const GpuAddress pixelData = stages.ConstantsOf(hw::Stage::Pixel).UploadedData;
    EXPECT_EQ(pixelData, stages.ConstantsOf(hw::Stage::Vertex).UploadedData + 12);
    EXPECT_EQ(bench.MemoryAt(pixelData, 20), CopyOf(records.Pixel.Constants.Data.View()));
    // One bit for each of the five stages: vertex, hull, domain, geometry and pixel.
    EXPECT_EQ(state.StageMask, 0x1Fu);
    EXPECT_TRUE(state.ReadsHeapBase);
  }
}

TEST(PipelineStages, DataWithoutContentsIsNotSharedWithTheNextStage) {
  PipelineBench bench;
  PipelineBuffers buffers;
  // Exactly enough for two blocks of 12 bytes, so both uploads fit only if each takes no more than
  // its size.
  buffers.Allocate(bench.Device.Driver(), {.Data = 24});
  const DriverConstants constants{.DataAddress = {.Present = true}, .Data = {nullptr, 12}};
  const GpuAddress first = buffers.Data.UploadData(constants);
  // With a null pointer there is nothing to compare, so equal sizes must not make the second
  // upload reuse the first address.
  EXPECT_EQ(buffers.Data.UploadData(constants), first + 12);
}

TEST(PipelineStages, KernelsThatArePlacedAlreadyAreNotUploaded) {
  PipelineBench bench;
  const auto pipeline = bench.Graphics(AllStages());
  GraphicsPipelineState& state = GraphicsOf(pipeline);
  PlacedKernelTable& placed = state.Context.PlacedKernels;
  placed.Placed = true;
  // The first address lies above 4 GiB, so a start address cut to 32 bits would fail the check
  // below.
  placed.Add({{0x1'00001000, 0x2000, 0x3000}, 7}, &StageInfoOf(ShaderStage::Domain));
  placed.Add({{0x4000}, 9}, &StageInfoOf(ShaderStage::Mesh));

  // The bench has already uploaded this pipeline's kernels to its own buffers. Fresh ones show
  // whether this second setup allocates anything.
  PipelineBuffers buffers;
  const StageState stages =
      SetupShaderStages(bench.Device.Driver(), state.Description, state.Context, buffers);
  EXPECT_EQ(stages.Ds.Get(hw::Ds::KernelStart), 0x1'00001000u);
  EXPECT_EQ(stages.Ds.Get(hw::Ds::DualPatchKernelStart), 0x2000u);
  EXPECT_TRUE(buffers.Kernels.Allocation().IsEmpty());
  EXPECT_EQ(placed.Extent, 9u);
}

TEST(PipelineStages, ScratchIsSharedByStageAndSizeAndRefusedWhenTooLarge) {
  PipelineBench bench;
  const auto create = [&](uint32_t vertex, uint32_t pixel) {
    return bench.Graphics({.Vertex = Program(vertex, {.ScratchSize = vertex}),
                           .Pixel = Program(2, {.ScratchSize = pixel})});
  };
  // The low ten bits of the scratch dword hold a size code and the rest is an offset from the base
  // of the kernel heap. Masking them off gives the start of the block, whose size is then looked
  // up in the simulated memory.
  const auto blockSize = [&](uint32_t scratchDword) {
    const GpuAddress block = bench.Device.Driver().KernelHeap.Base() + (scratchDword & ~0x3FF);
    return bench.Device.Memory.FindAt(block).Memory.size();
  };
  const StageState first = GraphicsOf(create(2048, 2048)).Stages;
  EXPECT_EQ(first.Vs.Dwords[4] & 0x3FF, 1u);
  EXPECT_EQ(blockSize(first.Vs.Dwords[4]), 64 * 2048u);
  // The pixel block is 2 * 64 * 3 * 2048 bytes, or 768 KiB, six times the 128 KiB of the vertex
  // block for the same size per thread. The stages can't share one block.
  EXPECT_EQ(blockSize(first.Ps.Dwords[4]), 2 * 64 * 3 * 2048u);

  const StageState second = GraphicsOf(create(2000, 1024)).Stages;
  // A need of 2000 bytes falls in the same size as 2048, so the second pipeline gets the very
  // block of the first. The 1024 bytes of the pixel stage are another size and get another block.
  EXPECT_EQ(second.Vs.Dwords[4], first.Vs.Dwords[4]);
  EXPECT_NE(second.Ps.Dwords[4] >> 10, first.Ps.Dwords[4] >> 10);

  // A kernel that only spills needs room too.
  const auto spilling = bench.Graphics({.Vertex = Program(5, {.SpillSize = 64})});
  EXPECT_EQ(GraphicsOf(spilling).ScratchSize, 64u);

  EXPECT_EQ(Guard([&] { create(4 * MiB, 0); }), E_FAIL);
  // This changes the adapter under all later pipelines, so it comes last. A size refused for
  // itself gives E_FAIL, while 2 MiB with 17 dispatch units gives E_OUTOFMEMORY.
  bench.Device.Adapter.Driver().Info.Topology.PixelDispatchUnitCount = 17;
  EXPECT_EQ(Guard([&] { create(0, 2 * MiB); }), E_OUTOFMEMORY);
}

TEST(PipelineStages, EncodesStreamOutputWithAndWithoutAGeometryKernel) {
  PipelineBench bench;
  // Keeps only the two stream output commands. Only the vertex program shifts its output
  // registers, so the results show which stage the registers were taken from.
  const auto commands = [&](std::optional<Program> geometry, const sim::StreamOutput& output) {
    const auto pipeline = bench.Graphics({.Vertex = Program(1, {.ShiftsOutputRegisters = true}),
                                          .Geometry = geometry,
                                          .Output = output});
    return CompleteSet(pipeline).Only<hw::StreamOut, hw::SoDeclList>().Commands();
  };
  constexpr uint32_t none = 0xFFFFFFFF;
  // A declaration is the buffer shifted by 12, the register by 4, and the mask: register 1 with
  // mask 0xF gives 0x1F. Without a geometry kernel the vertex shift turns register 1 into 3, hence
  // 0x3F below.
  EXPECT_THAT(
      commands(Program(5), {{{0, 0, 1, 0xF}}}),
      ElementsAre(Words{0x781E0003, 0x82000000, 0x20, 0, 0}, Words{0x79170003, 1, 1, 0x1F, 0}));
  EXPECT_THAT(commands({}, {{{0, 0, 1, 0xF}}}),
              ElementsAre(Words{0x781E0003, 0x82000000, 0x01010121, 0, 0},
                          Words{0x79170003, 1, 1, 0x3F, 0}));
  // Buffer 2, register 5 and mask 3 give 0x2053. An entry without a register is a gap, with bit
  // 0x800 and all register bits set: 0x1BF1. Both stand in the upper half of the second dword, the
  // place of stream 3. Of the five strides only the first four are encoded.
  EXPECT_THAT(commands(Program(5), {{{3, 2, 5, 0x3}, {3, 1, none, 0x1}}, {4, 8, 12, 16, 20}, none}),
              ElementsAre(Words{0x781E0003, 0xDA000000, 0x22000000, 0x00080004, 0x0010000C},
                          Words{0x79170005, 0x6000, 0x02000000, 0, 0x20530000, 0, 0x1BF10000}));
  // Without entries the declarations command is left out and the top bit of the first word stays
  // clear, but the rasterized stream is still encoded.
  EXPECT_THAT(commands(Program(5), {.RasterizedStream = 1}),
              ElementsAre(Words{0x781E0003, 0x0A000000, 0, 0, 0}));

  // The list has room for 128 outputs of each stream.
  sim::StreamOutput full{.Entries{128, StreamOutputEntry{}}};
  full.Entries.push_back({.Stream = 1});
  // A row of two dwords holds one declaration for each of the four streams, so the longest stream
  // sets the length. The 129th entry is on stream 1 and adds no row.
  EXPECT_EQ(commands({}, full)[1].size(), 3 + 2 * 128u);
  // In turn a 129th output on stream 0, a stream beyond 3 and a buffer beyond 3.
  for (const StreamOutputEntry& extra : {StreamOutputEntry{0}, {4}, {1, 4}}) {
    full.Entries.back() = extra;
    EXPECT_EQ(Guard([&] { commands({}, full); }), E_INVALIDARG);
  }
}

TEST(PipelineStages, TestsEarlyAndOutOfOrderOnlyWhereTheResultCannotChange) {
  PipelineBench bench({.Info = InfoWith([](auto& i) { i.Workarounds.NoEarlyTestWithSimd32 = 1; })});
  const DepthStencilDesc writing = sim::DefaultDepthStencilDesc();
  DepthStencilDesc reading = writing, always = writing;
  reading.DepthWriteMask = DepthWrite::None;
  always.DepthFunc = ComparisonFunc::Always;
  DepthStencilDesc stencil = reading;
  stencil.StencilEnable = stencil.FrontEnable = true;
  stencil.FrontFace = {.PassOp = StencilOperation::Increment, .Func = ComparisonFunc::Equal};
  BlendDesc adding = sim::DefaultBlendDesc();
  adding.RenderTarget[0].BlendEnable = true;
  // Adding to the target gives the same sum in whatever order pixels arrive, which is what lets
  // the cases with a target run out of order.
  adding.RenderTarget[0].DestBlend = adding.RenderTarget[0].DestBlendAlpha = Blend::One;

  // The second value contains the first, so a row expecting unordered requires both bits, and one
  // expecting early requires the 0x200000 bit to be clear.
  constexpr uint32_t early = 0x200, unordered = 0x200200;
  const struct {
    ProgramUses Uses;
    std::optional<DepthStencilDesc> Tests;
    size_t Targets;
    uint32_t Expected;
  } cases[] = {
      {{}, {}, 0, 0},
      {{}, writing, 0, unordered},
      {{}, always, 0, early},
      {{}, stencil, 0, early},
      {{}, writing, 1, early},
      {{}, reading, 1, unordered},
      {{.PixelWidths = 6}, reading, 1, early},
      {{.ForbidsEarlyTests = true}, reading, 1, 0},
      {{.KillsPixels = true}, writing, 0, 0},
      {{.KillsPixels = true}, reading, 0, unordered},
      {{.WritesDepth = true}, writing, 1, early},
      {{.WritesDepth = true}, writing, 2, 0},
      {{.UnorderedAccess = true}, writing, 0, 0},
      {{.UnorderedAccess = true}, reading, 0, unordered},
  };
  for (const auto& c : cases) {
    const auto pipeline =
        bench.Graphics({.Pixel = Program(2, c.Uses),
                        .Blend = adding,
                        .DepthStencil = c.Tests,
                        .RenderTargets = std::vector(c.Targets, Format::R8G8B8A8Unorm),
                        .DepthFormat = Format::D24UnormS8Uint});
    EXPECT_EQ(GraphicsOf(pipeline).Stages.Ps.Dwords[6] & unordered, c.Expected) << &c - cases;
    // A stencil test counts as writing even where depth writes are off, as in the stencil case.
    // Without depth-stencil state nothing is written.
    const bool writes =
        c.Tests && (c.Tests->DepthWriteMask == DepthWrite::All || c.Tests->StencilEnable);
    EXPECT_EQ(GraphicsOf(pipeline).BlendsAdditively, !writes && !c.Uses.UnorderedAccess);
  }
}

TEST(PipelineStages, AToolHearsOfEveryKernelWithItsWidth) {
  // Declared before the bench because the callback holds a reference to it and must not outlive
  // it.
  std::vector<Words> reports;
  const auto report = [&](Device&, const KernelReport& kernel) {
    const sim::StandInScope scope;
    // The report number is the pipeline's number shifted by four, with the number of the kernel in
    // the low four bits.
    EXPECT_EQ(kernel.ReportId >> 4, kernel.PipelineId);
    EXPECT_EQ(LoadUnaligned<uint32_t>(kernel.Instructions), ProgramRecord::Signature);
    reports.push_back({Low32(kernel.ReportId & 15), ToUnderlying(kernel.Stage), kernel.SimdWidth});
  };
  PipelineBench bench({.Config = {.Tool = {.Enabled = true, .ReportKernel = report}}});
  bench.Graphics(AllStages());
  for (uint32_t widths : {2, 4, 6}) {
    bench.Graphics({.Vertex = {}, .Pixel = Program(2, {.PixelWidths = widths})});
  }
  bench.Compute(Program(1, {.SimdWidth = 32}));
  // Pixel kernels use numbers 5 to 7. A single width is reported as 5 whether it is 16 or 32, but
  // 16 and 32 together give 7 and 6 and leave 5 unused, so the number follows the kernel's place
  // and not its width.
  const std::vector<Words> expected{{0, 3, 8},  {1, 6, 8},  {2, 1, 8},  {3, 2, 8},  {4, 2, 4},
                                    {5, 4, 8},  {6, 4, 32}, {7, 4, 16}, {5, 4, 16}, {5, 4, 32},
                                    {6, 4, 32}, {7, 4, 16}, {8, 5, 32}};
  EXPECT_EQ(reports, expected);
}

}  // namespace
}  // namespace TORVA::test
