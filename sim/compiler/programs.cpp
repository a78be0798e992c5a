#include "sim/compiler/programs.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "base/bits.h"
#include "base/hash.h"
#include "sim/common/ledger.h"
#include "sim/compiler/compiler.h"
#include "sim/compiler/entries.h"

namespace TORVA::sim {
namespace {

struct KnownProgram {
  AcceptedProgram Accepted;
  size_t Handles = 0;
};

std::mutex g_programMutex;
std::map<uint64_t, KnownProgram> g_programs;

AcceptedProgram Parse(ShaderStage stage, const uint32_t* words) {
  AcceptedProgram accepted{.Stage = stage, .Source = Program(), .HasCode = words != nullptr};
  if (!words) return accepted;

  const Bytes bytecode = BytesAt(words, ProgramSize(words));
  Require(words[0] == ProgramRecord::Signature && bytecode.size() >= sizeof(ProgramRecord));
  std::memcpy(static_cast<void*>(&accepted.Source), words,
              std::min(bytecode.size(), sizeof(Program)));
  Require(accepted.Source.Uses.CandidateCount <= std::size(accepted.Source.Uses.Candidates));
  accepted.Hash = CityHash64(bytecode);
  return accepted;
}

}  // namespace

CompilerHandle AcceptProgram(ShaderStage stage, const uint32_t* words) {
  const AcceptedProgram accepted = Parse(stage, words);
  const uint64_t handle = Hash128To64(accepted.Hash, ToUnderlying(stage)) | 1;

  const std::lock_guard lock(g_programMutex);
  ++g_programs.try_emplace(handle, KnownProgram{accepted}).first->second.Handles;
  return {handle};
}

void ReleaseProgram(ShaderStage stage, CompilerHandle handle) {
  const std::lock_guard lock(g_programMutex);
  const auto known = g_programs.find(+handle.Value);
  if (known == g_programs.end() || known->second.Accepted.Stage != stage ||
      known->second.Handles == 0) {
    return Ledger::Violation("compiler: destroyed a shader that it does not hold");
  }
  --known->second.Handles;
}

const AcceptedProgram& FindProgram(ShaderStage stage, CompilerHandle handle) {
  const std::lock_guard lock(g_programMutex);
  const auto known = g_programs.find(+handle.Value);
  CompilerExpects(known != g_programs.end() && known->second.Accepted.Stage == stage,
                  "unknown shader handle");
  return known->second.Accepted;
}

size_t Compiler::LiveShaders() {
  const std::lock_guard lock(g_programMutex);
  size_t live = 0;
  for (const auto& [handle, known] : g_programs) live += known.Handles;
  return live;
}

}  // namespace TORVA::sim
