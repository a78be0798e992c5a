// What a list remembers of the 3D pipeline from one draw to the next.

#pragma once

#include <cstdint>

#include "hw/dynamic_state.h"

namespace TORVA {

struct DrawState {
  // These three leave the hardware in a state that Close must undo.
  bool CustomSamplePattern = false;
  bool ObjectPreemptionDisabled = false;     // For the topology in force.
  bool PipelineOverridesPreemption = false;  // The bound graphics pipeline state does.

  bool PredicationActive = false;
  hw::CpsState ShadingRate;        // As last written.
  uint32_t ProfilingInterval = 0;  // The device's count of presents when recording began.
};

}  // namespace TORVA
