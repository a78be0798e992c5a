/*
 * Tests the way from kernel source to a compiled kernel: options are searched, a cache key is
 * formed, the source is built or taken from the shader cache, and patch tokens and arguments are
 * worked into the result. KernelBench joins a simulated device with a cache, while the simulated
 * front end and compiler remember their last call so that tests can see what they were handed. A
 * KernelBuild carries the state of one build, and the token and layout tests fill it by hand to
 * reach a single step. The last tests cover vector compute kernels, which go through BuildVcKernel
 * instead.
 */
#include "pipeline/kernel/kernel_build.h"

#include <gmock/gmock.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "base/stage_hash.h"
#include "pipeline/compile/dxbc_container.h"
#include "pipeline/kernel/kernel_options.h"
#include "platform/program.h"
#include "sim/compiler/compiler.h"
#include "sim/front_end/front_end.h"
#include "sim/runtime/shader_cache.h"
#include "tests/support/device.h"

namespace TORVA::test {
namespace {

// The bytes end with the text and include no terminating NUL, so tests that want one must add it.
Bytes TextBytes(std::string_view text) { return BytesAt(text.data(), text.size()); }

// The text doesn't define N, so it must come from the options. That makes the options matter to
// the result.
constexpr std::string_view Saxpy = R"(
__kernel void saxpy(__global float* y, __global const float* x, float a) {
  const size_t i = get_global_id(0);
  y[i] += a * x[i] * N;
})";

TEST(KernelOptions, FindsNumbersAndTheSwitchesOfEachFamily) {
  EXPECT_EQ(FindIntegerOption("-DFORCE_CS_SIMD=", "-DA=1 -DFORCE_CS_SIMD=32 -DB=2"), 32);
  // An absent option reads as 0, the same as one that is given as 0.
  EXPECT_EQ(FindIntegerOption("-DFORCE_CS_SIMD=", "-DA=1"), 0);
  EXPECT_EQ(FindIntegerOption("-DN=", "-DN=-7"), -7);
  // Text that is no number and a number beyond 32 bits are told apart by the exception type.
  EXPECT_THROW(FindIntegerOption("-DFORCE_CS_SIMD=", "-DFORCE_CS_SIMD=abc"), std::invalid_argument);
  EXPECT_THROW(FindIntegerOption("-DN=", "-DN=99999999999"), std::out_of_range);
  // A tab ends the value just as a space does.
  EXPECT_EQ(FindStringOption("-DNAME=", "-DNAME=gemm\t-DX=1"), "gemm");
  EXPECT_EQ(FindStringOption("-DNAME=", ""), "");

  const std::pair<int32_t, std::string> families[] = {{21, ""},
                                                      {1210, " -mcpu=FENNA "},
                                                      {1271, ""},
                                                      {1272, " -mcpu=PX9 "},
                                                      {19, " -mcpu=BRN "},
                                                      {36, " -mcpu=FENNA "},
                                                      {30, " -mcpu=CORVO "},
                                                      {1250, " -mcpu=PX9 "}};
  for (const auto& [family, target] : families) {
    AdapterInfo info;
    info.ProductFamily = family;
    std::string options = "-DX=1";
    AppendQkSwitches(info, options);
    // The switches go behind the options already there. They end in a space and the target begins
    // with one, so the expected text has two spaces in a row where a target exists.
    EXPECT_EQ(options, "-DX=1 -qkc -I . -I .\\include\\qk " + target) << family;
  }
}

TEST(KernelCacheKey, CountsLeftOutTailsOnlyWhenAsked) {
  const Bytes source = TextBytes("abcdef");
  // Only whole words of four bytes are hashed, so of "abcdef" the "ef" doesn't count.
  EXPECT_EQ(HashWords(source), HashWords(TextBytes("abcd")));
  const uint64_t hash = HashWords(source);
  // The hash is that of the original source in each call, so a difference in the text can reach
  // the key only through its tail.
  const auto key = [&](std::string_view options, bool tails, Bytes text) {
    return KernelCacheKey(hash, text, 1270, TextBytes(options), tails);
  };
  // "-DN=1" is one whole word and a tail of one byte. Without tails both options give the same
  // key, so a caller for whom the last bytes matter has to ask for them.
  EXPECT_EQ(key("-DN=1", false, source), key("-DN=2", false, source));
  EXPECT_NE(key("-DN=1", true, source), key("-DN=2", true, source));
  EXPECT_NE(key("-DN=", true, source), key("-DN=", true, TextBytes("abcdeg")));
  // Without tails the key is that of whole words alone.
  EXPECT_EQ(key("-DN=", true, TextBytes("abcdefgh")), key("-DN=", false, TextBytes("abcdefgh")));
}

struct KernelBench {
  // The cache is declared before the device and thus destroyed after it, so the device never
  // outlives the cache installed in it.
  explicit KernelBench(const DeviceSetup& setup = {}) : Device(setup) { Cache.Install(Device); }

  // The return type is qualified because the member named Device hides the type inside this
  // struct.
  TORVA::Device& Driver() { return Device.Driver(); }

  sim::ShaderCache Cache;
  TestDevice Device;
};

// Copies the code, so the result can still be compared after the KernelBuild that held it is gone.
std::string CodeOf(const CompiledKernel& kernel) {
  const Bytes code = kernel.Program.Record.Kernel.View();
  return {reinterpret_cast<const char*>(code.data()), code.size()};
}

TEST(KernelBuild, BuildsOpenClCOnTheCpuAndCachesItUnderItsOptions) {
  KernelBench bench;
  const std::string options = "-DN=2";
  std::string cold;
  {
    // The inner scope destroys this build before the count of held programs is read, which must
    // then be back at zero.
    KernelBuild build(bench.Driver());
    BuildProgramCached(bench.Driver(), build, TextBytes(Saxpy), options, true);
    const sim::FrontEnd::Call call = sim::FrontEnd::LastCall();
    EXPECT_EQ(call.CommandLine,
              "clang.exe -cc1 -x cl -fblocks -fno-unroll-loops -triple=spir64 -w -emit-llvm-bc "
              "-include opencl-c.h -include opencl_ext.h -cl-std=CL2.0");
    EXPECT_EQ(call.Options, options);
    EXPECT_EQ(call.Source, Saxpy);
    EXPECT_TRUE(call.DirectAccess);

    const CompiledKernel& kernel = build.Kernel();
    // One offset of eight bytes for each of saxpy's three arguments.
    EXPECT_EQ(kernel.Layout.OffsetsSize, 3 * 8u);
    cold = CodeOf(kernel);
    const auto record = LoadUnaligned<ProgramRecord>(cold.data());
    EXPECT_EQ(record.Operation, ProgramOperation::RunOpenClKernel);
    // The lengths of the kernel name, the source and the options. The name itself follows the
    // record in the code.
    EXPECT_THAT(std::vector(record.Parameters, record.Parameters + 3),
                testing::ElementsAre(5, Saxpy.size(), options.size()));
    EXPECT_EQ(cold.substr(sizeof record, 5), "saxpy");
    EXPECT_EQ(bench.Cache.Values.size(), 1u);
  }
  EXPECT_EQ(sim::FrontEnd::HeldPrograms(), 0u);

  // The counter is shared by all tests of the process, so only its change from here on means
  // anything.
  const uint64_t builds = sim::FrontEnd::BuildCount();
  KernelBuild again(bench.Driver());
  BuildProgramCached(bench.Driver(), again, TextBytes(Saxpy), options, true);
  EXPECT_EQ(sim::FrontEnd::BuildCount(), builds);
  EXPECT_TRUE(again.Cache.WasFound());
  EXPECT_EQ(CodeOf(again.Kernel()), cold);

  // Only the option's last byte differs, which the cache key must see.
  KernelBuild other(bench.Driver());
  BuildProgramCached(bench.Driver(), other, TextBytes(Saxpy), "-DN=3", true);
  EXPECT_EQ(sim::FrontEnd::BuildCount(), builds + 1);
  EXPECT_EQ(bench.Cache.Values.size(), 2u);
}

TEST(KernelBuild, AStoredKernelWithAnUnknownCommandIsBuiltAgainAndStoredOver) {
  KernelBench bench;
  const auto build = [&] {
    KernelBuild build(bench.Driver());
    BuildProgramCached(bench.Driver(), build, TextBytes(Saxpy), "-DN=2", true);
    return std::pair(build.Cache.WasFound(), CodeOf(build.Kernel()));
  };
  const std::string cold = build().second;
  ASSERT_EQ(bench.Cache.Values.size(), 1u);
  // A reference into the cache, so that the same entry can be damaged now and looked at again
  // after the next build.
  std::vector<std::byte>& value = bench.Cache.Values.begin()->second;
  // The stored value begins with a ComputeRecord. Overwriting the first word of its walker command
  // leaves the rest intact, so only a check of the command itself can reject the entry.
  StoreUnaligned(&value[offsetof(ComputeRecord, Walker)], uint32_t{0x7105000E});
  const std::vector<std::byte> damaged = value;

  const uint64_t builds = sim::FrontEnd::BuildCount();
  // The damaged entry must count as not found and lead to a real build with the original code. The
  // build after that finds the replaced entry.
  EXPECT_EQ(build(), std::pair(false, cold));
  EXPECT_EQ(sim::FrontEnd::BuildCount(), builds + 1);
  EXPECT_NE(value, damaged);
  EXPECT_EQ(build(), std::pair(true, cold));
}

TEST(KernelBuild, ASourceOrOptionsWithAnErrorFailAndQuickKernelsAreNotBuilt) {
  KernelBench bench;
  // Each call uses a fresh KernelBuild and turns an exception into its HRESULT, so one failure
  // leaves nothing behind for the next.
  const auto build = [&](std::string_view source, const std::string& options) {
    KernelBuild build(bench.Driver());
    return Guard(
        [&] { BuildProgramCached(bench.Driver(), build, TextBytes(source), options, false); });
  };
  EXPECT_EQ(build("__kernel void f( {", ""), E_FAIL);
  // A source that is empty, or that the runtime reads as empty, with options that it cannot
  // preprocess.
  for (const std::string_view source : {std::string_view(""), std::string_view("\0\0", 2)}) {
    EXPECT_EQ(build(source, "-D~X=1"), E_FAIL) << source.size();
  }
  // A NUL inside the text.
  EXPECT_EQ(build(std::string(Saxpy) + '\0' + "x", "-D N=2"), E_FAIL);
  // An include folder or a definition whose argument is missing, also where a tab joins options
  // that spaces alone would keep apart.
  for (const char* options : {" -I ", "-DN=2 -D", "-I\t", "-I . -I", "-DN=2\t-D -D"}) {
    EXPECT_EQ(build(Saxpy, options), E_FAIL) << options;
  }
  KernelBuild quick(bench.Driver());
  BuildProgramCached(bench.Driver(), quick, TextBytes("not OpenCL C"), " -qkc ", false, true);
  // The front end gets the text without its last byte. The build succeeds although the text is no
  // OpenCL C, and the resulting kernel does nothing.
  EXPECT_EQ(sim::FrontEnd::LastCall().Source, "not OpenCL ");
  const std::string code = CodeOf(quick.Kernel());
  EXPECT_EQ(LoadUnaligned<ProgramRecord>(code.data()).Operation, ProgramOperation::None);
  // Checked before the two successful builds below, so it covers the failed builds and the quick
  // one.
  EXPECT_TRUE(bench.Cache.Values.empty());
  // The same switches as in the failing cases, but each with its argument, even when a space
  // separates the two.
  EXPECT_EQ(build(Saxpy, "-I . -D N=2"), S_OK);
  // A source stored with its terminating NUL and the NULs after it.
  EXPECT_EQ(build(std::string(Saxpy) + std::string(3, '\0'), "-D N=2"), S_OK);
}

// A patch-token list, token by token.
class TokenList {
 public:
  // Appends the type, the size in bytes and the payload. The size counts the header of eight bytes
  // too, so three words give 8 + 12 = 20. Passing another size makes a damaged token.
  TokenList& Add(PatchTokenType type, std::vector<uint32_t> words,
                 std::optional<uint32_t> size = std::nullopt) {
    m_words.push_back(ToUnderlying(type));
    m_words.push_back(size.value_or(uint32_t(8 + 4 * words.size())));
    m_words.insert(m_words.end(), words.begin(), words.end());
    return *this;
  }
  // Points into the vector, so a further Add may invalidate it.
  Bytes View() const { return std::as_bytes(std::span(m_words)); }

 private:
  std::vector<uint32_t> m_words;
};

// Puts the list in place of the kernel's own tokens and applies it. The build keeps a pointer into
// the list, so the list has to live at least until the call returns.
void Walk(Device& device, KernelBuild& build, const TokenList& tokens,
          const WorkSizes& sizes = {}) {
  const Bytes list = tokens.View();
  build.Kernel().Program.PatchTokens = {list.data(), uint32_t(list.size())};
  ApplyPatchTokens(device, build, sizes);
}

using enum PatchTokenType;

TEST(PatchTokens, GiveTheArgumentsTheirValuesAndTheBuildItsKind) {
  KernelBench bench;
  KernelBuild build(bench.Driver());
  build.Flags = KernelBuildFlags::QuickSwitches;
  constexpr uint32_t Local = 2, Global = 3, Groups = 4;
  // Stored as a value on purpose: Add returns a reference to the temporary, which is gone after
  // this statement.
  const TokenList tokens = TokenList()
                               .Add(DataParameter, {Local, 0, 100})
                               .Add(DataParameter, {Global, 0, 104})
                               .Add(DataParameter, {Local, 0, 108})
                               .Add(DataParameter, {Groups, 0, 112})
                               .Add(DataParameter, {Groups, 0, 116})
                               .Add(ArgumentBase, {0, 0, 48})
                               .Add(ArgumentBase, {0, 0, 96})
                               .Add(ExecutionEnvironment, std::vector<uint32_t>(15, 0))
                               .Add(RetainedData, {7, 0xAABBCCDD})
                               .Add(GlobalSurfaceBinding, {0, 0, 24})
                               .Add(PrivateMemory, {0, 3, 40, 2, 1});
  Walk(bench.Driver(), build, tokens, {{8, 0, 1}, {64, 9, 1}});
  // Each further token of a kind takes the next dimension. The second local size is 0 and counts
  // as 1, so the group counts are 64 / 8 = 8 and 9 / 1 = 9.
  EXPECT_THAT(build.Patches,
              testing::ElementsAre(testing::FieldsAre(100, 8), testing::FieldsAre(104, 64),
                                   testing::FieldsAre(108, 1), testing::FieldsAre(112, 8),
                                   testing::FieldsAre(116, 9)));
  // The list has two argument bases, 48 and 96, and the first one holds.
  EXPECT_EQ(build.ArgumentBase, 48u);
  EXPECT_EQ(build.GlobalSurfaceBinding, 24u);
  ASSERT_EQ(build.Retained.size(), 1u);
  EXPECT_EQ(build.Retained[0].Id, 7u);
  EXPECT_EQ(build.Retained[0].Payload.size(), 4u);
  EXPECT_EQ(build.PrivateMemoryPerThread, 64u);
  EXPECT_GE(build.PrivateMemory.Capacity(),
            64 * bench.Driver().Info().Topology.ScratchThreadCapacity() * 11 + 512);
  EXPECT_EQ(build.Kind, KernelBuildKind::OpenCl);
  EXPECT_FALSE(HasAny(build.Flags, KernelBuildFlags::CompactArguments));

  // A quick kernel, and a build without the switches that saw an argument base.
  Walk(bench.Driver(), build, TokenList().Add(QuickKernel, {}));
  // The same build is walked again, and its kind is worked out anew each time from the flags and
  // the tokens.
  EXPECT_EQ(build.Kind, KernelBuildKind::Quick);
  build.Flags = KernelBuildFlags::None;
  Walk(bench.Driver(), build, TokenList().Add(ArgumentBase, {0, 0, 8}));
  EXPECT_EQ(build.Kind, KernelBuildKind::Binary);
  std::vector<uint32_t> compact(15, 0);
  // The last of the 15 words asks for compact arguments. In the first list it was zero, so the
  // flag stayed clear there.
  compact[14] = 1;
  Walk(bench.Driver(), build,
       TokenList()
           .Add(ExecutionEnvironment, compact)
           .Add(DataParameter, {43, 0, 0})
           .Add(ArgumentBase, {0, 0, 8}));
  EXPECT_EQ(build.Kind, KernelBuildKind::OpenCl);
  EXPECT_TRUE(HasAny(build.Flags, KernelBuildFlags::CompactArguments));
}

TEST(PatchTokens, ADamagedListFailsTheBuild) {
  KernelBench bench;
  // In turn: sizes below the header of eight bytes, of which 0 would never advance the walk, a
  // size that runs past the end of the list, and three payloads too short for their type.
  const TokenList lists[] = {
      TokenList().Add(QuickKernel, {}, 0),
      TokenList().Add(QuickKernel, {}, 4),
      TokenList().Add(QuickKernel, {}).Add(ArgumentBase, {0, 0, 8}, 64),
      TokenList().Add(DataParameter, {2}),
      TokenList().Add(ExecutionEnvironment, {1, 2, 3}),
      TokenList().Add(PrivateMemory, {0, 0, 0}),
  };
  for (const TokenList& tokens : lists) {
    KernelBuild build(bench.Driver());
    EXPECT_EQ(Guard([&] { Walk(bench.Driver(), build, tokens); }), E_FAIL) << &tokens - lists;
  }
  // A truncated header.
  KernelBuild build(bench.Driver());
  // Four bytes hold the type but not the size, so the walk has to check that a whole header is
  // left before it reads one.
  const uint32_t half = ToUnderlying(QuickKernel);
  build.Kernel().Program.PatchTokens = {reinterpret_cast<const std::byte*>(&half), 4};
  EXPECT_EQ(Guard([&] { ApplyPatchTokens(bench.Driver(), build, {}); }), E_FAIL);
}

TEST(KernelBuild, LaysOutArgumentsBehindTheBase) {
  KernelBench bench;
  KernelBuild build(bench.Driver());
  CompiledKernel& kernel = build.Kernel();
  kernel.Layout.OffsetsSize = 3 * 8;
  hw::InterfaceDescriptor descriptor;
  // Two registers of 32 bytes, so 64 of the 96 bytes of constant data are shared by all threads
  // and 32 are left over.
  descriptor.Set(descriptor.CrossThreadReadLength, 2);
  kernel.Program.Record.InterfaceDescriptor.Store(descriptor);
  kernel.Program.Record.ConstantDataSize = 96;
  build.ArgumentBase = 36;
  LayOutArguments(build);
  // Three arguments of eight bytes from 36 on end at 60, which makes a block of 64. The constant
  // data is the old size less the 64 shared bytes plus the new block.
  EXPECT_THAT(build.ArgumentOffsets, testing::ElementsAre(36, 44, 52));
  EXPECT_EQ(kernel.Layout.BlockSize, 64u);
  EXPECT_EQ(kernel.Program.Record.ConstantDataSize, 96 - 64 + 64u);

  build.Flags = KernelBuildFlags::CompactArguments;
  // The call before wrote its result into this field, so it is set again. With compact arguments
  // the base is ignored and the offsets start at 0.
  kernel.Program.Record.ConstantDataSize = 96;
  LayOutArguments(build);
  EXPECT_THAT(build.ArgumentOffsets, testing::ElementsAre(0, 8, 16));
  EXPECT_EQ(kernel.Layout.BlockSize, 64u);

  // Less than the 64 shared bytes, so taking them away would go below zero.
  kernel.Program.Record.ConstantDataSize = 32;
  EXPECT_EQ(Guard([&] { LayOutArguments(build); }), E_FAIL);
}

// A container whose only chunk holds `program`, or none.
std::vector<std::byte> Container(const Program* program, const char* code = "SHEX") {
  // Eight header words, of which only the signature and the chunk count at the end are filled in.
  std::vector<uint32_t> words = {FourCharacterCode("DXBC"), 0, 0, 0, 0, 0, 0, program ? 1u : 0u};
  if (program) {
    // The chunk starts after the 32 bytes of the header and this offset itself. It consists of its
    // code, the size of its data and the data.
    words.push_back(36);
    // The cast needs a code of exactly four characters and a terminating NUL.
    words.push_back(FourCharacterCode(*reinterpret_cast<const char(*)[5]>(code)));
    words.push_back(sizeof(Program));
    words.insert(words.end(), program->Words(), program->Words() + sizeof(Program) / 4);
  }
  const Bytes bytes = std::as_bytes(std::span(words));
  return {bytes.begin(), bytes.end()};
}

TEST(KernelBuild, HandsTheCompilerTheDispatchOptionsOfTheText) {
  KernelBench bench;
  const Program program(5);
  const std::vector<std::byte> container = Container(&program);
  ComputeRecord record{};
  ApplyKernelDispatchOptions(bench.Driver(), nullptr, record, container, "-DFORCE_CS_SIMD=16 ");
  // Copied, because the next creation replaces what LastCreation returns.
  const std::optional<ComputeOptions> options = sim::Compiler::LastCreation().Options;
  ASSERT_TRUE(options);
  // Once one option is present the others get their defaults, and dispatch along X is on unless
  // the text asks for Y.
  EXPECT_EQ(options->DispatchAlongX, 1);
  EXPECT_EQ(options->ForceTileYWalk, 0);
  EXPECT_EQ(options->ForcedSimdWidth, 16u);
  EXPECT_EQ(options->ForcedRegisterCount, 0u);
  EXPECT_TRUE(record.Info.Handle);

  ApplyKernelDispatchOptions(
      bench.Driver(), nullptr, record, container,
      "-DDISPATCH_ALONG_Y=1 -DFORCE_TILE_Y_WALK=2 -DFORCE_TOTAL_GRF_NUM=256");
  EXPECT_EQ(sim::Compiler::LastCreation().Options->DispatchAlongX, 0);
  // The value 2 in the text becomes 1, so the option is passed on as a switch and not as a number.
  EXPECT_EQ(sim::Compiler::LastCreation().Options->ForceTileYWalk, 1);
  EXPECT_EQ(sim::Compiler::LastCreation().Options->ForcedRegisterCount, 256u);
  ApplyKernelDispatchOptions(bench.Driver(), nullptr, record, container, "");
  // Without a known option the compiler gets no options at all, which differs from options full of
  // defaults.
  EXPECT_FALSE(sim::Compiler::LastCreation().Options);

  const std::vector<std::byte> empty = Container(nullptr), other = Container(&program, "ISGN");
  for (const auto& bytes : {empty, other}) {
    EXPECT_EQ(
        Guard([&] { ApplyKernelDispatchOptions(bench.Driver(), nullptr, record, bytes, ""); }),
        E_INVALIDARG);
  }
  // The chunk still claims the full size of the program, which now reaches four bytes past the
  // end.
  const std::vector<std::byte> cut(container.begin(), container.end() - 4);
  EXPECT_EQ(Guard([&] { ApplyKernelDispatchOptions(bench.Driver(), nullptr, record, cut, ""); }),
            E_INVALIDARG);
  // Clears the handle left by the earlier calls, since otherwise the last check could not tell
  // whether this call made one.
  record = {};
  ApplyKernelDispatchOptions(bench.Driver(), nullptr, record, container, "", true);
  EXPECT_FALSE(record.Info.Handle);
}

TEST(KernelBuild, BuildsVectorComputeKernelsForTheFamily) {
  for (const int32_t family : {1273, 1274}) {
    KernelBench bench({.Info = InfoWith([&](AdapterInfo& info) { info.ProductFamily = family; })});
    // Four arguments, a SIMD width of 16 and a work group of 20 by 1 by 1.
    ProgramRecord source{.Parameters = {4, 16, 20, 1, 1}};
    KernelBuild build(bench.Driver());
    RootLayout layout{};
    ComputeRecord record{};
    BuildVcKernel(bench.Driver(), build, layout, record, {BytesOf(source), 0, "-DX=1"});
    EXPECT_EQ(sim::Compiler::LastVectorComputeOptions(),
              family == 1274 ? " -vc-codegen  -ftranslate-legacy-memory-intrinsics -DX=1"
                             : " -vc-codegen -DX=1");
    // The first argument lies at 0 and the others follow from 24 in steps of eight. The last ends
    // at 48, which is rounded up to a block of 64.
    EXPECT_THAT(std::vector(layout.Offsets, layout.Offsets + 4),
                testing::ElementsAre(0, 24, 32, 40));
    EXPECT_EQ(layout.BlockSize, 64u);
    EXPECT_EQ(record.ConstantDataSize, 64u);
    const auto walker = record.Walker.As<hw::GpgpuWalker>();
    // Twenty items at sixteen lanes need two threads, and the second has four items left, hence
    // the mask 0xF.
    EXPECT_EQ(walker.Get(walker.ThreadsPerGroupMinus1), 1u);
    EXPECT_EQ(walker.Get(walker.RightExecutionMask), 0xFu);
    EXPECT_EQ(record.Kernel.Count, sizeof(ProgramRecord));
  }
  KernelBench bench;
  // Reported width, work-group size: SIMD code, threads, lanes of the last thread. A width below
  // eight runs in SIMD8 with the lanes beyond it off; 0 leaves the kernel at SIMD16.
  struct WidthCase {
    uint32_t Width, Items;
    hw::SimdSize Simd;
    uint32_t Threads, LastLanes;
  };
  // Six items at width 4 need two threads, the second with two items, so its mask is 0x3. Forty
  // items at width 32 leave eight for the second thread and give 0xFF.
  const WidthCase widths[] = {{1, 3, hw::SimdSize::Simd8, 3, 0x1},
                              {4, 6, hw::SimdSize::Simd8, 2, 0x3},
                              {8, 8, hw::SimdSize::Simd8, 1, 0xFF},
                              {0, 20, hw::SimdSize::Simd16, 2, 0xF},
                              {32, 40, hw::SimdSize::Simd32, 2, 0xFF}};
  for (const WidthCase& c : widths) {
    // The second dimension is 0 here and counts as one, as the thread counts below show.
    ProgramRecord source{.Parameters = {1, c.Width, c.Items, 0, 1}};
    KernelBuild build(bench.Driver());
    RootLayout layout{};
    ComputeRecord record{};
    BuildVcKernel(bench.Driver(), build, layout, record, {BytesOf(source), 0, ""});
    const auto walker = record.Walker.As<hw::GpgpuWalker>();
    EXPECT_EQ(walker.Get(walker.Simd), c.Simd) << c.Width;
    EXPECT_EQ(walker.Get(walker.ThreadsPerGroupMinus1) + 1, c.Threads) << c.Width;
    EXPECT_EQ(walker.Get(walker.RightExecutionMask), c.LastLanes) << c.Width;
  }

  KernelBuild build(bench.Driver());
  RootLayout layout{};
  ComputeRecord record{};
  // A source that is no program record fails here with E_OUTOFMEMORY, unlike a refused argument
  // count, which gives E_FAIL.
  EXPECT_EQ(Guard([&] {
              BuildVcKernel(bench.Driver(), build, layout, record, {TextBytes("no kernel"), 0, ""});
            }),
            E_OUTOFMEMORY);
}

// A source that declares more arguments than a kernel can be passed is refused by the compiler, and
// the build fails as for any other kernel that the compiler refuses.
TEST(KernelBuild, AVectorComputeSourceOfTooManyArgumentsFails) {
  constexpr uint32_t Largest = sim::Compiler::LargestVectorComputeArgumentCount;
  KernelBench bench;
  const auto build = [&](uint32_t arguments) {
    const ProgramRecord source{.Parameters = {arguments, 16, 16, 1, 1}};
    KernelBuild kernel(bench.Driver());
    RootLayout layout{};
    ComputeRecord record{};
    return Guard([&] {
      BuildVcKernel(bench.Driver(), kernel, layout, record, {BytesOf(source), 0, ""});
      // Stands inside the guarded call, so it is reached only when the build has succeeded.
      EXPECT_EQ(layout.ParameterCount, arguments);
    });
  };
  EXPECT_EQ(build(Largest), S_OK);
  // The first count beyond the limit, and the largest 32-bit value, for which a size computed in
  // 32 bits would wrap around to a small one.
  for (const uint32_t arguments : {Largest + 1, ~0u}) EXPECT_EQ(build(arguments), E_FAIL);
}

}  // namespace
}  // namespace TORVA::test
