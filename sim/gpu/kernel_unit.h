// The unit that performs the driver's own compute programs. It passes over all other kernels.

#pragma once

#include "sim/gpu/engine.h"

namespace TORVA::sim {

class KernelUnit : public Unit {
 public:
  void Execute(Engine& engine, TracedCommand& command) override;
};

}  // namespace TORVA::sim
