/*
 * Loads a kernel front end on first use, starts it, and calls it to build programs and to give
 * them back. Loading runs under the front end's mutex and hands out a snapshot of its fields,
 * which the compile then uses without the lock. The Compile entry is what marks a front end as
 * loaded, so a failed start has to clear the table for a later call to try again.
 */
#include "adapter/front_end_library.h"

#include <cstring>

namespace TORVA {
namespace {

// Throws E_FAIL unless the front end starts.
void StartFrontEnd(OpenClFrontEnd& frontEnd) {
  const auto initialize = frontEnd.Funcs[FrontEndOp::Initialize];
  Require(initialize, E_FAIL);
  int32_t result = -1;
  Require(Succeeded(Guard([&] {
            result = initialize(&frontEnd.Context, &frontEnd.Gpu, frontEnd.InterfaceVersion);
          })) &&
              result == 0,
          E_FAIL);
  frontEnd.Usable = true;
}

}  // namespace

LoadedFrontEnd LoadOpenClFrontEnd(OpenClFrontEnd& frontEnd, const char* fileName) {
  const std::lock_guard lock(frontEnd.Mutex);
  const auto loaded = [&] {
    return LoadedFrontEnd{frontEnd.Usable, frontEnd.Funcs[FrontEndOp::Compile], frontEnd.Context};
  };
  if (frontEnd.Funcs[FrontEndOp::Compile]) return loaded();

  DynamicLibrary library(fileName);
  const auto open = library.Find<OpenFrontEndFunction>(OpenFrontEndSymbol);
  if (!open) return loaded();
  FrontEndFuncs funcs;
  FrontEndOpenArgs args{frontEnd.InterfaceVersion, frontEnd.Platform, &funcs};
  const HRESULT opened = Guard([&] { open(&args); });
  // Copied before the outcome is checked, because StartFrontEnd takes its Initialize entry from
  // this table.
  frontEnd.Funcs = funcs;
  const HRESULT started = Succeeded(opened) ? Guard([&] { StartFrontEnd(frontEnd); }) : opened;
  if (Failed(started)) {
    frontEnd.Funcs = {};
    frontEnd.Context = nullptr;
    frontEnd.Usable = false;
    Throw(started);
  }
  // Handed over last: if the start fails, the local library is destroyed during unwinding, while
  // the lock is still held.
  frontEnd.Library = std::move(library);
  return loaded();
}

void CompileWithFrontEnd(OpenClFrontEnd& frontEnd, const char* fileName, std::string_view source,
                         std::string_view options, bool directAccess, ComputeOutput& program,
                         RootLayout& layout, KernelExtras& extras) {
  // Comes before loading, which can throw, so the caller finds zeros even then.
  std::memset(&program, 0, sizeof program);
  const LoadedFrontEnd loaded = LoadOpenClFrontEnd(frontEnd, fileName);
  if (!loaded.Usable || !loaded.Compile) return;

  const bool quick = options.find("-qkc") != std::string_view::npos;
  // With "-qkc" anywhere in the options the last character of the source is held back: 101
  // characters go in as 100, and an empty source stays at 0 instead of wrapping.
  const FrontEndInput input{
      .Source = source.data(),
      .SourceLength = source.size() - (quick && !source.empty()),
      .Options = options.data(),
      .OptionsLength = options.size(),
      .CommandLine = FrontEndCommandLine,
      .CommandLineLength = sizeof(FrontEndCommandLine) - 1,
      .DirectAccess = directAccess,
      .Reserved = 0,
  };
  Require(
      Succeeded(Guard([&] { loaded.Compile(loaded.Context, &input, &layout, &program, &extras); })),
      E_FAIL);
}

void ReleaseFrontEndProgram(const OpenClFrontEnd& frontEnd, KernelExtras& extras) noexcept {
  const auto release = frontEnd.Funcs[FrontEndOp::ReleaseOutput];
  if (extras.ProgramId == 0 || !release) return;
  uint64_t programId = extras.ProgramId, reserved = 0;
  Guard([&] { release(&programId, &reserved); });
  // A second call then finds no program and returns.
  extras.ProgramId = 0;
}

}  // namespace TORVA
