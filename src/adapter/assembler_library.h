// Loading the GPU assembler, and telling it which GPU it works for.

#pragma once

#include <cstdint>

#include "adapter/adapter.h"

namespace TORVA {

// Loads the adapter's assembler unless it is loaded, and answers its entries. A missing library or
// entry throws E_FAIL, and the next call tries again. Any thread may call it.
const AssemblerFuncs& LoadAssemblerLibrary(Adapter& adapter);

// 0 for a GPU that the assembler does not know.
uint32_t AssemblerPlatformCode(const AdapterInfo& info);

}  // namespace TORVA
