// The driver's kernels that resolve many queries at once.

#pragma once

#include "platform/program.h"
#include "sim/gpu/engine.h"
#include "sim/gpu/work_trace.h"

namespace TORVA::sim {

// Parameters: 0 for occlusion (end minus begin of 16-byte slots), 1 for timestamps (8-byte slots,
// copied), and the queries of one thread group. Arguments: the first slot, the first result, the
// number of queries. Queries beyond the dispatched groups are left alone.
void RunQueryResolve(const Engine& engine, const ProgramRecord& program,
                     const TracedDispatch& dispatch);

}  // namespace TORVA::sim
