// The adapter's binding of the shader compiler: its table of entries, opened and started. The
// adapter holds the only share. The compiler is thread-safe, so there is no lock.

#pragma once

#include "adapter/optional_libraries.h"
#include "base/memory.h"
#include "platform/compiler.h"

namespace TORVA {

class Adapter;

class ShaderCompiler : public CompilerTable, Immovable {
 public:
  // Throws E_FAIL if the library is missing or does not start. After a successful start it stays
  // loaded for the rest of the process.
  explicit ShaderCompiler(const Adapter& adapter);

  const Adapter& Owner;
  const CompilerOptionBytes& OptionBytes;

 private:
  bool InitializeCompiler();
};

}  // namespace TORVA
