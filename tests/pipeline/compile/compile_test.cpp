/*
 * Creates pipelines on a simulated device and checks which compiler and shader cache calls that
 * makes, what input the compiler gets, and what a failure leaves behind. CompileLog records the
 * calls made while a lambda runs, and sim::Compiler::LastInputs gives the input of the last
 * compile. Tests that need a second device hand the same ShaderCache to a new PipelineBench, so
 * that only the cache carries over from one to the next. Where results are compared, they are the
 * dwords of the complete packet set and the bytes of the kernel memory.
 */
#include <gmock/gmock.h>

#include <functional>
#include <thread>

#include "sim/compiler/compiler.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/pipelines.h"

namespace TORVA::test {
namespace {

using testing::Each;
using testing::ElementsAre;

// The names under which the cache's read and write appear in the call log, also used to make one
// of them fail or to count it.
constexpr const char* Get = "GetCacheValue";
constexpr const char* Put = "StoreCacheValue";

// Reads the flags of the last graphics compile as one 64-bit number, so that a test can compare
// all of them at once. The input is copied first, because the load needs an address that outlasts
// the call to LastInputs.
uint64_t LastFlags() {
  const PipelineCompileInput input = sim::Compiler::LastInputs().Graphics;
  return LoadUnaligned<uint64_t>(&input.Flags);
}

// No cache is given here, so the log holds compiler calls alone. Each stage is compiled after the
// one that reads its output, since a consumer's link record goes into the key of the stage before
// it. The link step comes before them all, and is absent as soon as either the geometry program or
// the pixel stage is.
TEST(PipelineCompile, CompilesConsumersFirstAndLinksOnlyAGeometryProgramWithAPixelStage) {
  PipelineBench bench;
  const auto log = [&](const sim::GraphicsPipelineDesc& desc) {
    return CompileLog([&] { bench.Graphics(desc); });
  };
  EXPECT_THAT(log(AllStages()),
              ElementsAre("CompileLink", "CompilePixelShader", "CompileGeometryShader",
                          "CompileDomainShader", "CompileHullShader", "CompileVertexShader"));
  EXPECT_THAT(log({.Geometry = Program(5), .Pixel = {}}),
              ElementsAre("CompileGeometryShader", "CompileVertexShader"));
  EXPECT_THAT(log({.Output = sim::StreamOutput()}),
              ElementsAre("CompilePixelShader", "CompileVertexShader"));
  // A mesh pipeline goes to the compiler as a whole, in one call.
  EXPECT_THAT(log(MeshStages()), ElementsAre("CompilePipeline"));
}

TEST(PipelineCompile, AWarmCacheCompilesNothingAndGivesTheSameCommandsAndKernels) {
  for (const sim::GraphicsPipelineDesc& desc : {AllStages(), MeshStages()}) {
    sim::ShaderCache cache;
    // Each run has a device of its own and returns copies of the commands and kernel bytes,
    // because the pipeline and its memory are gone when the run returns.
    const auto run = [&](std::vector<std::string>& log) {
      PipelineBench bench({}, &cache);
      sim::GraphicsPipeline pipeline;
      log = CompileLog([&] { pipeline = bench.Graphics(desc); });
      EXPECT_EQ(cache.LastCaller, pipeline.Handle().Area);
      const PipelineBuffers& buffers = pipeline.Driver().Buffers;
      return std::pair(CompleteSet(pipeline).Dwords(),
                       bench.KernelAt(buffers.Kernels.Allocation().GpuVa, buffers.Kernels.Used()));
    };
    std::vector<std::string> coldLog, warmLog;
    const auto cold = run(coldLog);
    EXPECT_EQ(run(warmLog), cold);
    EXPECT_THAT(warmLog, Each(Get));
    // The classic pipeline stores one value for each of its five stages and one for the link step,
    // the mesh pipeline a single value.
    EXPECT_EQ(cache.Values.size(), desc.Mesh ? 1u : 6u);
    // On a cold cache each value costs a read that misses, a compile and a store, so the classic
    // pipeline logs 3 * 6 = 18 calls.
    EXPECT_EQ(coldLog.size(), 3 * cache.Values.size());
  }
}

// A stored value that reads but fails a check is a miss: the stage or pipeline is compiled, a good
// value is stored over it, and the next device finds that one.
TEST(PipelineCompile, AStoredValueThatFailsACheckIsCompiledAndStoredOver) {
  constexpr size_t BlockCount = offsetof(DriverConstants, BlockCount);
  constexpr uint32_t Huge = 0x7FFFFFFF;
  // A mesh pipeline is stored as one value: the header, the placeholders of the four classic
  // stages, then the pixel, amplification and mesh records.
  constexpr size_t Header = sizeof(KernelSizes);
  // Each of the four placeholders is a command of three dwords, and together they lie between the
  // header and the pixel record.
  constexpr size_t Placeholders = 4 * sizeof(CommandImage<3>);
  // Each row overwrites four bytes of one stored value. Offsets are built with offsetof, so they
  // follow a change in the layout of the records. The row with Header - 4 hits the last dword of
  // the header, the one with Header the first dword of the first placeholder.
  const struct {
    const char* What;
    ShaderStage Stage;  // Whose value, or for a mesh pipeline whose record, is damaged.
    size_t Offset;      // In that record; for a mesh pipeline's classic stage, in the whole value.
    uint32_t Value;
  } damages[] = {
      {"the vertex command's header", ShaderStage::Vertex, offsetof(VertexRecord, Vs), 0x78100008},
      {"the pixel command's header", ShaderStage::Pixel, offsetof(PixelRecord, Ps), 0},
      {"stream output without its commands", ShaderStage::Geometry,
       offsetof(GeometryRecord, HasStreamOutput), 1},
      {"a huge count of constant blocks", ShaderStage::Hull,
       offsetof(HullRecord, Constants) + BlockCount, Huge},
      {"a constant outside its table", ShaderStage::Hull,
       offsetof(HullRecord, Constants) + offsetof(DriverConstants, HeapBase), 9},
      {"a kernel of no bytes", ShaderStage::Vertex, offsetof(VertexRecord, Kernel) + 8, 0},
      {"a scratch size too large", ShaderStage::Vertex, offsetof(VertexRecord, Info), Huge},
      {"a driver root slot that the root signature lacks", ShaderStage::Vertex,
       offsetof(VertexRecord, HasDriverRootSlot), 0xFF01},
      {"a URB entry too large for its command", ShaderStage::Domain,
       offsetof(DomainRecord, UrbOutputSize), 2 * 1024 + 1},
      {"URB entries that leave the other stages no room", ShaderStage::Vertex,
       offsetof(VertexRecord, UrbOutputSize), 2 * 1024},
      {"the vertex placeholder's header", ShaderStage::Mesh, Header, 0x78580002},
      {"a header that the records contradict", ShaderStage::Mesh, Header - 4, 1},
      {"a huge count of constant blocks", ShaderStage::Amplification,
       offsetof(AmplificationRecord, Constants) + BlockCount, Huge},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.What);
    // Rows for the mesh and amplification stages damage the single value of a mesh pipeline, the
    // others a value of the classic one.
    const bool isMesh =
        damage.Stage == ShaderStage::Mesh || damage.Stage == ShaderStage::Amplification;
    sim::GraphicsPipelineDesc desc = isMesh ? MeshStages() : AllStages();
    desc.Output.reset();  // The driver would write the stream output over the stored one.
    sim::ShaderCache cache;
    // A new device for each run makes sure that the result comes from the cache or a compile and
    // not from an earlier pipeline.
    const auto run = [&](std::vector<std::string>& log) {
      PipelineBench bench({}, &cache);
      sim::GraphicsPipeline pipeline;
      log = CompileLog([&] { pipeline = bench.Graphics(desc); });
      const PipelineBuffers& buffers = pipeline.Driver().Buffers;
      return std::pair(CompleteSet(pipeline).Dwords(),
                       bench.KernelAt(buffers.Kernels.Allocation().GpuVa, buffers.Kernels.Used()));
    };
    std::vector<std::byte>* value = nullptr;
    size_t offset = damage.Offset;
    std::vector<std::string> log;
    // Two pipelines are made here. The first fills the cache, and its records tell how long each
    // stored payload is, which locates the value to damage. The second is the run whose result the
    // later ones must equal, and it happens before the damage is done.
    const auto cold = [&] {
      PipelineBench bench({}, &cache);
      const sim::GraphicsPipeline pipeline = bench.Graphics(desc);
      const GraphicsRecords& records = GraphicsOf(pipeline).Context.Records();
      const auto sizeOf = [&](ShaderStage stage) {
        return PayloadSize(ConstStageRecord(StageInfoOf(stage), records));
      };
      if (isMesh) {
        // The cache holds just one value for a mesh pipeline, so the first is the right one.
        value = &cache.Values.begin()->second;
        if (damage.Stage == ShaderStage::Amplification) {
          // The amplification record follows the header, the placeholders and the pixel record, so
          // their sizes are added to the offset within the record. For a row of the mesh stage the
          // offset already counts from the start of the value.
          offset += Header + Placeholders + sizeOf(ShaderStage::Pixel);
        }
      } else {
        // Each stage's value has a length of its own here.
        for (auto& [key, stored] : cache.Values) {
          // The value is recognised by its length alone. If two stages came to have payloads of
          // the same length, the last match would win and the wrong stage could be damaged.
          if (stored.size() == sizeOf(damage.Stage)) value = &stored;
        }
      }
      return run(log);
    }();
    // A null pointer means that no stored value had the expected length, and the write below must
    // not be reached then.
    ASSERT_TRUE(value);
    // Changes the value inside the cache. The pointer is kept, so that the comparison after the
    // next run sees what that run stored in the same entry.
    StoreUnaligned(&(*value)[offset], damage.Value);
    const std::vector<std::byte> damaged = *value;

    // The damaged value must not show in the commands or kernels, and a store must follow. The
    // second run then finds good values only, so its log has nothing but reads.
    EXPECT_EQ(run(log), cold);
    EXPECT_THAT(log, testing::Contains(Put));
    EXPECT_NE(*value, damaged);
    EXPECT_EQ(run(log), cold);
    EXPECT_THAT(log, Each(Get));
  }
}

// The pixel stage is looked up before the vertex stage. With a new vertex program the first read
// hits and the second misses. With another render target format it is the other way round, and the
// vertex stage still hits although its consumer was compiled again.
TEST(PipelineCompile, OnlyTheStageThatChangedIsCompiledAgain) {
  sim::ShaderCache cache;
  PipelineBench bench({}, &cache);
  bench.Graphics();
  EXPECT_THAT(CompileLog([&] { bench.Graphics({.Vertex = Program(9)}); }),
              ElementsAre(Get, Get, "CompileVertexShader", Put));
  EXPECT_THAT(CompileLog([&] { bench.Graphics({.RenderTargets = {Format::R8Unorm}}); }),
              ElementsAre(Get, "CompilePixelShader", Put, Get));

  // A read that fails with an error, unlike a plain miss, is followed by a compile but by no
  // store. The failure applies to one call, so the vertex stage's read succeeds again.
  sim::Calls::Fail(Get, DXGI_ERROR_CACHE_CORRUPT);
  EXPECT_THAT(CompileLog([&] { bench.Graphics(); }), ElementsAre(Get, "CompilePixelShader", Get));
}

// The first round uses an older driver interface without a tool, the second a tool with the newest
// interface. Either one alone must keep classic, mesh and compute pipelines from reading or
// writing the cache.
TEST(PipelineCompile, OldInterfacesAndToolsBypassTheCache) {
  for (const bool tool : {false, true}) {
    sim::ShaderCache cache;
    PipelineBench bench({.Config = {.Tool = {.Enabled = tool, .Context = 77}}}, &cache);
    // The shaders and other parts are made before the version changes, so that only the creation
    // of the pipelines runs with the old interface.
    const sim::GraphicsPipelineParts mesh(bench.Device, bench.Root, MeshStages());
    const sim::GraphicsPipelineParts classic(bench.Device, bench.Root, AllStages());
    if (!tool) bench.Device.Adapter.Driver().SetVersion({Interface12_10});
    sim::Pipeline(bench.Device, mesh.Args);
    sim::Pipeline(bench.Device, classic.Args);
    bench.Compute();
    EXPECT_EQ(sim::Calls::Count(Get) + sim::Calls::Count(Put), 0u);
    // The context of 77 is configured in both rounds but reaches the compiler only while the tool
    // is enabled. The unary plus hands EXPECT_EQ a value, so that it binds no reference to the
    // field itself.
    EXPECT_EQ(+sim::Compiler::LastInputs().Graphics.ToolContext, tool ? 77u : 0u);
    // Restored before the end of the scope, where the parts and the bench are destroyed.
    bench.Device.Adapter.Driver().SetVersion(NewestDdiVersion);
  }
}

// Both benches share one cache, but only the first may compile quickly. Such a bench looks for a
// final kernel first and then for a quick one, while the other looks for the final kernel alone.
// That explains one or two reads at the start of each log.
TEST(PipelineCompile, AQuickCompileStaysQuickOnlyWhileAStageNeedsIt) {
  sim::ShaderCache cache;
  PipelineBench quick({}, &cache);
  PipelineBench final({}, &cache);
  quick.AllowBackgroundWork();
  CompileMode mode;
  const auto create = [&](PipelineBench& bench, bool differs) {
    // NonRootVariant decides whether the quick compile of this program gives another kernel than
    // the final one.
    const sim::GraphicsPipelineDesc desc{.Vertex = Program(1, {.NonRootVariant = differs}),
                                         .Pixel = {}};
    return CompileLog([&] { mode = bench.Graphics(desc).Driver().Mode; });
  };

  // A quick kernel that is no different is stored as the final one.
  EXPECT_THAT(create(quick, false), ElementsAre(Get, Get, "CompileVertexShader", Get, Put));
  // Drops the low 23 bits and keeps the next 16. The value 0x0303 means that bits 23, 24, 31 and
  // 32 of the flags are set.
  EXPECT_EQ(LastFlags() >> 23 & 0xFFFF, 0x0303u);
  EXPECT_EQ(mode, CompileMode::Final);
  EXPECT_THAT(create(final, false), ElementsAre(Get));

  // A quick kernel that differs is stored as quick. The next quick creation misses the final one
  // and hits on its second read, but the other bench must still compile. Once that has stored a
  // final kernel, the quick bench takes it on its first read and reports the final mode.
  EXPECT_THAT(create(quick, true), ElementsAre(Get, Get, "CompileVertexShader", Put));
  EXPECT_THAT(create(quick, true), ElementsAre(Get, Get));
  EXPECT_EQ(mode, CompileMode::Quick);
  EXPECT_THAT(create(final, true), ElementsAre(Get, "CompileVertexShader", Put));
  EXPECT_THAT(create(quick, true), ElementsAre(Get));
  EXPECT_EQ(mode, CompileMode::Final);
}

// Each expected number is the whole flags word, so a flag that is set by mistake fails the test as
// well.
TEST(PipelineCompile, TellsTheCompilerOfTargetsSamplesAndStencil) {
  PipelineBench bench;
  const auto flags = [&](const sim::GraphicsPipelineDesc& desc) {
    bench.Graphics(desc);
    return LastFlags();
  };
  const Format rgba = Format::R8G8B8A8Unorm;
  EXPECT_EQ(flags({.RenderTargets = {rgba, rgba, rgba}}), 0x108068u);
  // The mask counts only up to the number of samples. With four samples, 0x7 leaves one out and
  // bit 15 (0x8000) is clear, while 0x1F covers all four and sets it, its fifth bit being ignored.
  EXPECT_EQ(flags({.Samples = {4, 0}, .SampleMask = 0x7}), 0x100008u);
  EXPECT_EQ(flags({.Samples = {4, 0}, .SampleMask = 0x1F}), 0x108008u);
  // Stream output adds bit 21 (0x200000) to the value of the case before.
  EXPECT_EQ(flags({.Output = sim::StreamOutput()}), 0x308008u);

  BlendDesc blend = sim::DefaultBlendDesc();
  blend.AlphaToCoverageEnable = blend.RenderTarget[0].BlendEnable = true;
  // A blend factor that reads the second source colour makes this dual source blending. Bit 2 is
  // then set in place of bit 3, and the second render target adds no bit of its own.
  blend.RenderTarget[0].DestBlend = Blend::Src1Color;
  EXPECT_EQ(flags({.Blend = blend, .RenderTargets = {rgba, rgba}}), 0x108004u);

  // The two faces read different stencil bits, so that the check of the mask below can tell
  // whether both were taken: 0x01 | 0x10 = 0x11.
  DepthStencilDesc stencil = sim::DefaultDepthStencilDesc();
  stencil.StencilEnable = true;
  stencil.StencilReadMask = 0x01;
  stencil.BackStencilReadMask = 0x10;
  EXPECT_EQ(flags({.DepthStencil = stencil, .RenderTargets = {}}), 0x119008u);
  EXPECT_EQ(flags({.Mesh = Program(7), .DepthStencil = stencil, .RenderTargets = {}}), 0x119008u);
  const sim::Compiler::Inputs whole = sim::Compiler::LastInputs();
  EXPECT_EQ(whole.Graphics.Whole.StencilReadMask, 0x11);
  EXPECT_EQ(+whole.Graphics.Whole.SampleCountWithoutTargets, 1u);
  // For a whole pipeline the sample mask travels in the fixed function input, and the field of the
  // graphics input stays zero.
  EXPECT_EQ(+whole.Graphics.SampleMask, 0u);
  EXPECT_EQ(whole.FixedFunction.SampleMask, 0xFFFFFFFFu);
}

// The same adapter settings are applied to a classic and then to a mesh pipeline. The classic one
// gets a nonzero settings fingerprint and the forced SIMD width, which shows as 4 in the low bits
// of the pixel command's dword 6. The mesh pipeline has a fingerprint of zero and 2 in those bits.
TEST(PipelineCompile, AppliesTheAdaptersSettingsAndFeatures) {
  PipelineBench bench({.Config = {.Settings = {.ShaderSetting = 250, .ShaderSettingSwitch = 1},
                                  .SelectFeatures = [](AilFeatureSet& features) {
                                    features.AilForceShaderSimdness.Enable();
                                    features.AilForceShaderSimdness.SimdWidths[{2, 0}] = 32;
                                    features.AilEnableAlternativeFloatingPointMode.PixelMarker = 1;
                                    features.AilCompilerOptions = 1;
                                  }}});
  const sim::Trace set = CompleteSet(bench.Graphics());
  EXPECT_EQ(+sim::Compiler::LastInputs().Graphics.TessellationScale, 2.5f);
  EXPECT_NE(+sim::Compiler::LastInputs().Graphics.SettingsFingerprint, 0u);
  EXPECT_EQ(set.First<hw::Ps>().Dwords[6] & 7, 4u);
  // The pixel marker sets 0x10000 in dword 3 of the pixel command and must leave the vertex
  // command alone.
  EXPECT_EQ(set.First<hw::Ps>().Dwords[3], 0x10000u);
  EXPECT_EQ(set.First<hw::Vs>().Dwords[3], 0u);
  EXPECT_EQ(CompleteSet(bench.Graphics(MeshStages())).First<hw::Ps>().Dwords[6] & 7, 2u);
  EXPECT_EQ(+sim::Compiler::LastInputs().Graphics.SettingsFingerprint, 0u);
}

// A percentage of 250 gives 2.5, and a switch or percentage of zero gives 1. The last case needs
// more precision than a float has: 16777217 rounded to float first would be 16777216 and end as
// 167772.15625, while the exact quotient 167772.17 rounds to 167772.171875.
TEST(PipelineCompile, ScalesByTheAdaptersPercentageOnlyWhenItIsSwitchedOn) {
  const struct {
    uint32_t Percentage, Switch;
    float Scale;
  } cases[] = {{250, 1, 2.5f}, {250, 0, 1.0f}, {0, 1, 1.0f}, {16777217, 1, 167772.171875f}};
  for (const auto& c : cases) {
    PipelineBench bench(
        {.Config = {.Settings = {.ShaderSetting = c.Percentage, .ShaderSettingSwitch = c.Switch}}});
    for (const sim::GraphicsPipelineDesc& desc : {AllStages(), MeshStages()}) {
      bench.Graphics(desc);
      EXPECT_EQ(+sim::Compiler::LastInputs().Graphics.TessellationScale, c.Scale)
          << c.Percentage << " " << c.Switch;
    }
  }
}

// Drives CompileStage directly on a context made from an existing pipeline's description. Prepare
// has to run before the first stage is compiled.
TEST(PipelineCompile, SingleStagesCanBeMeshStagesUnguardedOrUncached) {
  sim::ShaderCache cache;
  PipelineBench bench({}, &cache);
  const auto mesh = bench.Graphics(MeshStages());
  PipelineCompileContext context(bench.Device.Driver(), GraphicsOf(mesh).Description, 0, nullptr);
  context.Prepare();
  context.Record.UnguardedPerStage = true;
  const auto compile = [&](ShaderStage stage, bool allowCache = true) {
    return CompileLog([&] { context.CompileStage(StageInfoOf(stage), allowCache); });
  };
  // The cache already holds the whole mesh pipeline, but a stage compiled by itself has its own
  // key, so its first read misses.
  EXPECT_THAT(compile(ShaderStage::Mesh), ElementsAre(Get, "CompileMeshShader", Put));
  EXPECT_THAT(compile(ShaderStage::Mesh), ElementsAre(Get));
  EXPECT_THAT(compile(ShaderStage::Mesh, false), ElementsAre("CompileMeshShader"));
  // A replaced stage turns the cache off even when, as here, another stage is the one being
  // compiled.
  context.ReplacedStages = StageBit(ShaderStage::Hull);
  EXPECT_THAT(compile(ShaderStage::Amplification), ElementsAre("CompileAmplificationShader"));
}

// Four threads create the same graphics pipeline and the same four compute variants at once, and
// also ask one shared pipeline for packet sets of the same numbers. However they interleave, each
// distinct compile may happen once.
TEST(PipelineCompile, ThreadsCompileASharedStageOnceAndShareAComputeShader) {
  sim::ShaderCache cache;
  PipelineBench bench({}, &cache);
  bench.AllowBackgroundWork();
  const sim::GraphicsPipelineParts parts(bench.Device, bench.Root, AllStages());
  const auto shared = bench.Compute(Program(1, {.ScratchSize = 1024, .NonRootVariant = true}));
  const auto other = bench.Graphics({.Vertex = {}, .Pixel = {}});
  {
    // The threads are joined when this scope ends, so the counts below are read after all the work
    // is done.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&] {
        for (uint32_t round = 0; round < 4; ++round) {
          const sim::Pipeline graphics(bench.Device, parts.Args);
          const ComputeKey constants{{.Value = round}};
          const ComputePipelineState variant({}, bench.Device.Driver(),
                                             ComputeOf(shared).Description, &constants);
          EXPECT_EQ(DecodeSet(GraphicsOf(other).AddPacketSet(2 + round, {})).size(), 29u);
        }
      });
    }
  }
  for (const char* compile : {"CompileLink", "CompilePixelShader", "CompileVertexShader"}) {
    EXPECT_EQ(sim::Calls::Count(compile), 1u) << compile;
  }
  // One compile is for the pipeline made at the start and four are for the constant values 0 to 3,
  // each of which four threads ask for.
  EXPECT_EQ(sim::Calls::Count("CompileComputePipeline"), 1u + 4);
}

// A program whose kernel or constant data is more than the compiler can hold gets as far as its
// compile, which refuses it: the pipeline fails as for any other program that the compiler refuses,
// and leaves nothing behind but the shaders that have no destroy entry.
TEST(PipelineCompile, AProgramTooLargeForTheCompilerFailsItsPipeline) {
  constexpr uint32_t Kernel = sim::Compiler::LargestKernel;
  constexpr uint32_t Data = sim::Compiler::LargestConstantData;
  PipelineBench bench;
  const auto graphics = [&](const sim::GraphicsPipelineDesc& desc) {
    // The description is captured by value, because the stored function is called after the
    // argument is gone.
    return [&bench, desc] { bench.Graphics(desc); };
  };
  const auto compute = [&](const Program& program) {
    return [&bench, program] { bench.Compute(program); };
  };
  const struct {
    const char* Name;
    std::function<void()> Create;
    const char* RefusedBy;
    size_t KeptShaders = 0;
  } cases[] = {
      // Refused when its shader is created, for a group of more threads than a kernel can have.
      {"too wide a group", compute(Program(1, {.GroupSize = {2048}})), "CreateComputeShader"},
      {"a large vertex kernel", graphics({.Vertex = Program(1, {.KernelSize = Kernel + 1})}),
       "CompileVertexShader"},
      {"large pixel data", graphics({.Pixel = Program(2, {.DataSize = Data + 1})}),
       "CompilePixelShader"},
      {"a large mesh kernel",
       graphics(
           {.Vertex = {}, .Amplification = Program(6), .Mesh = Program(7, {.KernelSize = ~0u})}),
       "CompilePipeline", 2},
      {"a large compute kernel", compute(Program(1, {.KernelSize = Kernel + 1})),
       "CompileComputePipeline"},
      {"large compute data", compute(Program(1, {.DataSize = ~0u})), "CompileComputePipeline"},
  };
  for (const auto& c : cases) {
    const size_t liveShaders = sim::Compiler::LiveShaders();
    // Guard runs the creation and gives its outcome as an HRESULT, so the log is complete even
    // though the creation fails.
    const std::vector<std::string> log = CompileLog([&] { EXPECT_EQ(Guard(c.Create), E_FAIL); });
    // The last entry shows where the creation stopped. The test for an empty log keeps back() from
    // being called on an empty vector.
    EXPECT_EQ(log.empty() ? "" : log.back(), c.RefusedBy) << c.Name;
    EXPECT_EQ(sim::Compiler::LiveShaders(), liveShaders + c.KeptShaders) << c.Name;
  }

  // What the compiler can hold, it compiles.
  const auto largest =
      bench.Graphics({.Vertex = Program(1, {.KernelSize = Kernel, .DataSize = Data})});
  // A kernel and data of exactly the largest size are accepted and recorded at full length, which
  // places the limit between Kernel and Kernel + 1.
  const VertexRecord& vertex = GraphicsOf(largest).Context.Records().Vertex;
  EXPECT_EQ(+vertex.Kernel.Count, Kernel);
  EXPECT_EQ(+vertex.Constants.Data.Count, Data);
  bench.Compute(Program(1, {.KernelSize = Kernel, .DataSize = Data}));
}

TEST(PipelineCompile, EveryFailureLeavesNothingBehind) {
  // Everything is created and destroyed inside the call, so whatever is still alive afterwards is
  // a leak. The root signature is declared first and therefore outlives the pipelines made with
  // it.
  const auto createAll = [](TestDevice& device) {
    const sim::RootSignature root(device, {});
    const sim::GraphicsPipeline classic(device, root, AllStages());
    const sim::GraphicsPipeline mesh(device, root, MeshStages());
    const sim::ComputePipeline compute(device, root, Program(1, {.ScratchSize = 1, .DataSize = 8}));
    compute.Comment();
  };
  SweepFailures({}, createAll, {.Errors = {E_OUTOFMEMORY, E_FAIL}});

  // A cache that cannot be read costs only a compile.
  sim::ShaderCache cache;
  const auto withCache = [&](TestDevice& device) {
    cache.Install(device);
    createAll(device);
  };
  {
    // Fills the cache once before the sweep, so that the swept runs find stored values and go
    // through the code that reads them.
    TestDevice warming;
    withCache(warming);
  }
  SweepFailures({}, withCache,
                {.Errors = {E_OUTOFMEMORY, E_FAIL},
                 .Tolerated = {Get, Put},
                 .ToleratesHostAllocations = true});
}

}  // namespace
}  // namespace TORVA::test
