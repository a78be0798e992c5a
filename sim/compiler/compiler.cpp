// Opening and starting the stand-in compiler, and its system routine.

#include "sim/compiler/compiler.h"

#include <array>
#include <mutex>
#include <string>

#include "sim/common/calls.h"
#include "sim/common/ledger.h"
#include "sim/compiler/entries.h"

namespace TORVA {

// The library is never closed, so all adapters share one context.
struct CompilerContext {
  std::mutex Mutex;
  sim::Compiler::Start Start{};
};

namespace sim {
namespace {

constexpr std::string_view SystemRoutineEntry = "system routine";

CompilerContext g_context;

bool Initialize(PlatformBlock platform, const CompilerInitArgs* init, const CompilerToolArgs* tool,
                CompilerTable* binding) {
  const StandInCall call("InitializeCompiler");
  if (call.Fails()) {
    ThrowIfFailed(call.Result());
    return false;
  }
  CompilerExpects(init && tool && binding, "initialization lacks an argument");
  CompilerExpects(init->Reserved == 0 && tool->Reserved == 0, "a reserved word is set");

  const std::lock_guard lock(g_context.Mutex);
  g_context.Start.InitializedPlatform = platform;
  g_context.Start.Init = *init;
  g_context.Start.Tool = *tool;
  binding->Context = &g_context;
  return true;
}

const SystemRoutineCode* GetSystemRoutine(CompilerContext* context, SystemRoutineKind kind,
                                          uint32_t capacity) {
  static constexpr auto Code = [] {
    std::array<std::byte, Compiler::SystemRoutineSize> code{};
    for (size_t i = 0; i < code.size(); ++i) code[i] = Compiler::SystemRoutineByte(i);
    return code;
  }();

  const StandInCall call("GetSystemRoutine");
  call.ThrowIfFails();
  CheckContext(context);
  CompilerExpects(kind == SystemRoutineKind::ContextSwitch, "unknown system routine");
  CompilerExpects(capacity >= Code.size(), "no room for the system routine");

  const auto* routine = new SystemRoutineCode{Code.data(), Code.size()};
  Ledger::Enter(SystemRoutineEntry, routine);
  return routine;
}

void ReleaseSystemRoutine(CompilerContext* context, const SystemRoutineCode* routine) {
  const StandInCall call("ReleaseSystemRoutine", CallKind::Infallible);
  CheckContext(context);
  if (Ledger::Strike(SystemRoutineEntry, routine)) delete routine;
}

}  // namespace

void CompilerExpects(bool condition, std::string_view what) {
  if (condition) return;
  Ledger::Violation("compiler: " + std::string(what));
  Throw(E_INVALIDARG);
}

void CheckContext(const CompilerContext* context) {
  CompilerExpects(context == &g_context, "not the compiler's context");
}

Compiler::Start Compiler::LastStart() {
  const std::lock_guard lock(g_context.Mutex);
  return g_context.Start;
}

extern "C" int32_t OpenCompiler12(CompilerOpenArgs* args) {
  const StandInCall call("OpenCompiler");
  if (call.Fails()) return call.Result();
  if (args->InterfaceVersion != CompilerInterfaceVersion) return E_INVALIDARG;

  CompilerTable& table = *args->Table;
  table.Initialize = Initialize;
  table.GetSystemRoutine = GetSystemRoutine;
  table.ReleaseSystemRoutine = ReleaseSystemRoutine;
  AddShaderEntries(table);
  AddPipelineEntries(table);
  AddRootLayoutEntries(table);
  AddVectorComputeEntries(table);
  AddInternalProgramEntries(table);

  const std::lock_guard lock(g_context.Mutex);
  g_context.Start.InterfaceVersion = args->InterfaceVersion;
  g_context.Start.OpenedPlatform = args->Platform;
  return S_OK;
}

}  // namespace sim
}  // namespace TORVA
