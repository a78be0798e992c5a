// The driver's own kernels that reach their surfaces through unordered-access views in a
// shader-visible heap: clears, copies, tile copies and the image filters' copies. Each finds its
// views through the table in its first root argument and the bindless base in force, and takes the
// rest of its root arguments as the program's documentation in platform/program.h says.

#pragma once

#include "platform/program.h"
#include "sim/gpu/work_trace.h"

namespace TORVA::sim {

void RunUnorderedAccessClear(const Engine& engine, const ProgramRecord& program,
                             const TracedDispatch& dispatch);
void RunUnorderedAccessCopy(const Engine& engine, const ProgramRecord& program,
                            const TracedDispatch& dispatch);
void RunTileCopy(const Engine& engine, const TracedDispatch& dispatch);
void RunViewCopy(const Engine& engine, const ProgramRecord& program,
                 const TracedDispatch& dispatch);

}  // namespace TORVA::sim
