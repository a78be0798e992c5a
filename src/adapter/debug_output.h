// Files and traces for debugging the driver. The process-wide state here is built when the driver
// is loaded and has no lock: change it only while no DDI runs.

#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace TORVA {

std::string DefaultDumpDirectory();

struct DumpLocation {
  std::string OutputDirectory = DefaultDumpDirectory();
  std::string InputDirectory = DefaultDumpDirectory();
  std::string OutputPrefix;
};
DumpLocation& GetDumpLocation();

// These report failure through the state of the stream.

// Opens a file of the output directory for appending. Its name is the prefix and the parts.
void OpenDumpOutput(std::ofstream& stream, const char* part1, const char* part2, const char* part3);
void OpenDumpOutputText(std::ofstream& stream, const std::string& part1, const std::string& part2,
                        const std::string& part3);
void CloseDumpFile(std::ofstream& stream);

// A stream that is not open yet.
std::ifstream OpenInputFile();
// Reopens the stream on a file of the input directory.
void OpenInputFileAt(std::ifstream& stream, std::string_view name);
void OpenInputFileNamed(std::ifstream& stream, const char* name);
std::ifstream OpenDumpInput(std::string_view name);
void CloseInputFile(std::ifstream& stream);
void DestroyInputFile(std::ifstream stream) noexcept;

// Appends the whole file to `bytes`. False if the stream is not open.
bool ReadWholeFile(std::ifstream& stream, std::vector<uint8_t>& bytes);

struct DumpNameParts {
  std::string Prefix;
  std::string Middle;
  std::string Suffix;
};

struct DumpName {
  explicit DumpName(const DumpNameParts& parts = {});

  std::string Name;
  std::string Path;
};

// A log whose name follows the kind of work that is logged.
class DebugLogFile {
 public:
  enum class Kind : uint32_t { Execute, Present, Other };

  void SetKind(Kind kind);

  std::string NamePart = "-Execute";
  std::string Extension = ".log";
  std::fstream Stream;

 private:
  Kind m_kind = Kind::Execute;
};
DebugLogFile& GetDebugLogFile();

struct TraceGate {
  bool Enabled = false;
  uint32_t Categories = 0;
};
inline constinit TraceGate GlobalTraceGate;

// Whether tracing is on for every bit of `category`.
inline bool TraceEnabled(uint32_t category) {
  return GlobalTraceGate.Enabled && (GlobalTraceGate.Categories & category) == category;
}

// Places to put a breakpoint on: after a Present, and in ExecuteCommandLists.
inline void TraceNoOp() {}
inline void TraceExecuteNoOp() {}

}  // namespace TORVA
