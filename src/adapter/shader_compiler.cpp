/*
 * Opens the shader compiler library, lets it fill this object's inherited table, and then starts
 * it through the Initialize entry found there.
 */
#include "adapter/shader_compiler.h"

#include <type_traits>

#include "adapter/adapter.h"
#include "adapter/dynamic_library.h"
#include "base/exception.h"

namespace TORVA {

ShaderCompiler::ShaderCompiler(const Adapter& adapter)
    : CompilerTable{}, Owner(adapter), OptionBytes(adapter.OptionBytes) {
  DynamicLibrary library(adapter.Libraries.Compiler);
  const auto open = library.Find<std::remove_pointer_t<OpenCompilerEntry>>(CompilerOpenEntryName);
  Require(open, E_FAIL);

  CompilerOpenArgs args{CompilerInterfaceVersion, adapter.InfoRecord.Platform, this};
  ThrowIfFailed(Guard([&] { open(&args); }));
  // A false answer makes the inner Require throw E_INVALIDARG, which the outer one turns into
  // E_FAIL, as it does for whatever the start throws.
  Require(Initialize && Succeeded(Guard([&] { Require(InitializeCompiler()); })), E_FAIL);
  // Reached only after a successful start.
  library.KeepLoaded();
}

bool ShaderCompiler::InitializeCompiler() {
  const AdapterInfoRecord& record = Owner.InfoRecord;
  const CompilerInitArgs init{.HardwareTable = record.HardwareTable,
                              .Options = Owner.AilFeatures.AilCompilerOptions,
                              .Features = record.Features};
  const CompilerToolArgs tool{.InstrumentationEnabled = Owner.ExecutionHook.Enabled};
  return Initialize(record.Platform, &init, &tool, this);
}

}  // namespace TORVA
