// The unit that every engine has: it moves values between registers and memory, calculates, sets
// the predicate and makes the writes that follow flushes. There are no caches to flush.

#pragma once

#include "sim/gpu/engine.h"

namespace TORVA::sim {

class CommandStreamer : public Unit {
 public:
  void Execute(Engine& engine, TracedCommand& command) override;
};

}  // namespace TORVA::sim
