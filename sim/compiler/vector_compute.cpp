// The vector-compute pair. A source is a program record, whose parameters give the kernel's
// argument count, SIMD width and group size; anything else compiles to no binary.

#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "sim/common/calls.h"
#include "sim/common/ledger.h"
#include "sim/compiler/compiler.h"
#include "sim/compiler/entries.h"

namespace TORVA::sim {
namespace {

constexpr std::string_view VectorComputeEntry = "vector-compute kernel";
constexpr std::string_view RequiredOption = " -vc-codegen ";

std::mutex g_optionsMutex;
std::string g_lastOptions;

void CompileVectorCompute(CompilerContext* context, const void* source, uint64_t sourceSize,
                          const char* options, VectorComputeOutput* output) {
  const StandInCall call("CompileVectorCompute");
  call.ThrowIfFails();
  CheckContext(context);
  CompilerExpects(output && options && (source || sourceSize == 0), "a compile lacks an argument");
  CompilerExpects(std::string_view(options).starts_with(RequiredOption),
                  "not a vector-compute build");
  {
    const std::lock_guard lock(g_optionsMutex);
    g_lastOptions = options;
  }
  *output = {};
  const Bytes bytes = BytesAt(source, sourceSize);
  if (bytes.size() < sizeof(ProgramRecord)) return;
  const auto record = LoadUnaligned<ProgramRecord>(bytes.data());
  if (record.Magic != ProgramRecord::Signature) return;
  Require(record.Parameters[0] <= Compiler::LargestVectorComputeArgumentCount);

  auto* code = new std::vector<std::byte>(bytes.begin(), bytes.begin() + sizeof record);
  Ledger::Enter(VectorComputeEntry, code);
  *output = {.Binary = code->data(),
             .BinarySize = uint32_t(code->size()),
             .ArgumentCount = record.Parameters[0],
             .SimdWidth = record.Parameters[1],
             .GroupSize = {record.Parameters[2], record.Parameters[3], record.Parameters[4]},
             .ScratchSize = record.Parameters[5],
             .Handle = uintptr_t(code)};
}

void ReleaseVectorCompute(CompilerContext* context, VectorComputeOutput* output) {
  const StandInCall call("ReleaseVectorCompute", CallKind::Infallible);
  CheckContext(context);
  CompilerExpects(output != nullptr, "nothing to release");
  auto* code = reinterpret_cast<std::vector<std::byte>*>(output->Handle);
  if (code && Ledger::Strike(VectorComputeEntry, code)) delete code;
  *output = {};
}

}  // namespace

std::string Compiler::LastVectorComputeOptions() {
  const std::lock_guard lock(g_optionsMutex);
  return g_lastOptions;
}

void AddVectorComputeEntries(CompilerTable& table) {
  table.CompileVectorCompute = CompileVectorCompute;
  table.ReleaseVectorCompute = ReleaseVectorCompute;
}

}  // namespace TORVA::sim
