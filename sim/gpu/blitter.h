// The unit that performs the copy engine's blits. Tiled surfaces are stored row by row like all
// others, so tiling only decides the unit of a pitch.

#pragma once

#include "sim/gpu/engine.h"

namespace TORVA::sim {

class Blitter : public Unit {
 public:
  void Execute(Engine& engine, TracedCommand& command) override;
};

}  // namespace TORVA::sim
