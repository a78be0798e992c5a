// The draws and dispatches that the simulated GPU met, each with the state in force and with the
// constants that its shaders would have read.

#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/gpu/state_in_force.h"

namespace TORVA::sim {

struct TracedDraw {
  TracedDraw(const hw::Primitive& primitive, const StateInForce& state);

  const std::vector<uint32_t>& Constants(hw::Stage stage, uint32_t buffer = 0) const {
    return Buffers[static_cast<size_t>(stage)][buffer];
  }

  hw::Primitive Primitive;
  StateInForce State;
  std::array<std::array<std::vector<uint32_t>, hw::Constants::BufferCount>, hw::StageCount> Buffers;
};

struct TracedDispatch {
  // A descriptor beyond the table that was loaded is a GpuFault.
  TracedDispatch(const hw::GpgpuWalker& walker, const StateInForce& state);

  // What an entry of the descriptor's binding table names.
  hw::SurfaceState Surface(uint32_t entry) const;

  hw::GpgpuWalker Walker;
  StateInForce State;
  hw::InterfaceDescriptor Descriptor;
  std::vector<uint32_t> Constants;
};

struct WorkTrace {
  // Takes any command that the GPU executes, with the state that it meets, and updates that state.
  void Observe(const TracedCommand& command, StateInForce& state);

  std::vector<TracedDraw> Draws;
  std::vector<TracedDispatch> Dispatches;
};

// The work in commands that are all taken to execute.
WorkTrace TraceWork(const Trace& commands, StateInForce state);

}  // namespace TORVA::sim
