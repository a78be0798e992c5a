/*
 * Builds command signatures on a simulated device and checks the programs the driver prepares for
 * them. A program carries a command template and lists of patches that say which argument goes
 * where, and InputsOf reads these back from its static constants. Dispatch signatures get programs
 * 0 and 1, draws get 0 and, unless they are simple, 2. The later tests count calls to
 * CompileInternalProgram to see when a stored program is reused, when it is compiled again and
 * when the cache is left out.
 */
#include "draw/indirect/command_signature.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/patch_parameters.h"
#include "sim/common/calls.h"
#include "sim/runtime/command_signature.h"
#include "sim/runtime/root_signature.h"
#include "sim/runtime/shader_cache.h"
#include "tests/support/device.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using Arg = IndirectArgumentType;
using sim::IndirectArgument;
using sim::RootConstantsArgument;

// What the compiler was given for a program, read back from where it keeps it.
struct GivenInputs {
  Words Template;
  // Each pair is a byte offset in the template, then the byte offset in the argument record that
  // its word comes from. RootPatches works the same way, but its first offset is into the block of
  // root arguments.
  std::vector<std::pair<uint32_t, uint32_t>> CommandPatches;
  std::vector<std::pair<uint32_t, uint32_t>> RootPatches;
  Words Constants;
};

// The data is a PatchInputs header and then four arrays with no gaps, so words has to pass over
// each array before the next can be read. TemplateSize is in bytes, hence the division, while the
// other sizes count pairs or words.
GivenInputs InputsOf(const CommandSignature::PatchProgram& program) {
  const Bytes data = program.StaticConstants();
  const auto header = LoadUnaligned<PatchInputs>(data.data());
  const auto* words = reinterpret_cast<const uint32_t*>(data.data() + sizeof(header));
  GivenInputs given;
  given.Template.assign(words, words + header.TemplateSize / 4);
  words += header.TemplateSize / 4;
  for (uint32_t i = 0; i < header.CommandPatchCount; ++i, words += 2)
    given.CommandPatches.emplace_back(words[0], words[1]);
  for (uint32_t i = 0; i < header.RootPatchCount; ++i, words += 2)
    given.RootPatches.emplace_back(words[0], words[1]);
  given.Constants.assign(words, words + header.ConstantWords);
  return given;
}

using Patches = std::vector<std::pair<uint32_t, uint32_t>>;

struct SignatureFixture {
  TestDevice Device;
  const sim::RootSignature Root{
      Device,
      {sim::RootConstantsAt(0, 4), sim::RootViewAt(1, RootParameterType::ConstantBufferView),
       sim::RootViewAt(2, RootParameterType::ShaderResourceView)}};
};

TEST(CommandSignatures, DispatchProgramsTakeTheGroupCountsAlongTheirAxes) {
  SignatureFixture fixture;
  // The record is three root constants at bytes 0 to 11, written from constant 1 on, then the
  // three group counts at 12, 16 and 20, which makes the stride of 24.
  const sim::CommandSignature signature(
      fixture.Device, {RootConstantsArgument(0, 3, 1), IndirectArgument(Arg::Dispatch)}, 24,
      fixture.Root);
  const CommandSignature& driver = signature.Driver();
  EXPECT_FALSE(driver.Simple);
  EXPECT_TRUE(driver.Dispatch && driver.RootArguments && !driver.RootViews);
  EXPECT_FALSE(driver.Program(2).Present);

  const GivenInputs first = InputsOf(driver.Program(0)), second = InputsOf(driver.Program(1));
  EXPECT_EQ(first.Template, (Words{0x7105010D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(second.Template, first.Template);
  // The X count goes to byte 28 of the walker, the Y count to 40 and the Z count to 48. The second
  // program serves dispatches along Y and swaps the first two.
  EXPECT_EQ(first.CommandPatches, (Patches{{28, 12}, {40, 16}, {48, 20}}));
  EXPECT_EQ(second.CommandPatches, (Patches{{40, 12}, {28, 16}, {48, 20}}));
  EXPECT_EQ(first.RootPatches, (Patches{{4, 0}, {8, 4}, {12, 8}}));
  // The first 60 is the template's fifteen words in bytes, and the 24 is the stride.
  EXPECT_EQ(first.Constants,
            (Words{60, 60, 3, 24, 3, 1, 12, 8, 16, 52, 56, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The two descriptors follow each other in the signature's buffer.
  EXPECT_EQ(driver.Program(1).DescriptorLoad.Get(hw::InterfaceDescriptorLoad::TableOffset) -
                driver.Program(0).DescriptorLoad.Get(hw::InterfaceDescriptorLoad::TableOffset),
            64u);
  // The templates are equal, so the key has to take in more than the template; with one key the
  // cache could hand out the program of the wrong axis.
  EXPECT_NE(driver.Program(0).Compiled->Key, driver.Program(1).Compiled->Key);
}

TEST(CommandSignatures, DrawProgramsWriteTheirStagesConstantsAndBufferCommands) {
  SignatureFixture fixture;
  // Packed one after another, the arguments start at byte 0 for the constant, 4 for the index
  // buffer, 20 and 36 for the vertex buffers, 52 and 60 for the constant buffers and 68 for the
  // draw. They end at 88, well within the stride of 128.
  const sim::CommandSignature signature(
      fixture.Device,
      {RootConstantsArgument(0, 1), IndirectArgument(Arg::IndexBufferView),
       IndirectArgument(Arg::VertexBufferView, 3), IndirectArgument(Arg::VertexBufferView, 0),
       IndirectArgument(Arg::ConstantBufferView, 1), IndirectArgument(Arg::ConstantBufferView, 1),
       IndirectArgument(Arg::DrawIndexed)},
      128, fixture.Root);
  const CommandSignature& driver = signature.Driver();
  ASSERT_TRUE(driver.Program(0).Present && driver.Program(2).Present);
  EXPECT_FALSE(driver.Program(1).Present);
  EXPECT_EQ(driver.VertexBufferCount, 2u);

  const GivenInputs all = InputsOf(driver.Program(0)), two = InputsOf(driver.Program(2));
  // Five constant commands, the vertex buffers, the index buffer, the draw.
  ASSERT_EQ(all.Template.size(), (5 * 44 + 36 + 20 + 40) / 4);
  // Program 2 has constant commands for the vertex and pixel stages alone, so it is three commands
  // of 44 bytes shorter.
  EXPECT_EQ(two.Template.size(), (2 * 44 + 36 + 20 + 40) / 4);
  EXPECT_EQ(all.Template[0] & 0xFFFF00FF, 0x78150009u);
  EXPECT_EQ(two.Template[11] & 0xFFFF00FF, 0x78170009u);
  const size_t buffers = 5 * 11;
  // The low byte of a header is the command's length less two: a header and two buffers of four
  // words are nine words, so 7.
  EXPECT_EQ(all.Template[buffers], 0x78080007u);
  EXPECT_EQ(all.Template[buffers + 1] & 0xFE00FFFF, (3u << 26) | 0x2004000);
  EXPECT_EQ(all.Template[buffers + 5] & 0xFE00FFFF, 0x2004000u);
  EXPECT_EQ(all.Template[buffers + 9], 0x780A0003u);
  EXPECT_EQ(all.Template[buffers + 10] & ~0x7Fu, 0x800u);
  EXPECT_EQ(all.Template[buffers + 14], 0x7B000108u);
  EXPECT_EQ(all.Template[buffers + 15], 0x100u);

  // Byte offsets in the larger template: five constant commands of 44 bytes end at 220, then the
  // vertex buffers take 36 and the index buffer 20.
  const uint32_t vb = 220, ib = 256, draw = 276;
  // A vertex buffer view has its stride last, but the command has it before the address, so byte
  // 32 goes back to vb + 4. The draw likewise takes its start index before its instance count. The
  // index buffer's format, at byte 16, is in no pair; constants 33 and 34 below hold where it
  // comes from and where it goes.
  EXPECT_EQ(all.CommandPatches, (Patches{{ib + 8, 4},
                                         {ib + 12, 8},
                                         {ib + 16, 12},  // index buffer
                                         {vb + 8, 20},
                                         {vb + 12, 24},
                                         {vb + 16, 28},
                                         {vb + 4, 32},  // slot 3
                                         {vb + 24, 36},
                                         {vb + 28, 40},
                                         {vb + 32, 44},
                                         {vb + 20, 48},  // slot 0
                                         {draw + 8, 68},
                                         {draw + 16, 72},
                                         {draw + 12, 76},
                                         {draw + 24, 80},
                                         {draw + 20, 84}}));
  // The constant at 0, then the two views of parameter 1 at 16.
  EXPECT_EQ(all.RootPatches, (Patches{{0, 0}, {16, 52}, {20, 56}, {16, 60}, {20, 64}}));
  // Both constant buffer views write to 16, as pairs 1 and 3, and the answer is the later one.
  // Nothing writes to 24, where parameter 2 lies.
  EXPECT_EQ(driver.Program(0).PatchIndexOf(16), 3);
  EXPECT_EQ(driver.Program(0).PatchIndexOf(24), CommandSignature::NoPatchIndex);

  const Words& record = all.Constants;
  EXPECT_EQ(record[0], 316u);
  EXPECT_EQ(record[2], 16u);
  EXPECT_EQ(record[3], 32u);  // the root signature's block
  EXPECT_EQ(record[4], 128u);
  EXPECT_EQ(record[5], 1u);
  EXPECT_EQ(record[6], 20u);    // the vertex stage's buffer 1
  // The pixel stage's command is the fifth, so its buffer lies at 4 * 44 + 20.
  EXPECT_EQ(record[10], 196u);  // the pixel stage's
  EXPECT_EQ(record[21], 4u);
  EXPECT_EQ(record[32], 1u);
  EXPECT_EQ(record[33], 16u);  // the index buffer view's Format, behind one constant
  EXPECT_EQ(record[34], ib + 4);
  EXPECT_EQ(record[35], 5u);
  EXPECT_EQ(record[37], 1u);
  EXPECT_EQ(two.Constants[37], 0u);
  EXPECT_EQ(record[40], 1u);
}

TEST(CommandSignatures, ASimpleDrawHasOneProgramAndAMeshOneNone) {
  SignatureFixture fixture;
  const sim::CommandSignature draw(fixture.Device, {IndirectArgument(Arg::Draw)}, 16);
  EXPECT_TRUE(draw.Driver().Simple && draw.Driver().FirstArgumentIsDraw);
  EXPECT_TRUE(draw.Driver().Program(0).Present);
  EXPECT_FALSE(draw.Driver().Program(2).Present);
  const GivenInputs inputs = InputsOf(draw.Driver().Program(0));
  EXPECT_EQ(inputs.Template.size(), 10u);
  // A draw without indices has no base vertex, so nothing is patched into byte 24, unlike in the
  // indexed draw above.
  EXPECT_EQ(inputs.CommandPatches, (Patches{{8, 0}, {16, 4}, {12, 8}, {20, 12}}));
  EXPECT_EQ(inputs.Constants[40], 0u);

  for (const auto type : {Arg::DispatchMesh, Arg::DispatchRays}) {
    const sim::CommandSignature mesh(fixture.Device, {IndirectArgument(type)}, 12);
    EXPECT_FALSE(mesh.Driver().Simple);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_FALSE(mesh.Driver().Program(k).Present);
  }
  const sim::CommandSignature empty(fixture.Device, {}, 0);
  EXPECT_TRUE(empty.Driver().Simple);
}

TEST(CommandSignatures, RootArgumentsNeedARootSignature) {
  SignatureFixture fixture;
  for (const auto& arguments :
       {std::vector{RootConstantsArgument(0, 1), IndirectArgument(Arg::Draw)},
        std::vector{IndirectArgument(Arg::ShaderResourceView, 2),
                    IndirectArgument(Arg::Dispatch)}}) {
    EXPECT_EQ(Guard([&] { sim::CommandSignature(fixture.Device, arguments, 16); }), E_INVALIDARG);
  }
}

TEST(CommandSignatures, AnAdapterWithoutURBGranularityFailsTheCreation) {
  TestDevice device({.Info = InfoWith([](AdapterInfo& info) { info.Urb.WayGranularity = 0; })});
  EXPECT_EQ(Guard([&] { sim::CommandSignature(device, {IndirectArgument(Arg::Dispatch)}, 12); }),
            E_FAIL);
}

TEST(CommandSignatures, AnEqualSignatureCompilesNothing) {
  sim::ShaderCache cache;
  SignatureFixture fixture;
  cache.Install(fixture.Device);
  const std::vector arguments{RootConstantsArgument(0, 2), IndirectArgument(Arg::Draw)};
  const sim::RootSignature other(fixture.Device, {sim::RootConstantsAt(0, 8)});

  sim::Calls::Reset();
  const sim::CommandSignature first(fixture.Device, arguments, 24, fixture.Root);
  // A draw with root constants needs programs 0 and 2, hence two compilations. The count is not
  // reset again, so a second 2 means that nothing was compiled, and the 4 further down that
  // another root signature took both anew.
  EXPECT_EQ(sim::Calls::Count("CompileInternalProgram"), 2u);
  const sim::CommandSignature second(fixture.Device, arguments, 24, fixture.Root);
  EXPECT_EQ(sim::Calls::Count("CompileInternalProgram"), 2u);
  EXPECT_EQ(second.Driver().Program(0).Compiled->Key, first.Driver().Program(0).Compiled->Key);
  EXPECT_EQ(InputsOf(second.Driver().Program(2)).Template,
            InputsOf(first.Driver().Program(2)).Template);
  const sim::CommandSignature third(fixture.Device, arguments, 24, other);
  EXPECT_EQ(sim::Calls::Count("CompileInternalProgram"), 4u);
  EXPECT_NE(third.Driver().Program(0).Compiled->Key, first.Driver().Program(0).Compiled->Key);
}

// A stored program reaches the GPU as it is: one that reads but is not what the compiler and the
// driver write is a miss, compiled again and stored over, and the next signature reads it.
TEST(CommandSignatures, ADamagedStoredProgramIsCompiledAndStoredOver) {
  constexpr size_t Record = sizeof(uint64_t);  // behind the length of the static constants
  // Offset counts from the start of a stored value: an eight byte length of the static constants,
  // then the ComputeRecord, then the arrays that go with it. Value replaces the four bytes there
  // unless Cut is set.
  const struct {
    const char* What;
    size_t Offset;
    uint32_t Value;
    size_t Cut = 0;  // bytes of static constants, taken from their length and the value's end
  } damages[] = {
      {"the walker's header", Record + offsetof(ComputeRecord, Walker), 0x7105000E},
      {"the VFE state's header", Record + offsetof(ComputeRecord, VfeState), 0x12345678},
      {"static constants cut short", 0, 0, 4},
      {"a kernel of no bytes", Record + offsetof(ComputeRecord, Kernel) + 8, 0},
  };
  sim::ShaderCache cache;
  SignatureFixture fixture;
  cache.Install(fixture.Device);
  const std::vector arguments{RootConstantsArgument(0, 2), IndirectArgument(Arg::Dispatch)};
  const auto create = [&](uint64_t expectedCompiles) {
    sim::Calls::Reset();
    const sim::CommandSignature signature(fixture.Device, arguments, 20, fixture.Root);
    EXPECT_EQ(sim::Calls::Count("CompileInternalProgram"), expectedCompiles);
    const CommandSignature::PatchProgram& program = signature.Driver().Program(0);
    return std::tuple(WordsOf(program.VfeState), WordsOf(program.Walker),
                      InputsOf(program).Template, program.Code().Kernel.View().size());
  };
  const auto cold = create(2);
  ASSERT_EQ(cache.Values.size(), 2u);
  const auto stored = cache.Values;
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.What);
    cache.Values = stored;
    for (auto& [key, value] : cache.Values) {
      if (damage.Cut == 0) {
        std::memcpy(&value[damage.Offset], &damage.Value, sizeof damage.Value);
        continue;
      }
      // Only the table of constants, and any candidates, follow the static constants.
      const auto countAt = [&](size_t offset) {
        return size_t{LoadUnaligned<uint32_t>(&value[Record + offset + sizeof(void*)])};
      };
      // The bytes behind the static constants have to be counted before anything is erased, so
      // that the cut takes the last four of the static constants and leaves the arrays behind them
      // whole.
      const size_t after =
          countAt(offsetof(ComputeRecord, Constants) + offsetof(DriverConstants, Table)) *
              sizeof(DriverConstantEntry) +
          (StoresCandidates(ShaderStage::Compute)
               ? countAt(offsetof(ComputeRecord, Info) + offsetof(KernelInfo, Candidates)) *
                     sizeof(SpecializationCandidate)
               : 0);
      // The stored length shrinks with the data, so the two still agree and the missing bytes do
      // not show as a wrong length.
      StoreUnaligned(value.data(), LoadUnaligned<uint64_t>(value.data()) - damage.Cut);
      value.erase(value.end() - static_cast<ptrdiff_t>(after + damage.Cut),
                  value.end() - static_cast<ptrdiff_t>(after));
    }
    const auto damaged = cache.Values;
    EXPECT_EQ(create(2), cold);
    for (const auto& [key, value] : damaged) EXPECT_NE(cache.Values.at(key), value);
    // Compiling nothing proves that what was stored over the damage can be read again.
    EXPECT_EQ(create(0), cold);
  }
}

TEST(CommandSignatures, WithoutTheCacheEveryProgramIsCompiled) {
  // Either an enabled tool or this interface version keeps the installed cache out of use, so two
  // signatures of two programs make four compilations.
  for (const bool tool : {true, false}) {
    sim::ShaderCache cache;
    DeviceSetup setup;
    if (tool) {
      setup.Config.Tool.Enabled = true;
    } else {
      setup.Version = DdiVersion::Of(Interface12_10);
    }
    TestDevice device(setup);
    cache.Install(device);
    sim::Calls::Reset();
    for (int i = 0; i < 2; ++i)
      sim::CommandSignature(device, {IndirectArgument(Arg::Dispatch)}, 12);
    EXPECT_EQ(sim::Calls::Count("CompileInternalProgram"), 4u);
    EXPECT_TRUE(cache.Values.empty());
  }
}

TEST(CommandSignatures, CreationSurvivesEveryFailure) {
  SweepFailures(
      {},
      [](TestDevice& device) {
        const sim::RootSignature root(device,
                                      {sim::RootConstantsAt(0, 4),
                                       sim::RootViewAt(1, RootParameterType::ConstantBufferView)});
        // Neither signature has a name, so each is destroyed at the end of its statement, before
        // root is. Together they take in draw and dispatch programs.
        sim::CommandSignature(
            device,
            {RootConstantsArgument(0, 2), IndirectArgument(Arg::ConstantBufferView, 1),
             IndirectArgument(Arg::VertexBufferView, 0), IndirectArgument(Arg::DrawIndexed)},
            64, root);
        sim::CommandSignature(
            device, {RootConstantsArgument(0, 1), IndirectArgument(Arg::Dispatch)}, 16, root);
      },
      {.Errors = {E_OUTOFMEMORY, E_FAIL}});
}

}  // namespace
}  // namespace TORVA::test
