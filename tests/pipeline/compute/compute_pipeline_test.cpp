/*
 * Checks how compute pipelines are created, using a simulated runtime, compiler and shader cache.
 * Most tests set up a bench, create a pipeline from a small program and then read back its kernel,
 * its command words or the log of calls. A cache handed to several benches outlives them, which is
 * how a kernel stored by one device reaches the next. The later tests first send a record through
 * an extension channel, and the next pipeline takes its kernel from that record instead of its own
 * shader. Order matters there: a record that is used is gone, while a refused one stays pending.
 */
#include <gmock/gmock.h>

#include <set>

#include "sim/compiler/compiler.h"
#include "sim/front_end/front_end.h"
#include "sim/runtime/extension.h"
#include "tests/support/pipelines.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

// CompileLog reports calls by these names, so an expected list spells out the route taken: {Get}
// alone is a cache hit, while {Get, Standalone, Link, Put} is a miss that compiles and then
// stores.
constexpr const char* Get = "GetCacheValue";
constexpr const char* Put = "StoreCacheValue";
constexpr const char* Standalone = "CreateComputeShader";
constexpr const char* Link = "CompileComputePipeline";

// The identity of the program whose kernel the GPU would run.
uint32_t RunningProgram(const PipelineBench& bench, const PipelineState& state) {
  // The cast is unchecked, so the state has to belong to a compute pipeline.
  const auto& descriptor =
      static_cast<const ComputePipelineState&>(state).Kernel.InterfaceDescriptor;
  // The descriptor gives the kernel's place in the kernel heap, and the code there begins with a
  // ProgramRecord. The identity is therefore that of the uploaded code, not of the shader that was
  // passed in.
  const auto code = bench.KernelAt(descriptor.Get(descriptor.KernelStart), sizeof(ProgramRecord));
  return LoadUnaligned<ProgramRecord>(code.data()).Identity;
}

TEST(ComputePipeline, SizesTheUrbOfBothEngines) {
  PipelineBench bench({.Info = InfoWith([](AdapterInfo& info) { info.Urb.BankCount = 4; })});
  const auto urbWords = [&](const Program& program) {
    // A copy, because the pipeline is a temporary that is gone at the end of this statement.
    const ComputeKernel kernel = ComputeOf(bench.Compute(program)).Kernel;
    return Words{kernel.VfeState.Dwords[3], kernel.VfeState.Dwords[5],
                 kernel.ComputeEngineVfeState.Dwords[3], kernel.ComputeEngineVfeState.Dwords[5]};
  };
  const Program large(1, {.GroupSize = {32, 32}});
  // Without the compute engine feature, that engine's words stay at 0x400000 and 0 for both
  // programs.
  EXPECT_THAT(urbWords(Program()), ElementsAre(0x408000, 0x20000, 0x400000, 0));
  EXPECT_THAT(urbWords(large), ElementsAre(0x406D00, 0x410000, 0x400000, 0));

  // This edits the adapter's live info through a reference, so pipelines created from here on see
  // the change.
  AdapterInfo& info = bench.Device.Adapter.Driver().Info;
  info.Features.ComputeEngine = info.Workarounds.DisableFusedDispatch = true;
  EXPECT_THAT(urbWords(large), ElementsAre(0x406D40, 0x410000, 0x400E40, 0x410000));

  // A URB no larger than the part that dispatches leave aside still holds one entry.
  info.Urb.MaxComputeEngineBytes = 1024;
  // In the third word the entry count, from bit 8 up, drops from 0x0E, which is 14, to 0x01. The
  // first engine's words do not depend on this limit and stay as they were.
  EXPECT_THAT(urbWords(large), ElementsAre(0x406D40, 0x410000, 0x400140, 0x410000));
}

TEST(ComputePipeline, WithoutAProgramHasBareCommands) {
  sim::ShaderCache cache;
  PipelineBench bench({}, &cache);
  DdiHandleArea noShader{};
  // This shader object exists but was given no program, whereas the zeroed handle area above holds
  // no shader at all. Both must lead to the same bare commands.
  const sim::Shader noProgram(bench.Device, bench.Root, ShaderStage::Compute, std::nullopt);
  for (const D3D12DDI_HSHADER shader : {D3D12DDI_HSHADER{&noShader}, noProgram.Handle()}) {
    const sim::Pipeline pipeline(bench.Device, {{.ComputeShader = shader}});
    const ComputeKernel& kernel = ComputeOf(pipeline).Kernel;
    // Only the zeroed handle counts as having no shader; the shader without a program leaves the
    // flag false.
    EXPECT_EQ(kernel.HasNoShader, shader.Area == &noShader);
    EXPECT_THAT(WordsOf(kernel.VfeState), ElementsAre(0x70000007, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(kernel.Walker, hw::GpgpuWalker());
    EXPECT_TRUE(CompleteSet(pipeline).empty());
  }
  // Neither case may store anything. As nothing was compiled either, destroying the two pipelines
  // at the end of their passes has nothing to release.
  EXPECT_TRUE(cache.Values.empty());
  EXPECT_EQ(sim::Calls::Count("ReleaseComputePipeline"), 0u);
}

TEST(ComputePipeline, AWarmCacheCompilesNothingAndGivesTheSameKernel) {
  sim::ShaderCache cache;
  // Each run has a new device and shares only the cache with the others, so a run that compiles
  // nothing can get its kernel only from there.
  const auto run = [&](const std::vector<std::string>& expectedLog) {
    PipelineBench bench({}, &cache);
    sim::ComputePipeline pipeline;
    const Program program(9, {.DataSize = 24, .HeapBase = true, .GroupSize = {64}});
    EXPECT_EQ(CompileLog([&] { pipeline = bench.Compute(program); }), expectedLog);
    const ComputeKernel& kernel = ComputeOf(pipeline).Kernel;
    EXPECT_EQ(RunningProgram(bench, pipeline.Driver()), 9u);
    // Four 32-byte blocks are static, 128 bytes out of 192. The other two blocks are 64 bytes, the
    // same as the 2 * (24 + 8) expected below.
    EXPECT_EQ(kernel.StaticConstants.size(), 4 * 32u);
    EXPECT_EQ(kernel.ConstantDataSize, 6 * 32u);
    EXPECT_EQ(kernel.Constants.DataAddress.Offset, 8u);
    EXPECT_EQ(ComputeOf(pipeline).CompileState.Sizes.Data, 2 * (24 + 8u));
    // The tuple holds copies, since the bench and the pipeline end with the run and the results
    // are compared afterwards.
    return std::tuple(WordsOf(kernel.VfeState), WordsOf(kernel.Walker),
                      CopyOf(kernel.StaticConstants),
                      bench.MemoryAt(kernel.Constants.UploadedData, 24));
  };
  const auto cold = run({Get, Standalone, Link, Put});
  EXPECT_EQ(run({Get}), cold);

  // A stored record whose constants lie outside their table is compiled again and stored over.
  StoreUnaligned(&cache.Values.begin()->second[8 + 328], uint32_t{2});
  // The two runs belong together: the first ends with Put, and only if that replaced the damaged
  // value can the second stop after Get.
  EXPECT_EQ(run({Get, Standalone, Link, Put}), cold);
  EXPECT_EQ(run({Get}), cold);
}

// A stored kernel that reads but fails a check is a miss: it is compiled, a good value is stored
// over it, and the next device finds that one.
TEST(ComputePipeline, AStoredKernelThatFailsACheckIsCompiledAndStoredOver) {
  constexpr size_t Record =
      sizeof(uint64_t);  // The blob's length of the static constants comes first.
  // The offsets add up from the outside in: the leading length, the constants within the record,
  // then the count within the constants.
  constexpr size_t BlockCount =
      Record + offsetof(ComputeRecord, Constants) + offsetof(DriverConstants, BlockCount);
  // Each row overwrites one field of an otherwise good value. The static constants take 4 * 32 =
  // 128 bytes, so a length of 127 no longer matches, and a scratch size of 4096 is twice what the
  // program below asks for.
  const struct {
    const char* What;
    size_t Offset;
    uint64_t Value;
  } damages[] = {
      {"the walker's header", Record + offsetof(ComputeRecord, Walker), 0x7105000E},
      {"the VFE state's header", Record + offsetof(ComputeRecord, VfeState), 0x12345678},
      {"a kernel of no bytes", Record + offsetof(ComputeRecord, Kernel) + 8, 0},
      {"a huge count of constant blocks", BlockCount, 0x7FFFFFFF},
      {"a constant outside its table",
       Record + offsetof(ComputeRecord, Constants) + offsetof(DriverConstants, DataAddress), 7},
      {"static constants of another length", 0, 4 * 32 - 1},
      {"more scratch than its size code gives", Record + offsetof(ComputeRecord, Info), 4096},
  };
  const Program program(9,
                        {.ScratchSize = 2048, .DataSize = 24, .HeapBase = true, .GroupSize = {64}});
  sim::ShaderCache cache;
  const auto run = [&](const std::vector<std::string>& expectedLog) {
    PipelineBench bench({}, &cache);
    sim::ComputePipeline pipeline;
    EXPECT_EQ(CompileLog([&] { pipeline = bench.Compute(program); }), expectedLog);
    const ComputeKernel& kernel = ComputeOf(pipeline).Kernel;
    EXPECT_EQ(RunningProgram(bench, pipeline.Driver()), 9u);
    return std::tuple(WordsOf(kernel.VfeState), WordsOf(kernel.Walker),
                      CopyOf(kernel.StaticConstants), kernel.Constants.DataAddress.Offset);
  };
  const auto cold = run({Get, Standalone, Link, Put});
  // The test stops here if nothing was stored, as begin() below would then not refer to an
  // element.
  ASSERT_EQ(cache.Values.size(), 1u);
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.What);
    // The reference is read again after the run, so it sees what Put left in the same entry.
    std::vector<std::byte>& value = cache.Values.begin()->second;
    // Offset 0 is the 8-byte length. The other fields get 4 bytes, and taking those from the start
    // of Value relies on a little-endian machine.
    std::memcpy(&value[damage.Offset], &damage.Value, damage.Offset == 0 ? 8 : 4);
    const std::vector<std::byte> damaged = value;
    EXPECT_EQ(run({Get, Standalone, Link, Put}), cold);
    // Equal results alone would not show that the bad value is gone. The replacement also gives
    // the next row a good value to damage.
    EXPECT_NE(value, damaged);
    EXPECT_EQ(run({Get}), cold);
  }
}

TEST(ComputePipeline, CompilesQuicklyOnlyUntilTheFinalKernelIsCached) {
  sim::ShaderCache cache;
  // One stored value of `same` serves both devices, `differing` needs a value for each, and
  // `excluded` is kept out of the cache by the hash of its words.
  const Program same(1), differing(2, {.NonRootVariant = true}), excluded(3);
  PipelineBench quick({.Config = {.CacheExcludedShaders = {HashBytecode(excluded.Words())}}},
                      &cache);
  PipelineBench final({}, &cache);
  // Background work is allowed on this device only, and it is the only one that gives quick
  // kernels below.
  quick.AllowBackgroundWork();
  CompileMode mode;
  // Returns the calls made and leaves the pipeline's mode in `mode`, which has no value before the
  // first call.
  const auto create = [&](PipelineBench& bench, const Program& program) {
    return CompileLog([&] { mode = bench.Compute(program).Driver().Mode; });
  };

  // The quick device looks twice before it compiles. What it stores then satisfies the other
  // device with a single Get.
  EXPECT_THAT(create(quick, same), ElementsAre(Get, Get, Standalone, Link, Put));
  EXPECT_THAT(create(final, same), ElementsAre(Get));

  // The order of these calls matters. The first stores a quick kernel and the second finds it. The
  // final device misses, compiles and stores its own, after which the quick device, again with two
  // lookups, ends up with the final kernel.
  EXPECT_THAT(create(quick, differing), ElementsAre(Get, Get, Standalone, Link, Put));
  EXPECT_THAT(create(quick, differing), ElementsAre(Get, Get));
  EXPECT_EQ(mode, CompileMode::Quick);
  EXPECT_THAT(create(final, differing), ElementsAre(Get, Standalone, Link, Put));
  EXPECT_THAT(create(quick, differing), ElementsAre(Get, Get));
  EXPECT_EQ(mode, CompileMode::Final);

  // An excluded shader is neither looked up nor stored, and it is compiled in the final mode even
  // on the quick device.
  EXPECT_THAT(create(quick, excluded), ElementsAre(Standalone, Link));
  EXPECT_EQ(mode, CompileMode::Final);
}

TEST(ComputePipeline, ItsKeyCoversTheShadersOptionsAndTheShaderForgetsAVariant) {
  PipelineBench bench;
  const auto base = bench.Compute();
  // The description and the shader are reached through `base`, which has to stay alive while they
  // are in use.
  const ComputePipelineDescription& description = ComputeOf(base).Description;
  ComputeShader& shader = *description.Shader;
  // The set starts with three keys: one for a different first argument, one without a root
  // signature and one for a different program.
  std::set<uint64_t> keys{ComputeCacheKey(1, shader, description.Root),
                          ComputeCacheKey(0, shader, nullptr),
                          ComputeOf(bench.Compute(Program(1))).CompileState.Record().Info.Key};
  // Two values rather than one, so that the content of a constant and not just its presence has to
  // enter the key.
  for (uint32_t value : {1, 2}) {
    const ComputeKey constants{{.Value = value}};
    const ComputePipelineState variant({}, bench.Device.Driver(), description, &constants);
    // Unary plus makes a temporary copy, so the set's reference parameter does not bind to the
    // field itself.
    keys.insert(+variant.CompileState.Record().Info.Key);
    EXPECT_EQ(+sim::Compiler::LastCreation().Options->KeyRecordCount, 1u);
    // The compiler saw one key record, but the shared shader must not keep it: `constants` ends
    // with this pass, and a pointer to it would dangle.
    EXPECT_TRUE(!shader.Options.KeyRecords && shader.Options.KeyRecordCount == 0);
  }
  // The empty entry gives the plain key, and every other entry sets a single field.
  const ComputeOptions options[] = {{},
                                    {.ForcedSimdWidth = 1},
                                    {.ForcedRegisterCount = 1},
                                    {.ForcedThreadLimit = 1},
                                    {.DisableLoopUnroll = 1},
                                    {.Variant = 3},
                                    {.DispatchAlongX = 1},
                                    {.ForceTileYWalk = 1}};
  for (const ComputeOptions& option : options) {
    shader.Options = option;
    keys.insert(ComputeCacheKey(0, shader, description.Root));
  }
  // Three keys from the start, two variants and eight options make 13. A smaller set means that
  // two inputs share a key.
  EXPECT_EQ(keys.size(), 5 + std::size(options));
}

TEST(ComputePipeline, FeaturesForceAWidthAndAnAlternateProgramIsCompiledInstead) {
  const ShaderHash known =
      LoadUnaligned<ShaderHash>("\x64\x25\x91\x84\x0c\x05\xf7\xdb\x7b\xc7\x14\x40\x8f\x20\x63\x5a");
  PipelineBench bench({.Config = {.SelectFeatures = [](AilFeatureSet& features) {
                         features.AilStarWarsBattlefront2.Enable();
                         features.AilForceShaderSimdness.Enable();
                         features.AilForceShaderSimdness.SimdWidths[{1, 1}] = 8;
                       }}});
  const Program alternate(42);
  // The expected code is the top two bits of a walker word. Hash {1, 1} was given width 8 above
  // and shows code 0, the known hash shows 2, and the zero hash, for which no width was set, shows
  // 1.
  for (const auto& [hash, simd] : {std::pair(known, 2u), {{1, 1}, 0u}, {{}, 1u}}) {
    const sim::Shader shader(bench.Device, bench.Root, ShaderStage::Compute, Program(), {hash});
    // The alternate has to be in place before the pipeline is created. Program 42 must then run
    // for all three hashes, whatever width they get.
    static_cast<ComputeShader&>(shader.Driver()).AlternateProgram = alternate.Words();
    const sim::Pipeline pipeline(bench.Device, {{.ComputeShader = shader}});
    EXPECT_EQ(ComputeOf(pipeline).Kernel.Walker.Dwords[4] >> 30, simd);
    EXPECT_EQ(RunningProgram(bench, pipeline.Driver()), 42u);
  }
}

TEST(ComputePipeline, ALibrarysKernelSurvivesACacheMissAndAHit) {
  sim::ShaderCache cache;
  // `source` is given no cache, so the kernel it compiles reaches `bench` only through the stored
  // record built below.
  PipelineBench source, bench({}, &cache);
  const Program program(5, {.GroupSize = {48}});
  const auto original = source.Compute(program);
  const ComputeCompileState& compiled = ComputeOf(original).CompileState;
  const size_t staticSize = compiled.StaticConstants().size();
  // The buffer gets its full size first, because the writer is bounded by it.
  std::vector<std::byte> entry(PayloadSize(compiled.Record(), staticSize));
  BoundedWriter writer(entry);
  WritePayload(writer, compiled.Record(), staticSize);

  ComputeShader shader({}, bench.Device.Driver(),
                       {.Stage = ShaderStage::Compute,
                        .Bytecode = program.Words(),
                        .Stored = StoredStageRecord{entry, 0, staticSize}});
  const ComputePipelineDescription description{{&bench.Root.Driver()}, &shader};
  const ComputePipelineState missed({}, bench.Device.Driver(), description);
  const ComputePipelineState hit({}, bench.Device.Driver(), description);
  // The single Link belongs to `source`, so neither of the library's pipelines compiles. The
  // single Put comes from `missed`, and `hit` finds that value.
  EXPECT_EQ(sim::Calls::Count(Link), 1u);
  EXPECT_EQ(sim::Calls::Count(Put), 1u);
  for (const ComputePipelineState* state : {&missed, &hit}) {
    EXPECT_EQ(RunningProgram(bench, *state), 5u);
    EXPECT_EQ(CopyOf(state->Kernel.StaticConstants), CopyOf(compiled.StaticConstants()));
  }

  // A record that claims more constants than its entry holds gets only those that are there.
  cache.Values.clear();
  // The cache was emptied first, as a hit would bypass the altered record. The descriptor now
  // claims 100 more than before, yet the size must remain the one that was stored.
  shader.OwnRecord().InterfaceDescriptor.Dwords[6] += 100;
  const ComputePipelineState overstated({}, bench.Device.Driver(), description);
  EXPECT_EQ(overstated.Kernel.StaticConstants.size(), staticSize);
}

TEST(ComputePipeline, ScratchIsTheDevicesUnlessThreadsCanBePreempted) {
  for (const bool preemptible : {false, true}) {
    PipelineBench bench(
        {.Info = InfoWith([&](auto& info) { info.Features.MidThreadPreemption = preemptible; })});
    const Program program(1, {.ScratchSize = 2048});
    const auto first = bench.Compute(program);
    // Counted after the first pipeline, so the scratch that it needed is already included. The
    // second pipeline adds one allocation, or two if preemptible threads need scratch of their
    // own.
    const size_t allocations = bench.Device.Memory.Handles().size();
    const auto second = bench.Compute(program);
    const uint32_t word = ComputeOf(first).Kernel.VfeState.Dwords[1];
    EXPECT_EQ(ComputeOf(second).Kernel.ComputeEngineVfeState.Dwords[1] == word, !preemptible);
    EXPECT_EQ(bench.Device.Memory.Handles().size() - allocations, 1u + preemptible);
    // The low ten bits of the word are not part of the address; the rest is the block's offset
    // from the base of the kernel heap.
    const GpuAddress block = bench.Device.Driver().KernelHeap.Base() + (word & ~0x3FF);
    // That is 2048 bytes for each of 16 * 8 * 6 = 768 threads, 1572864 bytes in total.
    EXPECT_EQ(bench.Device.Memory.FindAt(block).Memory.size(), 2048 * 16 * 8 * 6u);

    // This request is refused under the normal topology, and with another code than the cases
    // below, which enlarge the topology first.
    EXPECT_EQ(Guard([&] { bench.Compute(Program(1, {.ScratchSize = 32 * MiB})); }), E_FAIL);
    bench.Device.Adapter.Driver().Info.Topology.MaxSubslices = 17;
    EXPECT_EQ(Guard([&] { bench.Compute(Program(1, {.ScratchSize = 2 * MiB})); }), E_OUTOFMEMORY);
    bench.Device.Adapter.Driver().Info.Topology.MaxSubslices = (1 << 25) + 1;
    // The same program succeeded twice above, so only the topology can be the cause here.
    EXPECT_EQ(Guard([&] { bench.Compute(program); }), E_OUTOFMEMORY);
    // A thread count of exactly 2^64, which a 64-bit product would make 0.
    GpuTopology& topology = bench.Device.Adapter.Driver().Info.Topology;
    // The factors are 2^16 units, 2^16 subslices and 2^32 threads, the last being the highest
    // index plus one.
    topology.MaxExecutionUnitsPerSubslice = topology.MaxSubslices = 1 << 16;
    topology.MaxThreadIndex = UINT32_MAX;
    EXPECT_EQ(Guard([&] { bench.Compute(program); }), E_OUTOFMEMORY);
  }
}

// A record whose container lies at an odd address, with a chunk for each code. Chunk n has program
// 100 + n.
constexpr size_t ContainerAt = 32 + 49;
// The record counts offsets from byte 32, so the container at 81 is given as 49. Chunk offsets
// count from the container's own start: the chunk count is at 28, the offset table at 32 and the
// first chunk at 64, which leaves room for at most eight codes.
sim::ExtensionCall ContainerCall(uint32_t function, const std::vector<std::string>& codes) {
  sim::ExtensionCall call(function, 56);
  call.SetBytes(ContainerAt, BytesAt("DXBC", 4)).Set(ContainerAt + 28, uint32_t(codes.size()));
  uint32_t offset = 64;
  // Each chunk takes 8 bytes for its code and length, followed by the program. The length field
  // leaves those 8 bytes out.
  for (uint32_t i = 0; i < codes.size(); ++i, offset += 8 + sizeof(Program)) {
    call.Set(ContainerAt + 32 + 4 * i, offset)
        .SetBytes(ContainerAt + offset, BytesAt(codes[i].data(), 4))
        .Set(ContainerAt + offset + 4, uint32_t{sizeof(Program)})
        .Set(ContainerAt + offset + 8, Program(100 + i));
  }
  // After the loop `offset` lies just behind the last chunk, so it is also the container's length.
  return call.Set(40, uint64_t{ContainerAt - 32}).Set(48, uint64_t{offset});
}

TEST(ComputePipeline, TakesItsKernelFromAPendingContainerOnce) {
  sim::ShaderCache cache;
  PipelineBench bench({}, &cache);
  const sim::ExtensionChannel channel(bench.Device);
  // The last chunk that holds a program wins. In the first row that is SHDR at index 2, giving 100
  // + 2 = 102, as ISGN does not count; in the second row it is the later SHEX.
  const std::pair<std::vector<std::string>, uint32_t> cases[] = {
      {{"DXIL", "SHEX", "SHDR", "ISGN"}, 102}, {{"SHEX", "DXIL", "SHEX"}, 102}, {{"DXIL"}, 100}};
  for (const auto& [codes, expected] : cases) {
    ASSERT_EQ(channel.Send(ContainerCall(3, codes)), S_OK);
    EXPECT_EQ(RunningProgram(bench, bench.Compute(Program(7)).Driver()), expected);
    // Taking the kernel must not rewrite the record's own offset field.
    EXPECT_EQ(channel.Read<uint64_t>(40), ContainerAt - 32);
  }
  // A container without a program chunk still takes the shader's place: the pipeline's own program
  // is not used and the walker stays empty.
  channel.Send(ContainerCall(3, {"ISGN"}));
  EXPECT_EQ(ComputeOf(bench.Compute()).Kernel.Walker, hw::GpgpuWalker());
  EXPECT_TRUE(cache.Values.empty());
  // The record is used up by now, so the pipeline runs its own program again.
  EXPECT_EQ(RunningProgram(bench, bench.Compute(Program(7)).Driver()), 7u);
}

TEST(ComputePipeline, ARefusedRecordStaysPendingAndUnchanged) {
  PipelineBench bench;
  const sim::ExtensionChannel channel(bench.Device);
  const auto container = [](uint32_t function = 3) { return ContainerCall(function, {"SHEX"}); };
  // Each row spoils a good record. The offset of all ones overflows once a base is added, and a
  // chunk count of 0x40000001 times 4 is just 4 in 32 bits, so a narrow product would look
  // harmless. Clearing the program's first word leaves the bounds intact, hence E_FAIL instead of
  // E_INVALIDARG. The fields at 56 and 64 fit into the gap before the container at 81.
  const std::pair<sim::ExtensionCall, HRESULT> cases[] = {
      {container().Set(40, ~uint64_t{0}), E_INVALIDARG},
      {container().Set(48, uint64_t{4096}), E_INVALIDARG},
      {container().Set(ContainerAt + 28, 0x40000001), E_INVALIDARG},
      {container().Set(ContainerAt + 32, 4090), E_INVALIDARG},
      {container().Set(ContainerAt + 64 + 4, 4096), E_INVALIDARG},
      {container().Set(ContainerAt + 64 + 12, 1024), E_INVALIDARG},
      {container().Set(ContainerAt + 64 + 8, 0), E_FAIL},
      {container(20001).Set(56, 4), DXGI_ERROR_UNSUPPORTED},
      {container(20001).Set(56, 8), DXGI_ERROR_UNSUPPORTED},
      // A vector-compute source that yields no kernel.
      {container(20001).Set(56, 2), E_OUTOFMEMORY},
      {container(20001).Set(56, 3).Set(64, uint64_t{4090}), E_INVALIDARG},
  };
  for (const auto& c : cases) {
    // Sending replaces the record that the previous row left pending.
    ASSERT_EQ(channel.Send(c.first), S_OK);
    // If the first attempt had consumed or changed the record, the second would not end with the
    // same error.
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(Guard([&] { bench.Compute(); }), c.second) << &c - cases;
    }
  }

  // The kind lies beyond the shortest record, and this heap ends with that: kind 0 without a
  // program, which is consumed and gives no kernel.
  const sim::ExtensionChannel shortest(bench.Device, 56);
  ASSERT_EQ(shortest.Send(sim::ExtensionCall(20001, 56)), S_OK);
  EXPECT_EQ(ComputeOf(bench.Compute()).Kernel.Walker, hw::GpgpuWalker());
  EXPECT_FALSE(PendingExtension::Current());
}

// A record of kind `kind` with its source and options behind the header.
sim::ExtensionCall KernelCall(uint32_t kind, std::string_view source, std::string_view options) {
  constexpr size_t SourceAt = 32 + 64;
  // One byte is left free between the source and the options. The source has its length at 48,
  // while the options have only an offset and so need the zero that ends them.
  const size_t optionsAt = SourceAt + source.size() + 1;
  sim::ExtensionCall call(20001, 80);
  call.SetBytes(SourceAt, BytesAt(source.data(), source.size()))
      .SetBytes(optionsAt, BytesAt(options.data(), options.size()))
      .Set(optionsAt + options.size(), uint8_t{0});
  return call.Set(40, uint64_t{SourceAt - 32})
      .Set(48, uint64_t{source.size()})
      .Set(56, kind)
      .Set(64, uint64_t{optionsAt - 32});
}

TEST(ComputePipeline, BuildsTheOpenClCOfAPendingRecordOnTheCpu) {
  sim::ShaderCache cache;
  PipelineBench bench({}, &cache);
  const sim::ExtensionChannel channel(bench.Device);
  constexpr std::string_view Source =
      "__kernel void fill(__global uint* out, uint value) { out[get_global_id(0)] = value * N; }";
  // The source uses N without defining it; the definition comes from these options.
  ASSERT_EQ(channel.Send(KernelCall(3, Source, "-DN=3")), S_OK);
  {
    // The inner block destroys the pipeline before the held programs are counted.
    const sim::ComputePipeline pipeline = bench.Compute(Program(7));
    const ComputeKernel& kernel = ComputeOf(pipeline).Kernel;
    const auto code =
        bench.KernelAt(kernel.InterfaceDescriptor.Get(hw::InterfaceDescriptor::KernelStart),
                       sizeof(ProgramRecord) + 8);
    // The kernel's name follows the record, which is why more bytes are read than the record
    // takes.
    const auto record = LoadUnaligned<ProgramRecord>(code.data());
    EXPECT_EQ(record.Operation, ProgramOperation::RunOpenClKernel);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(code.data()) + sizeof record, 4), "fill");
    EXPECT_EQ(sim::FrontEnd::LastCall().Options, "-DN=3");
    EXPECT_TRUE(sim::FrontEnd::LastCall().DirectAccess);
    EXPECT_FALSE(PendingExtension::Current());
  }
  EXPECT_EQ(sim::FrontEnd::HeldPrograms(), 0u);

  // The source does not parse, so the build fails. The next Send puts a new record in place.
  ASSERT_EQ(channel.Send(KernelCall(3, "__kernel void broken( {", "")), S_OK);
  EXPECT_EQ(Guard([&] { bench.Compute(); }), E_FAIL);
  // Options that define DIRECT_ACCESS themselves turn the front end's direct access off, which the
  // plain options above left on.
  ASSERT_EQ(channel.Send(KernelCall(3, Source, "-DN=3 -DDIRECT_ACCESS=1")), S_OK);
  bench.Compute();
  EXPECT_FALSE(sim::FrontEnd::LastCall().DirectAccess);
}

}  // namespace
}  // namespace TORVA::test
