// The dispatch of a kernel that the front end built from OpenCL C: its program record names the
// kernel and carries its source and options, and its argument block holds the buffer values and
// scalar words that the driver wrote.

#pragma once

#include "platform/program.h"
#include "sim/gpu/work_trace.h"

namespace TORVA::sim {

// Where the arguments lie in the block: argument i at ArgumentBase + 8 i. The scalar words follow
// one another from the slot of the first scalar argument.
inline constexpr uint32_t OpenClArgumentBase = 32;
inline constexpr uint32_t OpenClArgumentStride = 8;

// Each buffer value leads, through the bindless surface base, to the view that the kernel gets.
void RunOpenClDispatch(const Engine& engine, GpuAddress program, const TracedDispatch& dispatch);

}  // namespace TORVA::sim
