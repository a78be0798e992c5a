// The draws and dispatches that the simulated GPU met, each with the state in force and with the
// constants that its shaders would have read.

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/gpu/engine.h"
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

// The unit that keeps the state of both pipelines. It leaves a TracedDraw or a TracedDispatch in
// the Detail of each command that starts work, for later units and for tests.
class PipelineUnit : public Unit {
 public:
  void Execute(Engine& engine, TracedCommand& command) override;

  // For a unit that comes after this one.
  const StateInForce& State() const { return m_state.value(); }

 private:
  std::optional<StateInForce> m_state;
};

struct WorkTrace {
  // Takes commands that an engine has run.
  explicit WorkTrace(Trace ran);

  Trace Commands;
  std::vector<TracedDraw> Draws;
  std::vector<TracedDispatch> Dispatches;
};

}  // namespace TORVA::sim
