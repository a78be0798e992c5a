/*
 * Exercises shader creation and destruction in the driver, with a simulated runtime as its caller
 * and a simulated compiler behind it. Most tests build a device of some version, then a root
 * signature on it, then a shader, and compare the driver's object with the arguments that the
 * compiler last received or with its call log. Counts of live compiler shaders taken before and
 * after show whether a handle was left behind. The stored-shader fixture instead serializes a
 * record into a byte buffer and calls the driver's creation function directly, so the buffer has
 * to be filled before a shader is created from it.
 */
#include "pipeline/shader/shader.h"

#include <gmock/gmock.h>

#include <string>

#include "base/hash.h"
#include "descriptor/root_signature.h"
#include "pipeline/cache/payload.h"
#include "pipeline/graphics/graphics_pipeline_state.h"
#include "pipeline/shader/compute_shader.h"
#include "sim/compiler/compiler.h"
#include "sim/runtime/fixed_function.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/root_signature.h"
#include "sim/runtime/shader.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/host_allocations.h"
#include "tests/support/noting_sibling.h"
#include "tests/support/pipelines.h"
#include "tests/support/stage_records.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr DdiVersion ShaderVersions[] = {{Interface12_2}, {Interface12_10}, NewestDdiVersion};
// The values all differ, so an expectation of 11, 13 or 14 further down also proves that no two
// options were swapped on the way.
constexpr sim::ShaderOptions AllOptions{.Hash = {11, 12}, .Signatures = 13, .Flags = 14};

sim::ShaderOptions StreamingOptions() {
  sim::ShaderOptions options = AllOptions;
  options.Output = {
      .Entries = {{0, 1, 2, 0xF}, {1, 0, 3, 0x3}}, .Strides = {16}, .RasterizedStream = 1};
  return options;
}

// Holds for the stages numbered 13 and up. They are skipped on versions before the newest, and are
// never taken from a library.
bool IsMeshStage(ShaderStage stage) { return ToUnderlying(stage) >= 13; }

TEST(Shader, EveryStageOfEveryVersionMakesItsCompilerCalls) {
  using enum ShaderStage;
  // Expected log for creating and then destroying one shader. The two mesh stages log no destroy
  // call, and a compute shader logs nothing at all, because its creation leaves the compiler
  // handle null.
  const struct {
    ShaderStage Stage;
    std::vector<std::string> Calls;
  } cases[] = {
      {Vertex, {"CreateVertexShader", "DestroyVertexShader"}},
      {Hull, {"CreateHullShader", "DestroyHullShader"}},
      {Domain, {"CreateDomainShader", "DestroyDomainShader"}},
      {Geometry, {"CreateGeometryShader", "DestroyGeometryShader"}},
      {Pixel, {"CreatePixelShader", "DestroyPixelShader"}},
      {Amplification, {"CreateAmplificationShader"}},
      {Mesh, {"CreateMeshShader"}},
      {Compute, {}},
  };
  for (const DdiVersion version : ShaderVersions) {
    TestDevice device({.Version = version});
    const sim::RootSignature root(device, {});
    // Only the newest version carries a hash to the driver. On the others the shader must report
    // zeros although the caller set 11 and 12.
    const ShaderHash hash = version == NewestDdiVersion ? AllOptions.Hash : ShaderHash{};
    for (const auto& [stage, calls] : cases) {
      if (IsMeshStage(stage) && version != NewestDdiVersion) continue;
      SCOPED_TRACE(StageInfoOf(stage).Name + std::to_string(version.Minor()));
      // The log starts before the inner scope and is taken after it, so it holds the destroy call
      // as well. Without that scope the shader would still be alive when the calls are compared.
      sim::Calls::StartLog();
      {
        const sim::Shader created(device, root, stage, Program(7), AllOptions);
        const Shader& shader = created.Driver();
        EXPECT_EQ(shader.Stage(), stage);
        EXPECT_EQ(shader.Hash(), hash);
        // Without stream output the driver keeps the caller's pointer rather than a copy, and the
        // compiler is given that same pointer below.
        EXPECT_EQ(shader.Bytecode(), created.Bytecode());
        EXPECT_EQ(shader.BytecodeHash(), CityHash64(BytesOf(Program(7))));
        EXPECT_EQ(bool(shader.GetCompilerHandle()), stage != Compute);
        if (stage == Compute) {
          EXPECT_EQ(static_cast<const ComputeShader&>(shader).CompileFlags, 14u);
          EXPECT_EQ(static_cast<const ComputeShader&>(shader).Root, &root.Driver());
        } else {
          const sim::Compiler::Creation given = sim::Compiler::LastCreation();
          EXPECT_EQ(given.Program, created.Bytecode());
          EXPECT_EQ(given.Hash, hash);
          EXPECT_EQ(given.Layout, &root.Driver().Layout());
          // Vertex and pixel shaders pass 0 for the signatures even though the option is 13; the
          // other stages that reach the compiler pass it through.
          EXPECT_EQ(given.Signatures, stage == Vertex || stage == Pixel ? 0u : 13u);
          EXPECT_EQ(given.Flags, 14u);
        }
      }
      EXPECT_EQ(sim::Calls::TakeLog(), calls);
    }
  }
}

TEST(Shader, AStreamOutputShaderKeepsCopiesAndGivesTheCompilerTheNewestRecord) {
  for (const DdiVersion version : ShaderVersions) {
    TestDevice device({.Version = version});
    const sim::RootSignature root(device, {});
    const sim::Shader created(device, root, ShaderStage::Geometry, Program(7), StreamingOptions());
    const Shader& shader = created.Driver();
    // Unlike a plain shader, this one must own its bytecode. The pointers differ, and hashing the
    // copy again gives the stored hash, so the contents are the same.
    EXPECT_NE(shader.Bytecode(), created.Bytecode());
    EXPECT_EQ(HashBytecode(shader.Bytecode()), shader.BytecodeHash());
    ASSERT_EQ(shader.StreamOutput()->Entries.size(), 2u);
    EXPECT_EQ(shader.StreamOutput()->Entries[1].RegisterIndex, 3u);
    EXPECT_THAT(shader.StreamOutput()->Strides, ElementsAre(16));
    EXPECT_EQ(shader.StreamOutput()->RasterizedStream, 1u);

    const sim::Compiler::Creation given = sim::Compiler::LastCreation();
    // The record is read as raw bytes at fixed offsets, because the compiler gets the newest
    // layout whatever version the device has. An older description has to be converted to that
    // layout first.
    const BoundedReader record(given.StreamOutputArgs);
    const bool newest = version == NewestDdiVersion;
    EXPECT_EQ(record.ReadAt<void*>(0), root.Handle().Area);
    // Each pair is a byte offset and the word expected there. The signatures, 13, are at 16 in
    // every version, while the flags at 24 and the hash at 48 are zero unless the version is the
    // newest. The words at 72, 88 and 92 are the two entries, the one stride and the rasterized
    // stream.
    const std::pair<size_t, uint32_t> words[] = {
        {16, 13}, {24, newest ? 14 : 0}, {48, newest ? 11 : 0}, {72, 2}, {88, 1}, {92, 1}};
    for (const auto& [at, word] : words) EXPECT_EQ(record.ReadAt<uint32_t>(at), word) << at;
    // A converted record must have zeros in these gaps, so that no stale bytes reach the compiler.
    // The newest version is exempt.
    for (const size_t padding : {28, 44, 76}) {
      EXPECT_TRUE(newest || record.ReadAt<uint32_t>(padding) == 0) << padding;
    }
    // The flags also travel outside the record, so they are 14 here even on versions where the
    // word at 24 is 0.
    EXPECT_EQ(given.Flags, 14u);

    // Stream output without bytecode is still a valid shader: the bytecode is null and its hash 0,
    // but the stream output description is present.
    const sim::Shader bare(device, root, ShaderStage::Geometry, std::nullopt, {.Output{{}}});
    EXPECT_EQ(bare.Driver().Bytecode(), nullptr);
    EXPECT_EQ(bare.Driver().BytecodeHash(), 0u);
    EXPECT_NE(bare.Driver().StreamOutput(), nullptr);
  }
}

TEST(Shader, OnlyAShaderWithSomethingToCreateHasAPrivateSize) {
  using namespace DeviceDdi;
  const Program program;
  const StreamOutputShaderArgs without{}, with{{.Bytecode = program.Words()}};
  const StreamOutputShaderArgs_Ddi12_10 olderWithout{}, olderWith{{.Bytecode = program.Words()}};
  TestDevice newest, older({.Version = {Interface12_10}}), oldest({.Version = {Interface12_2}});
  // The same table position has a different argument type in each generation, so the older slots
  // are rebuilt from the position alone. The oldest one takes the bytecode pointer itself, not a
  // structure around it.
  for (const auto ddi : {CalcPrivateShaderSize, CalcPrivateTessellationShaderSize}) {
    const CalcShaderSizeSlot_Ddi12_10 olderDdi{ddi.Position};
    const CalcShaderSizeSlot_Ddi12_2 oldestDdi{ddi.Position};
    EXPECT_THAT(
        (std::array{newest.Call(ddi, &with.Shader), newest.Call(ddi, &without.Shader),
                    older.Call(olderDdi, &olderWith.Shader),
                    older.Call(olderDdi, &olderWithout.Shader),
                    oldest.Call(oldestDdi, program.Words()), oldest.Call(oldestDdi, nullptr)}),
        ElementsAre(24, 0, 24, 0, 24, 0));
  }
  // With stream output it is the argument that counts, not its bytecode: a structure with null
  // bytecode still needs 24 bytes, and only a null argument gives 0.
  EXPECT_EQ(newest.Call(CalcPrivateGeometryShaderWithStreamOutput, &without), 24u);
  EXPECT_EQ(newest.Call(CalcPrivateGeometryShaderWithStreamOutput, nullptr), 0u);
  EXPECT_EQ(older.Call(CalcPrivateGeometryShaderWithStreamOutput_Ddi12_10, &olderWithout), 24u);
}

TEST(Shader, AFailedCreationLeavesANullHandleAndNothingWithTheCompiler) {
  const size_t before = sim::Compiler::LiveShaders();
  // Each shader is a temporary that dies at the end of its own statement, so a later failure finds
  // none of the earlier ones alive. The last line adds the stream output path, which makes copies
  // of its own.
  const auto createAll = [](sim::Device& device, D3D12DDI_HROOTSIGNATURE root) {
    for (const StageInfo& stage : ClassicStages) sim::Shader(device, root, stage.Stage);
    sim::Shader(device, root, ShaderStage::Compute);
    sim::Shader(device, root, ShaderStage::Geometry, Program(), StreamingOptions());
  };
  SweepFailures({}, [&](TestDevice& device) { createAll(device, sim::RootSignature(device, {})); },
                {.Errors = {E_OUTOFMEMORY, E_FAIL}});
  EXPECT_EQ(sim::Compiler::LiveShaders(), before);

  for (const DdiVersion version : ShaderVersions) {
    TestDevice device({.Version = version});
    // A null root signature handle is refused with `E_INVALIDARG` in every version.
    EXPECT_EQ(Guard([&] { createAll(device, {}); }), E_INVALIDARG);
    // The compiler reports `E_OUTOFMEMORY` here but the caller sees `E_FAIL`, so the driver does
    // not pass the compiler's own code on.
    sim::Calls::Fail("CreatePixelShader", E_OUTOFMEMORY);
    EXPECT_EQ(Guard([&] { createAll(device, sim::RootSignature(device, {})); }), E_FAIL);
    // Destroying a null handle must be reported as an error and not crash.
    device.Call(DeviceDdi::DestroyShader, {});
    EXPECT_THAT(device.TakeErrors(), ElementsAre(E_INVALIDARG));
  }
}

TEST(Shader, AComputeShaderGivesBackWhatItsPipelinesCompiled) {
  TestDevice device;
  const sim::RootSignature root(device, {});
  sim::Shader created(device, root, ShaderStage::Compute);
  auto& shader = static_cast<ComputeShader&>(created.Driver());
  // Counted after the shader exists, which is right because a compute shader has no compiler
  // handle until a pipeline needs one.
  const size_t before = sim::Compiler::LiveShaders();
  // Plays the part of two pipelines, one filling the shader's own record and one the alternate.
  // Both handles must be released with the shader, or the live count stays above `before`.
  for (ComputeRecord* record : {&shader.OwnRecord(), &shader.AlternateRecord}) {
    device.Driver().Compiler().Call(&CompilerTable::CreateComputeShader, shader.Bytecode(),
                                    &shader.Hash(), nullptr, 0u, nullptr, &record->Info.Handle);
  }
  // Taken before the scratch memory is acquired, so the reset has to give that memory back for the
  // counts to match.
  const size_t entries = sim::Ledger::OpenEntries().size();
  shader.ScratchSet().Acquire(0, 4096);
  created.Reset();
  EXPECT_EQ(sim::Compiler::LiveShaders(), before);
  EXPECT_EQ(sim::Ledger::OpenEntries().size(), entries);
}

TEST(Shader, EnabledApplicationFeaturesSingleOutComputeShadersByTheirWholeHash) {
  for (const bool enabled : {true, false}) {
    // The lists are filled in both rounds and only the enabling differs. The disabled round thus
    // proves that a matching hash has no effect by itself.
    TestDevice device({.Config = {.SelectFeatures = [&](AilFeatureSet& features) {
                         features.AilForceShaderSimdness.SimdWidths = {{{1, 2}, 32}, {{3, 4}, 8}};
                         features.AilSottrDisableShaderLoopUnroll.Shaders = {{{1, 2}, true}};
                         if (!enabled) return;
                         features.AilForceShaderSimdness.Enable();
                         features.AilSottrDisableShaderLoopUnroll.Enable();
                       }}});
    const sim::RootSignature root(device, {});
    const auto expectOptions = [&](ShaderHash hash, const ComputeOptions& matched) {
      const sim::Shader shader(device, root, ShaderStage::Compute, Program(), {.Hash = hash});
      const ComputeOptions expected = enabled ? matched : ComputeOptions{};
      EXPECT_THAT(BytesOf(static_cast<ComputeShader&>(shader.Driver()).Options),
                  ElementsAreArray(BytesOf(expected)));
    };
    expectOptions({1, 2}, {.Hash = {1, 2}, .ForcedSimdWidth = 32, .DisableLoopUnroll = 1});
    expectOptions({3, 4}, {.Hash = {3, 4}, .ForcedSimdWidth = 8});
    // Shares its first half with {1, 2} and its second half with {3, 4}. Comparing only one half
    // would match it wrongly; the whole hash matches neither, so the options stay at their
    // defaults, hash included.
    expectOptions({1, 4}, {});
  }
}

class StoredShaderTest : public testing::Test {
 protected:
  static constexpr size_t Offset = 5;

  // Puts the record that the compiler gives the stage into `Entry`, at an odd place, in its flat
  // form. A mesh stage's record is never read, and has telling bytes instead.
  ConstStageRecord Store(ShaderStage stage) {
    Entry.assign(Offset, {});
    if (IsMeshStage(stage)) {
      const StageRecord record(StageInfoOf(stage), m_record);
      Append(Entry, m_filler.Fill(record));
      m_outsideLength = RecordFiller::OutsideLength;
      return record;
    }
    const ConstStageRecord record = CompiledRecord(stage);
    // Two passes over the same payload: the first only counts bytes, the second writes into a
    // buffer of exactly that size. Both must get the same record and outside length, or the size
    // would not fit.
    SizeCounter counter;
    WritePayload(counter, record, m_outsideLength);
    Entry.resize(Offset + counter.Size());
    BoundedWriter writer(MutableBytes(Entry).subspan(Offset));
    WritePayload(writer, record, m_outsideLength);
    return record;
  }

  // Uses the outside length left by the last `Store`, so that call must come first and for the
  // same stage. Creation skips the device's function table, while destruction goes through it.
  sim::Object<Shader> Create(ShaderStage stage, const RootSignature* root,
                             uint64_t offset = Offset) {
    const ShaderDesc desc{.Stage = stage,
                          .Root = root,
                          .Bytecode = m_program.Words(),
                          .Stored = {{Entry, offset, m_outsideLength}}};
    return {Device, sizeof(DdiHandleArea), DeviceDdi::DestroyShader, [&](D3D12DDI_HSHADER handle) {
              sim::CallDriver(Shader::Create, handle, Device.Driver(), desc);
            }};
  }

  uint64_t OutsideLength() const { return m_outsideLength; }

  TestDevice Device;
  ByteVector Entry;

 private:
  ConstStageRecord CompiledRecord(ShaderStage stage) {
    if (stage == ShaderStage::Compute) {
      // Static constants lie outside the compute record, so their size is remembered apart from
      // it. Graphics records have none, and their length is set back to 0.
      const ComputeCompileState& state = m_compute.Driver().AsCompute().CompileState;
      m_outsideLength = state.StaticConstantsSize();
      return state.Record();
    }
    m_outsideLength = 0;
    return {StageInfoOf(stage), m_graphics.Driver().AsGraphics().Context.Records()};
  }

  const Program m_program;
  RecordFiller m_filler;
  std::byte m_record[MaxStageRecordSize];
  uint64_t m_outsideLength = 0;
  // Members are built in the order of declaration: the root signature needs `Device`, and both
  // pipelines need the root signature. Records returned by `Store` may point into these pipelines,
  // which therefore live as long as the fixture.
  const sim::RootSignature m_root{Device, {}};
  const sim::GraphicsPipeline m_graphics{Device, m_root, AllStages()};
  const sim::ComputePipeline m_compute{Device, m_root, Program(9, {.DataSize = 24})};
};

TEST_F(StoredShaderTest, TakesItsRecordFromTheLibraryAndItsHandleFromTheCompiler) {
  const sim::RootSignature root(Device, {});
  for (const StageInfo& stage : StageTable) {
    SCOPED_TRACE(stage.Name);
    const ConstStageRecord stored = Store(stage.Stage);
    ByteVector expected = Contents(stored, OutsideLength());
    const sim::Shader compiled(Device, root, stage.Stage);
    // The handle is the one field that cannot come from storage. The expected bytes are the stored
    // ones with the handle of a normally compiled shader of the same stage put in.
    StageRecord(stage, expected.data()).Info().Handle = compiled.Driver().GetCompilerHandle();

    // `compiled` is still alive and is part of this count, so only what the stored shader adds has
    // to disappear again.
    const size_t live = sim::Compiler::LiveShaders();
    auto shader = Create(stage.Stage, &root.Driver());
    EXPECT_EQ(shader.Driver().IsLibraryBacked(), !IsMeshStage(stage.Stage));
    if (IsMeshStage(stage.Stage)) continue;
    EXPECT_EQ(Contents(shader.Driver().Record(), OutsideLength()), expected);
    // What the compiler made for it goes back with it.
    shader.Reset();
    EXPECT_EQ(sim::Compiler::LiveShaders(), live);
  }

  // A static sampler in the root signature keeps the pixel shader off the library, though its
  // stored record is readable.
  Store(ShaderStage::Pixel);
  const sim::RootSignature withSampler(Device, {}, {StaticSampler{}});
  EXPECT_FALSE(Create(ShaderStage::Pixel, &withSampler.Driver()).Driver().IsLibraryBacked());
}

TEST_F(StoredShaderTest, ARecordThatCannotBeReadFailsTheCreation) {
  Store(ShaderStage::Vertex);
  const auto create = [&](uint64_t offset) {
    return Guard([&] { Create(ShaderStage::Vertex, nullptr, offset); });
  };
  // Fails the first host allocation, then the second, and so on. The loop ends with the first run
  // that needs fewer allocations than `after` allows, and that run must succeed, here even with a
  // null root signature.
  for (size_t after = 0;; ++after) {
    HostAllocationWatch watch;
    watch.Fail(after);
    const HRESULT result = create(Offset);
    EXPECT_EQ(result, watch.HasFailed() ? E_OUTOFMEMORY : S_OK);
    EXPECT_EQ(watch.Live(), 0u);
    if (!watch.HasFailed()) break;
  }
  const size_t before = sim::Compiler::LiveShaders();
  EXPECT_EQ(create(UINT64_MAX), E_INVALIDARG);
  // A record whose command the driver would not have written reaches no GPU.
  const ByteVector whole = Entry;
  Entry[Offset + offsetof(VertexRecord, Vs)] ^= std::byte{1};
  EXPECT_EQ(create(Offset), E_INVALIDARG);
  Entry = whole;
  // The entry is restored first, so the one missing byte at its end is the only thing wrong with
  // it.
  Entry.pop_back();
  EXPECT_EQ(create(Offset), E_INVALIDARG);
  EXPECT_EQ(sim::Compiler::LiveShaders(), before);
}

TEST(ShaderAndStateDdis, CallTheSiblingOnlyInTheFormsThatItKnows) {
  using namespace DeviceDdi;
  const DeviceFuncs sibling =
      NotingSibling<CalcPrivateElementLayoutSize, CreateElementLayout, DestroyElementLayout,
                    CalcPrivateBlendStateSize, CreateBlendState, DestroyBlendState,
                    CalcPrivateDepthStencilStateSize, CreateDepthStencilState,
                    DestroyDepthStencilState, CalcPrivateRasterizerStateSize, CreateRasterizerState,
                    DestroyRasterizerState, CalcPrivateShaderSize, CreateVertexShader,
                    CalcPrivateTessellationShaderSize, CreateHullShader,
                    CalcPrivateGeometryShaderWithStreamOutput, CreateGeometryShaderWithStreamOutput,
                    DestroyShader>();
  // Slot numbers in the order of the calls. Slots 3 to 5 size, create and destroy an element
  // layout, 6 to 8 a blend state, 9 to 11 a depth-stencil state and 12 to 14 a rasterizer state;
  // 25 destroys a shader. Destruction is passed on in every version, but sizing and creation only
  // where the sibling knows the form: the newest version leaves out 9, 10, 12 and 13.
  const std::pair<DdiVersion, std::vector<uint32_t>> cases[] = {
      {{Interface12_2}, {5, 8, 11, 14, 25, 25, 25}},
      {{Interface12_10}, {3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 25, 25, 25}},
      {{Interface12_20},
       {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 25, 22, 23, 25, 20, 21, 25}},
      {NewestDdiVersion, {3, 4, 5, 6, 7, 8, 11, 14, 15, 16, 25, 22, 23, 25, 20, 21, 25}},
  };
  for (const auto& [version, slots] : cases) {
    TestDevice device({.Version = version});
    const sim::RootSignature root(device, {});
    device.Adapter.Driver().SiblingDeviceFuncs.Publish(sibling);
    // Braces are needed: with parentheses this statement would declare a variable named `device`.
    // Each temporary is destroyed at once, which puts its destroy slot right after its create
    // slot.
    sim::ElementLayout{device};
    sim::BlendState{device};
    sim::DepthStencilState{device};
    sim::RasterizerState{device};
    sim::Shader(device, root, ShaderStage::Vertex);
    sim::Shader(device, root, ShaderStage::Hull);
    sim::Shader(device, root, ShaderStage::Geometry, Program(), StreamingOptions());
    EXPECT_EQ(TakeSiblingCalls(), slots) << version.Minor();
  }
}

}  // namespace
}  // namespace TORVA::test
