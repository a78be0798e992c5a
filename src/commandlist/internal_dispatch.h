// Runs one of the driver's own compute programs without a pipeline state. The device keeps the
// kernel in a ComputePreamble, where the first dispatch compiles it.

#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "base/bytes.h"
#include "commandlist/command_list.h"
#include "device/compute_preamble.h"
#include "platform/ddi/root_signature.h"
#include "platform/program.h"

namespace TORVA {

struct InternalComputeProgram {
  const Program& Code;
  std::span<const RootParameter> Parameters;  // The same for all programs of one preamble.
  uint32_t KernelIndex = 0;                   // In the preamble.
  bool Predicated = false;
  // A compiler that answers with no program then fails the dispatch with E_FAIL, rather than leave
  // a kernel that does nothing.
  bool RequiresCompiledKernel = false;
};

// Takes the bytes of each root argument. The caller selects the GPGPU pipeline, and afterwards
// sends the application's compute state again. A compiler that fails is E_FAIL.
void DispatchInternalKernel(CommandList& list, ComputePreamble& preamble,
                            const InternalComputeProgram& program, uint32_t groupCount,
                            std::initializer_list<Bytes> arguments);

// The dispatches between these two do not count in the pipeline statistics.
void SaveBlitRegisters(CommandList& list);
void RestoreBlitRegisters(CommandList& list);

}  // namespace TORVA
