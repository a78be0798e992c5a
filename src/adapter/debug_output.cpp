/*
 * Opens, reads and closes dump files, and holds the process-wide dump location and log. The open
 * functions build their paths from GetDumpLocation() at the time of the call, so a change there
 * affects only later opens. Callers own the streams and check them for failure.
 */
#include "adapter/debug_output.h"

#include <iterator>

namespace TORVA {
namespace {

constexpr char PathSeparator = '\\';

DumpLocation processDumpLocation;
DebugLogFile processLogFile;

}  // namespace

std::string DefaultDumpDirectory() { return "C:\\Korvel\\dvgx\\d3d12"; }

DumpLocation& GetDumpLocation() { return processDumpLocation; }

DebugLogFile& GetDebugLogFile() { return processLogFile; }

void OpenDumpOutput(std::ofstream& stream, const char* part1, const char* part2,
                    const char* part3) {
  OpenDumpOutputText(stream, part1, part2, part3);
}

void OpenDumpOutputText(std::ofstream& stream, const std::string& part1, const std::string& part2,
                        const std::string& part3) {
  const DumpLocation& location = GetDumpLocation();
  // The parts are joined without separators: prefix "a" with "b", "c" and "d" gives "abcd".
  stream.open(
      location.OutputDirectory + PathSeparator + location.OutputPrefix + part1 + part2 + part3,
      std::ios::app);
}

void CloseDumpFile(std::ofstream& stream) {
  if (stream.is_open()) stream.close();
}

std::ifstream OpenInputFile() { return {}; }

void OpenInputFileAt(std::ifstream& stream, std::string_view name) {
  // Opening a stream that is already open would fail, so the old file is closed first.
  if (stream.is_open()) stream.close();
  stream.open((GetDumpLocation().InputDirectory + PathSeparator).append(name), std::ios::binary);
}

void OpenInputFileNamed(std::ifstream& stream, const char* name) { OpenInputFileAt(stream, name); }

std::ifstream OpenDumpInput(std::string_view name) {
  std::ifstream stream = OpenInputFile();
  OpenInputFileAt(stream, name);
  return stream;
}

void CloseInputFile(std::ifstream& stream) { stream.close(); }

void DestroyInputFile(std::ifstream stream) noexcept {
  if (stream.is_open()) stream.close();
}

bool ReadWholeFile(std::ifstream& stream, std::vector<uint8_t>& bytes) {
  if (!stream.is_open()) return false;
  stream.unsetf(std::ios::skipws);
  const std::streamoff size = stream.seekg(0, std::ios::end).tellg();
  // On failure tellg() gives -1, which would turn into a huge size_t.
  if (size > 0) bytes.reserve(bytes.size() + static_cast<size_t>(size));
  // Measuring left the position at the end.
  stream.seekg(0);
  bytes.insert(bytes.end(), std::istreambuf_iterator<char>(stream), {});
  return true;
}

// Path is built from Name, so Name must stay declared first. Empty parts give the name "_".
DumpName::DumpName(const DumpNameParts& parts)
    : Name(parts.Prefix + parts.Middle + "_" + parts.Suffix),
      Path(DefaultDumpDirectory() + PathSeparator + Name) {}

void DebugLogFile::SetKind(Kind kind) {
  // The same kind again leaves NamePart alone, even if it was edited directly.
  if (kind == m_kind) return;
  m_kind = kind;
  NamePart = kind == Kind::Execute ? "-Execute" : kind == Kind::Present ? "-Present" : "";
}

}  // namespace TORVA
