// The profile records that pipeline states get for the constants that their compiler names, and
// the device's shader reports.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "descriptor/root_signature.h"
#include "device/device.h"
#include "pipeline/graphics/graphics_pipeline_state.h"
#include "pipeline/profile/shader_report.h"
#include "sim/runtime/pipeline.h"
#include "sim/runtime/root_signature.h"
#include "tests/support/device.h"

namespace TORVA::test {
namespace {

using enum ShaderStage;

// A candidate that names one value which the constant is expected to have. AnyValue keeps its
// default here.
SpecializationCandidate Expecting(CandidateKind kind, uint32_t root, uint32_t offset,
                                  uint32_t value, uint32_t weight, uint32_t table = 0) {
  return {.Kind = kind,
          .RootOffset = root,
          .ConstantOffset = offset,
          .TableOffset = table,
          .Value = value,
          .Weight = weight};
}

// A candidate for a constant that is worth profiling whatever its value is; the 0 passed as value
// merely fills the field.
SpecializationCandidate AnyValue(CandidateKind kind, uint32_t root, uint32_t offset,
                                 uint32_t weight) {
  SpecializationCandidate candidate = Expecting(kind, root, offset, 0, weight);
  candidate.AnyValue = 1;
  return candidate;
}

// std::copy does not check for room, so a list must not be longer than the Candidates array.
ProgramUses Naming(std::initializer_list<SpecializationCandidate> candidates) {
  ProgramUses uses{.CandidateCount = Low32(candidates.size())};
  std::copy(candidates.begin(), candidates.end(), uses.Candidates);
  return uses;
}

// A device that profiles the pixel stage up to `limit`, and a root signature with a table of
// constant buffers whose data is static, a root view and root constants.
struct Profiling {
  // Settings are read when a pipeline is created, so they have to be in place before the first
  // Build. Only the pixel stage's limit is changed; the other stages keep the device's defaults.
  explicit Profiling(uint32_t limit, bool rootConstants = true) {
    ProfilingSettings& settings = Device.Driver().Profiling;
    settings.StageLimits[ToUnderlying(Pixel)] = limit;
    settings.RootConstantCandidates = rootConstants;
    settings.TableCandidates = true;
  }

  // The driver decides where a parameter lies in the root data, so tests ask for the offset
  // instead of writing it down.
  uint32_t Offset(uint32_t parameter) const {
    return Low32(Root.Driver().ParameterOffsets()[parameter]);
  }

  // Creates a pipeline whose pixel program has these uses, and returns the profile record of its
  // pixel stage, or null where it got none. The pipeline owns the record and is kept in
  // m_pipelines, so the pointer stays valid as long as this object. Stages describes the latest
  // build only.
  ProfileRecord* Build(const ProgramUses& uses) {
    const auto& pipeline = m_pipelines.emplace_back(
        Device, Root, sim::GraphicsPipelineDesc{.Pixel = Program(9, uses)});
    PipelineState& state = pipeline.Driver();
    Stages = state.Variants.ProfiledStages;
    return state.Variants.Profile(Pixel).Record.get();
  }

  // The values index the parameter offsets, so their order must be that of the parameters given to
  // Root below.
  enum Parameter : uint32_t { StaticTable, View, Constants };
  static constexpr DescriptorRange StaticBuffers{DescriptorRangeType::ConstantBuffer, 2, 0, 0, 0x8};

  // The device comes before the root signature, and both before the pipelines, because members are
  // destroyed in reverse order and each of them uses those declared before it.
  TestDevice Device;
  const sim::RootSignature Root{
      Device,
      {sim::RootTable(StaticBuffers), sim::RootViewAt(0, RootParameterType::ConstantBufferView),
       sim::RootConstantsAt(1, 4)}};
  uint32_t Stages = 0;

 private:
  // A deque, because adding at its end leaves the earlier pipelines where they are.
  std::deque<sim::GraphicsPipeline> m_pipelines;
};

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// Turns the live values into pairs of value and weight, in the record's own order, so that a
// comparison checks the order as well.
Pairs LiveValuesOf(const ConstantStatistics& constant) {
  Pairs values;
  for (const ExpectedValue& value : constant.LiveValues())
    values.emplace_back(value.Value, value.Weight);
  return values;
}

TEST(ProfileRecord, GroupsCandidatesBySourceAndKeepsTheHeaviestOfEachValue) {
  Profiling profiling(0);
  const uint32_t view = profiling.Offset(Profiling::View);
  const uint32_t constants = profiling.Offset(Profiling::Constants);
  using enum CandidateKind;
  // The limit is 0, so no weight is too light. The candidates of the two sources are interleaved
  // on purpose, and value 1 at offset 8 is named twice, with weights 3 and 7.
  const ProfileRecord* record = profiling.Build(Naming({
      Expecting(RootBufferConstant, view, 8, 1, 3),
      Expecting(RootConstant, constants + 4, 0, 5, 2),
      Expecting(RootBufferConstant, view, 8, 2, 9),
      Expecting(RootBufferConstant, view, 8, 1, 7),
      AnyValue(RootBufferConstant, view, 12, 4),
      Expecting(RootConstant, constants, 0, 6, 1),
  }));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(profiling.Stages, StageBit(Pixel));
  ASSERT_EQ(record->Entries.size(), 2u);
  EXPECT_EQ(record->LiveEntryCount, 2u);
  EXPECT_TRUE(record->IsActive());

  const ProfileEntry& buffer = record->Entries[0];
  EXPECT_EQ(buffer.Source, (ConstantSource{RootBufferConstant, view, 0, 0}));
  ASSERT_EQ(buffer.Constants.size(), 2u);
  EXPECT_EQ(buffer.Constants[0].Offset, 8u);
  // The two weights of value 1 are not added up: the larger, 7, stays. Heavier values come first,
  // so value 2 with 9 leads although it was named later.
  EXPECT_EQ(LiveValuesOf(buffer.Constants[0]), (Pairs{{2, 9}, {1, 7}}));
  // The constant at offset 12 was named without a value, so its weight is kept apart from those of
  // the values.
  EXPECT_TRUE(buffer.Constants[1].AnyValue);
  EXPECT_EQ(buffer.Constants[1].AnyValueWeight, 4u);

  // All root constants are one source.
  const ProfileEntry& root = record->Entries[1];
  EXPECT_EQ(root.Identifier, 1u);
  EXPECT_EQ(root.Source, (ConstantSource{RootConstant, 0, 0, 0}));
  ASSERT_EQ(root.Constants.size(), 2u);
  // As the source has no root offset of its own, each constant carries the full offset. The
  // constants stay in the order in which they were named, not sorted by offset.
  EXPECT_EQ(root.Constants[0].Offset, constants + 4);
  EXPECT_EQ(root.Constants[1].Offset, constants);
}

TEST(ProfileRecord, TheStageLimitAndStaticDataDropLightValues) {
  Profiling profiling(5);
  const uint32_t view = profiling.Offset(Profiling::View);
  const uint32_t table = profiling.Offset(Profiling::StaticTable);
  using enum CandidateKind;
  // With a limit of 5, the view's weights 3 and 4 are both too light. The table's second value has
  // 6 and would pass the limit, but goes because the data is static and its weight is not
  // 0xFFFFFFFF.
  const ProfileRecord* record = profiling.Build(Naming({
      Expecting(RootBufferConstant, view, 0, 1, 3),
      Expecting(RootBufferConstant, view, 0, 2, 4),
      Expecting(TableConstant, table, 0, 1, 0xFFFFFFFF),
      Expecting(TableConstant, table, 0, 2, 6),
      AnyValue(TableConstant, table, 4, 0xFFFFFFFF),
  }));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->AppliedLimit, 5u);
  // The view's only constant keeps no value and is given up, so its entry moves behind.
  ASSERT_EQ(record->Entries.size(), 2u);
  // Live entries stand in front, so the first LiveEntryCount entries are the ones still in use.
  // The view was named first and would otherwise be entry 0.
  EXPECT_EQ(record->LiveEntryCount, 1u);
  EXPECT_EQ(record->Entries[1].Source.Kind, RootBufferConstant);
  EXPECT_EQ(record->Entries[1].LiveConstants, 0u);
  EXPECT_EQ(record->Entries[1].Constants[0].State, ConstantState::GivenUp);
  // The table's data is static: only values that the compiler is sure of stay.
  const ProfileEntry& tableEntry = record->Entries[0];
  EXPECT_EQ(LiveValuesOf(tableEntry.Constants[0]), (Pairs{{1, 0xFFFFFFFF}}));
  EXPECT_TRUE(tableEntry.Constants[1].AnyValue);
  // One live entry is enough to keep the record active.
  EXPECT_TRUE(record->IsActive());
}

// A record without entries is not the same as no record: the stage still counts as profiled.
TEST(ProfileRecord, RootConstantsAloneWithoutTheirProfilingGiveARecordWithoutEntries) {
  Profiling profiling(0, false);
  const ProfileRecord* record =
      profiling.Build(Naming({Expecting(CandidateKind::RootConstant, 0, 0, 1, 1)}));
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->Entries.empty());
  EXPECT_EQ(profiling.Stages, StageBit(Pixel));
  // No candidates at all, or a stage that is not profiled, give none.
  EXPECT_EQ(profiling.Build({}), nullptr);
  EXPECT_EQ(profiling.Stages, 0u);
  // The device is the same as before; the next pipeline goes by the changed limit, while the
  // earlier ones keep their records.
  profiling.Device.Driver().Profiling.StageLimits[ToUnderlying(Pixel)] = ProfilingSettings::Off;
  EXPECT_EQ(profiling.Build(Naming({Expecting(CandidateKind::RootConstant, 0, 0, 1, 1)})), nullptr);
}

// Reads a file as it is, in binary so that line ends are not translated. A file that cannot be
// opened gives an empty text.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

TEST(ShaderReport, WritesBothFilesWhenItGoes) {
  const std::string directory = testing::TempDir() + "reports";
  ShaderHash counted{};
  // Sixteen different bytes show the order in which a hash is printed: the last byte comes first.
  std::memcpy(&counted, "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 16);
  // Made-up addresses that merely tell two shaders apart; there is no object behind them, so a
  // report must not look into them.
  const Shader* const first = reinterpret_cast<const Shader*>(16);
  const Shader* const second = reinterpret_cast<const Shader*>(32);

  std::string global, shaders;
  {
    // The report writes its files when it is destroyed at the end of this block, so the paths have
    // to be copied out before.
    ShaderReport report(directory, "run");
    report.Record(first, counted, {}, 0);
    report.Record(first, counted, {}, 1);
    report.Record(second, counted, {}, 1);
    global = report.GlobalStatsPath();
    shaders = report.ShaderStatsPath();
    // The parts are joined with a backslash. Where that is an ordinary character, as on POSIX
    // systems, it belongs to the file's name and no directory is needed.
    EXPECT_EQ(shaders, directory + "\\run_ShaderReport.csv");
  }
  EXPECT_EQ(FileText(global),
            "StatisticName, TotalCounts\nBaseShaderCreateCount, 3,\nBaseShaderDeleteCount, 0,\n"
            "ShaderDerivativeCreateCount, 0,\n");
  // Three records of one hash come from two different shaders: CreateCount counts the shaders,
  // which gives 2, and ActiveCreateCount the records, which gives 3.
  EXPECT_EQ(FileText(shaders),
            "ShaderHash, CreateCount, ActiveCreateCount, ShaderDerivativeCount,\n"
            "0x0f0e0d0c0b0a09080706050403020100, 2, 3, 0,\n");

  // A report that recorded nothing writes nothing.
  std::filesystem::remove(shaders);
  { ShaderReport unused(directory, "run"); }
  // The first report's file was removed before, so a file found here could only come from the
  // unused one.
  EXPECT_FALSE(std::filesystem::exists(shaders));
}

TEST(ShaderReport, CountsThePipelinesOfAProfiledStage) {
  Profiling profiling(0);
  Device& device = profiling.Device.Driver();
  device.ShaderReports[ToUnderlying(Pixel)] =
      std::make_unique<ShaderReport>(testing::TempDir() + "pipelines", "device");
  const std::string path = device.ShaderReports[ToUnderlying(Pixel)]->ShaderStatsPath();
  // The candidate is needed for the pixel stage to be profiled at all; a program without one gets
  // no record.
  const ProgramUses uses = Naming({Expecting(CandidateKind::RootConstant, 0, 0, 1, 1)});
  profiling.Build(uses);
  profiling.Build(uses);
  // Destroying the report writes the file. The pipelines are still alive at this point.
  device.ShaderReports[ToUnderlying(Pixel)].reset();
  // The two pipelines have shaders of their own, with the hash of the same program.
  EXPECT_EQ(FileText(path),
            "ShaderHash, CreateCount, ActiveCreateCount, ShaderDerivativeCount,\n"
            "0x00000000000000000000000000000009, 2, 2, 0,\n");
}

}  // namespace
}  // namespace TORVA::test
