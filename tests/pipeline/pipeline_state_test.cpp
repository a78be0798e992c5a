/*
 * Checks what creating and destroying pipeline states does at the driver's interface, and what the
 * shader comment of a pipeline contains. PipelineBench creates pipelines through the simulated
 * runtime; the tests then read the driver object behind a pipeline, the hardware state it
 * recorded, or the call counts in sim::Calls. Those counts, the assembler's footer and the
 * sibling's counters are static, so they reach beyond one bench, and the tests reset them where a
 * leftover would spoil a result.
 */
#include <gmock/gmock.h>

#include "adapter/assembler_library.h"
#include "sim/assembler/assembler.h"
#include "sim/runtime/command_queue.h"
#include "sim/runtime/extension.h"
#include "sim/video/video_sibling.h"
#include "tests/support/pipelines.h"

namespace TORVA::test {
namespace {

// The steps build on each other on one device, so their order matters: each extension call
// replaces the effect of the one before it. Call 2 takes the quick mode from graphics alone, call
// 3 gives it back to graphics and takes it from compute.
TEST(PipelineCreation, CompilesQuicklyOnlyWhereABackgroundTaskCouldFollow) {
  PipelineBench bench;
  const sim::ExtensionChannel channel(bench.Device);
  const Program differing(1, {.NonRootVariant = true});
  // Of a graphics and then a compute pipeline.
  const auto modes = [&] {
    // The graphics pipeline is created in a statement of its own because the order in which
    // function arguments are evaluated is unspecified.
    const auto graphics = ToUnderlying(bench.Graphics({.Vertex = differing}).Driver().Mode);
    return std::pair(graphics, ToUnderlying(bench.Compute(differing).Driver().Mode));
  };
  EXPECT_EQ(modes(), std::pair(0u, 0u));
  bench.AllowBackgroundWork();
  EXPECT_EQ(modes(), std::pair(3u, 3u));
  // Mesh pipelines are compiled finally even though background work is allowed by now.
  EXPECT_EQ(bench.Graphics(MeshStages()).Driver().Mode, CompileMode::Final);

  channel.Send(sim::ExtensionCall(2, 312));
  EXPECT_EQ(modes(), std::pair(0u, 3u));
  EXPECT_EQ(modes(), std::pair(0u, 3u));
  channel.Send(sim::ExtensionCall(3, 56));
  EXPECT_EQ(modes(), std::pair(3u, 0u));
  bench.Device.Driver().MetaCommandsEnumerated = true;
  EXPECT_EQ(modes(), std::pair(3u, 0u));
  // A change of the adapter's core family is seen by the next creation, and overrules both the
  // permission for background work and the last extension call.
  bench.Device.Adapter.Driver().Info.CoreFamily = 3081;
  EXPECT_EQ(modes(), std::pair(0u, 0u));
}

// The pipeline asks for four samples, so the result is 2 where that is kept and 0 where one sample
// is rendered. Setting 1 has this effect in interface 12_10 but not in 12_2, whereas the filter
// works without the setting.
TEST(PipelineCreation, RendersOneSampleWhereAFilterOrTheSettingAsksForIt) {
  const auto samplesLog2 = [](DdiVersion version, uint32_t setting, bool filter) {
    PipelineBench bench({version, sim::DefaultAdapterInfo(), {.Settings = {setting}}});
    bench.Device.Driver().SubObjects.AReplacesMultisampling = filter;
    const auto pipeline = bench.Graphics({.Samples = {4, 0}});
    // The description keeps the requested count; only the recorded hardware state differs.
    EXPECT_EQ(GraphicsOf(pipeline).Description.Samples.Count, 4u);
    // The logarithm of the sample count starts at bit 1 of this dword, so the lowest bit is
    // shifted out.
    return CompleteSet(pipeline).First<hw::Multisample>().Dwords[1] >> 1;
  };
  EXPECT_EQ(samplesLog2({Interface12_10}, 1, false), 0u);
  EXPECT_EQ(samplesLog2({Interface12_10}, 2, false), 2u);
  EXPECT_EQ(samplesLog2({Interface12_2}, 1, false), 2u);
  EXPECT_EQ(samplesLog2({Interface12_2}, 0, true), 0u);
}

TEST(PipelineCreation, TheSiblingHearsOfItInSomeVersionsOnly) {
  // Static, so that the lambdas below can count without capturing anything.
  static int creations, destructions;
  sim::VideoSibling sibling;
  sibling.DeviceEntries.Set(DeviceDdi::CalcPrivatePipelineStateSize,
                            [](auto, auto) { return uint64_t{8}; });
  sibling.DeviceEntries.Set(DeviceDdi::CreatePipelineState, [](auto, auto, auto, auto) {
    ++creations;
    // The sibling fails the creation on purpose: the destruction is expected to reach it all the
    // same.
    return E_FAIL;
  });
  sibling.DeviceEntries.Set(DeviceDdi::DestroyPipelineState, [](auto, auto) { ++destructions; });
  const std::pair<DdiVersion, bool> cases[] = {{{Interface12_30}, true},
                                               {DdiVersion::Of(Interface12_80, 98), true},
                                               {NewestDdiVersion, false}};
  for (const auto& [version, heard] : cases) {
    creations = destructions = 0;
    PipelineBench bench({.Version = version});
    ASSERT_EQ(sim::VideoSibling::Load(bench.Device.Adapter.Funcs(), bench.Device.Adapter.Handle()),
              S_OK);
    // The pipeline is a temporary and is destroyed at the end of this statement, which is why a
    // destruction can already be counted below.
    bench.Graphics();
    // The sibling's 8 bytes come on top of the driver's own 24 where it is asked, which makes 32.
    EXPECT_EQ(bench.Device.Call(DeviceDdi::CalcPrivatePipelineStateSize, nullptr),
              heard ? 32u : 24u);
    EXPECT_EQ(creations, heard);
    // Destruction is passed on in the newest version too, where the sibling heard of no creation.
    EXPECT_EQ(destructions, 1);
  }
}

TEST(PipelineCreation, RefusesMissingArgumentsAndUnreadablePrograms) {
  PipelineBench bench;
  DdiHandleArea area{};
  const auto create = [&](const CreatePipelineStateArgs* args, DdiHandleArea* handle) {
    return bench.Device.Call(DeviceDdi::CreatePipelineState, args, {handle}, nullptr);
  };
  const CreatePipelineStateArgs empty{};
  EXPECT_EQ(create(nullptr, &area), E_INVALIDARG);
  EXPECT_EQ(create(&empty, nullptr), E_INVALIDARG);
  const sim::Shader vertex(bench.Device, bench.Root, ShaderStage::Vertex);
  // A vertex shader in the place of the compute shader: the handle is valid, but its stage does
  // not fit.
  const CreatePipelineStateArgs misplaced{.Common = {.ComputeShader = vertex}};
  EXPECT_EQ(create(&misplaced, &area), E_INVALIDARG);
  // The result of this call is not looked at; the refusal of the empty handle shows among the
  // errors that the device reported.
  bench.Device.Call(DeviceDdi::DestroyPipelineState, {});
  EXPECT_THAT(bench.Device.TakeErrors(), testing::ElementsAre(E_INVALIDARG));

  const sim::ExtensionChannel channel(bench.Device);
  channel.Send(sim::ExtensionCall(10000, 136).Set(120, uint64_t{200}).Set(128, uint64_t{8}));
  // The same empty arguments as above, but now with an area for the handle, so a missing handle
  // cannot be what is refused.
  EXPECT_EQ(create(&empty, &area), E_INVALIDARG);
}

TEST(PipelineDestruction, TakesItsDependentsAlongAndLeavesTasksWithoutAnOwner) {
  PipelineBench bench;
  auto pipeline = bench.Compute();
  ComputePipelineState& state = ComputeOf(pipeline);
  const auto dependent = [&] {
    // Dependents have no runtime handle of their own; they share the device and the description of
    // the pipeline they belong to.
    return std::make_unique<ComputePipelineState>(D3D12DDI_HPIPELINESTATE{}, bench.Device.Driver(),
                                                  state.Description);
  };
  state.Rebuild.Replacement = dependent();
  state.Variants.ByKey[1] = dependent();
  // Identifiers are handed out in order of construction: the pipeline has n, the replacement n + 1
  // and the variant n + 2.
  EXPECT_EQ(state.Variants.ByKey[1]->Id, state.Id + 2);
  // These copies keep both holders alive after the pipeline has gone, as a queued task would, so
  // that their owner can still be read. The reference `state` dangles from the reset on.
  const std::shared_ptr<AsyncMeta> holders[] = {state.Rebuild.Holder, state.Variants.Holder};
  for (const auto& holder : holders) holder->Owner = &state;

  pipeline.Reset();
  // One release each for the pipeline, its replacement and its variant.
  EXPECT_EQ(sim::Calls::Count("ReleaseComputePipeline"), 3u);
  for (const auto& holder : holders) EXPECT_EQ(holder->Owner, nullptr);
}

TEST(PipelineDestruction, WaitsForEveryDevicesQueuesOnlyWhenTheFeatureAsks) {
  for (const bool waits : {false, true}) {
    PipelineBench bench({.Config = {.SelectFeatures = [&](AilFeatureSet& features) {
                           if (waits) features.AilWaitOnDestroyPSO.Enable();
                         }}});
    // A second device on the same adapter, with work on a queue of its own: the wait has to cover
    // it although the pipeline belongs to the first device.
    sim::Device otherDevice(bench.Device.Adapter);
    sim::CommandQueue queues[] = {sim::CommandQueue(bench.Device), sim::CommandQueue(otherDevice)};
    for (sim::CommandQueue& queue : queues) {
      const sim::RootSignature root(queue.Owner(), {});
      const sim::ComputePipeline work(queue.Owner(), root);
      sim::CommandList list(queue.Owner());
      list.SetComputeRoot(root);
      list.SetPipeline(work);
      list.Dispatch();
      list.Close();
      queue.Execute(list);
    }
    auto pipeline = bench.Graphics();
    // Building and running the work above may have waited as well, so counting starts just before
    // the destruction. One wait for each of the two queues gives 2.
    sim::Calls::Reset();
    pipeline.Reset();
    EXPECT_EQ(sim::Calls::Count("WaitFromCpu"), waits ? 2u : 0u);
  }
}

// Collects the first letter of each stage attribute, in the order of the comment. The searched
// text is 7 characters long, so adding 7 lands on the letter, and the next search goes on from
// there: stage="PS" adds P.
std::wstring ListedStages(const sim::Pipeline& pipeline) {
  const std::wstring text = pipeline.Comment();
  std::wstring stages;
  for (size_t at = 0; (at = text.find(L"stage=\"", at)) != text.npos;) stages += text[at += 7];
  return stages;
}

TEST(ShaderComment, ListsTheStagesThatHaveKernelsAndAlwaysThePixelStage) {
  PipelineBench bench;
  EXPECT_EQ(bench.Graphics({.Vertex = {}, .Pixel = {}}).Comment(),
            L"<comments>\n<shader ilsource=\"DXBC\" stage=\"PS\">\n<comment>\n<![CDATA[// This is "
            L"a driver generated header comment and consequently has no source opcode "
            L"information\n]]>\n</comment>\n</shader>\n</comments>\n");
  EXPECT_EQ(ListedStages(bench.Graphics(AllStages())), L"VHDGP");
  // Of a mesh pipeline's stages only the pixel stage is listed.
  EXPECT_EQ(ListedStages(bench.Graphics(MeshStages())), L"P");
  EXPECT_EQ(ListedStages(bench.Compute()), L"C");
  EXPECT_EQ(sim::Assembler::LastPlatform(), 0xC0001u);

  // Each pair holds the widths that the pixel program was compiled for and the index of the kernel
  // whose code the comment must show.
  for (const auto& [widths, kernel] : {std::pair(1u, 0), {3u, 2}, {4u, 0}, {6u, 1}, {7u, 1}}) {
    const auto pipeline = bench.Graphics({.Pixel = Program(2, {.PixelWidths = widths})});
    const std::byte* code = GraphicsOf(pipeline).Context.Records().Pixel.Kernels[kernel].Data;
    wchar_t dword[9];
    // The kernel's data opens with a ProgramRecord, so the first dword of code lies right behind
    // it. Eight hexadecimal digits and the terminator fill the nine characters.
    std::swprintf(dword, 9, L"%08x", LoadUnaligned<uint32_t>(code + sizeof(ProgramRecord)));
    EXPECT_NE(pipeline.Comment().find(dword), std::wstring::npos) << widths;
  }

  // The footer's UTF-8 must arrive as UTF-16 units: a two-byte sequence as one unit, a four-byte
  // one as a surrogate pair, and the sequence cut off at the end as the replacement character.
  sim::Assembler::SetFooter("\xC3\xA9\xF0\x9F\x98\x80\xE2");
  EXPECT_NE(bench.Compute().Comment().find(L"\n\xE9\xD83D\xDE00\xFFFD]]>"), std::wstring::npos);
  // The footer is static, so it is replaced here lest later tests find these bytes in their
  // comments.
  sim::Assembler::SetFooter("");
}

TEST(ShaderComment, NeverWritesMoreThanTheBufferHolds) {
  PipelineBench bench;
  const auto pipeline = bench.Compute();
  // The size is in bytes, at four for each character, and includes the terminator.
  const uint64_t needed = (pipeline.Comment().size() + 1) * 4;
  std::vector<wchar_t> buffer(needed / 4, L'?');
  uint64_t size = needed - 1;
  const auto retrieve = [&] {
    return bench.Device.Call(DeviceDdi::RetrieveShaderComment, pipeline, buffer.data(), &size);
  };
  EXPECT_EQ(retrieve(), DXGI_ERROR_MORE_DATA);
  // The failed call puts the needed size into the same variable, which is what lets the second
  // call succeed unchanged.
  EXPECT_EQ(size, needed);
  // A buffer that is one byte short stays untouched; there is no partial text.
  EXPECT_THAT(buffer, testing::Each(L'?'));
  EXPECT_EQ(retrieve(), S_OK);
  EXPECT_EQ(buffer.back(), 0);
  EXPECT_EQ(bench.Device.Call(DeviceDdi::RetrieveShaderComment, {}, nullptr, &size), E_INVALIDARG);
}

TEST(ShaderComment, NeedsAnAssemblerWithEveryEntry) {
  for (const char* library : {"libabsent.so", "libvsc.so"}) {
    PipelineBench bench({.Config = {.Libraries = {.Assembler = library}}});
    // The missing assembler is noticed before the missing arguments: with an assembler, an empty
    // handle gives E_INVALIDARG instead.
    EXPECT_EQ(bench.Device.Call(DeviceDdi::RetrieveShaderComment, {}, nullptr, nullptr), E_FAIL);
    EXPECT_FALSE(bench.Device.Adapter.Driver().Assembler.Library);
  }
  EXPECT_EQ(AssemblerPlatformCode({.ProductFamily = 20, .CoreFamily = 12}), 0x90005u);
  // Both families count: the same core family with another product family has no code, which is
  // reported as 0.
  EXPECT_EQ(AssemblerPlatformCode({.ProductFamily = 21, .CoreFamily = 12}), 0u);
}

}  // namespace
}  // namespace TORVA::test
