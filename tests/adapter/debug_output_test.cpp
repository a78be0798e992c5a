#include "adapter/debug_output.h"

#include <gmock/gmock.h>
#include <stdlib.h>

#include <filesystem>

#include "base/memory.h"

namespace TORVA::test {
namespace {

TEST(DebugOutput, DumpsAreAppendedToAndReadBackWhole) {
  std::string folder = testing::TempDir() + "torva-" + std::string(6, 'X');
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const ScopeExit restore([&] {
    GetDumpLocation() = {};
    std::filesystem::remove_all(folder);
  });
  GetDumpLocation() = {folder + "/dumps", folder + "/dumps", "pre-"};

  std::ofstream output;
  for (const char* text : {" a\r\n", "\tb"}) {
    OpenDumpOutput(output, "x", "y", ".txt");
    output << text;
    CloseDumpFile(output);
  }
  CloseDumpFile(output);
  EXPECT_TRUE(output.good());
  EXPECT_TRUE(std::filesystem::exists(folder + "/dumps\\pre-xy.txt"));

  std::vector<uint8_t> bytes{'>'};
  std::ifstream input = OpenDumpInput("missing");
  EXPECT_TRUE(input.fail());
  EXPECT_FALSE(ReadWholeFile(input, bytes));
  OpenInputFileNamed(input, "pre-xy.txt");
  EXPECT_TRUE(ReadWholeFile(input, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "> a\r\n\tb");
}

TEST(DebugOutput, NamesFollowTheDirectoryAndTheKindOfWork) {
  EXPECT_EQ(DumpName().Path, R"(C:\Korvel\dvgx\d3d12\_)");

  DebugLogFile log;
  log.NamePart = "custom";
  log.SetKind(DebugLogFile::Kind::Execute);
  EXPECT_EQ(log.NamePart, "custom");
  log.SetKind(DebugLogFile::Kind::Present);
  EXPECT_EQ(log.NamePart, "-Present");
  log.SetKind(DebugLogFile::Kind{7});
  EXPECT_EQ(log.NamePart, "");
}

TEST(DebugOutput, TracingNeedsTheGateAndEveryBitOfTheCategory) {
  EXPECT_FALSE(TraceEnabled(0));
  GlobalTraceGate = {.Enabled = true, .Categories = 0b101};
  EXPECT_TRUE(TraceEnabled(0b100));
  EXPECT_FALSE(TraceEnabled(0b110));
  GlobalTraceGate = {};
}

}  // namespace
}  // namespace TORVA::test
