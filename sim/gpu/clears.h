// The ways in which the simulated GPU clears. It keeps no auxiliary data, so a drawn fast clear and
// a HiZ clear write the surface itself, as the resolve after them would.

#pragma once

#include <cstdint>

#include "sim/gpu/rectangle_unit.h"
#include "sim/gpu/work_trace.h"

namespace TORVA::sim {

void RunWriteColor(const PixelWork& work);

// Any rectangle, being in units of blocks, stands for the whole slice. The colour is the one at the
// surface's clear address; without one nothing is written.
void RunFastClear(const PixelWork& work, uint32_t entry);

// Sets all bits of the control surface, and leaves the surface that it serves as it is.
void RunControlSurfaceClear(const Engine& engine, const ProgramRecord& program,
                            const TracedDispatch& dispatch);

// Only the tests that always pass are known.
void WriteDepthAndStencil(const PixelWork& work);

// Passes over an operation that is no clear.
void RunHizClear(const Engine& engine, const StateInForce& state, const hw::WmHzOp& operation);

}  // namespace TORVA::sim
