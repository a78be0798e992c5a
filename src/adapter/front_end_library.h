// Loading the OpenCL C front end on first use, and building a kernel with it.

#pragma once

#include <string_view>

#include "adapter/optional_libraries.h"

namespace TORVA {

// What a compile calls, as the loader saw it under the front end's lock. Another thread may be
// loading again meanwhile, so a compile uses this copy and never the front end's own fields.
struct LoadedFrontEnd {
  bool Usable = false;
  decltype(FrontEndOp::Compile)::Function Compile = nullptr;
  void* Context = nullptr;
};

// Loads the front end unless it is loaded. A missing library or export leaves it unusable, and the
// next call tries again; a front end that refuses to start throws E_FAIL and is unloaded. Any
// thread may call it.
LoadedFrontEnd LoadOpenClFrontEnd(OpenClFrontEnd& frontEnd, const char* fileName);

// Zeroes `program`, and fills the three outputs when the front end is usable. An unusable one
// leaves a program with no constant data, which callers refuse. Whatever the front end throws
// becomes E_FAIL. `directAccess` is handed to the front end as it is.
void CompileWithFrontEnd(OpenClFrontEnd& frontEnd, const char* fileName, std::string_view source,
                         std::string_view options, bool directAccess, ComputeOutput& program,
                         RootLayout& layout, KernelExtras& extras);

// Gives the front end back a program that it built. A program of no id is none.
void ReleaseFrontEndProgram(const OpenClFrontEnd& frontEnd, KernelExtras& extras) noexcept;

}  // namespace TORVA
