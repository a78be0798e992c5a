/*
 * Builds the simulated GPU's units in a fixed order. The PipelineUnit stands ahead of the
 * rectangle, blitter and kernel units, because its State() is meant for units that come after it.
 */
#include "sim/gpu/blitter.h"
#include "sim/gpu/command_streamer.h"
#include "sim/gpu/engine.h"
#include "sim/gpu/kernel_unit.h"
#include "sim/gpu/rectangle_unit.h"
#include "sim/gpu/work_trace.h"

namespace TORVA::sim {

std::vector<std::unique_ptr<Unit>> MakeUnits() {
  std::vector<std::unique_ptr<Unit>> units;
  units.push_back(std::make_unique<CommandStreamer>());
  units.push_back(std::make_unique<PipelineUnit>());
  units.push_back(std::make_unique<RectangleUnit>());
  units.push_back(std::make_unique<Blitter>());
  units.push_back(std::make_unique<KernelUnit>());
  return units;
}

}  // namespace TORVA::sim
