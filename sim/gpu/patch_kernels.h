// The patch programs of command signatures, as platform/patch_parameters.h and the stand-in
// compiler lay them out.

#pragma once

#include "platform/program.h"
#include "sim/gpu/engine.h"
#include "sim/gpu/work_trace.h"

namespace TORVA::sim {

void RunIndirectPatch(const Engine& engine, const ProgramRecord& kernel,
                      const TracedDispatch& dispatch);

}  // namespace TORVA::sim
