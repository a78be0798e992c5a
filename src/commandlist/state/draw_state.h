// What a list remembers of the 3D pipeline from one draw to the next.

#pragma once

#include <cstdint>
#include <optional>

#include "hw/dynamic_state.h"
#include "hw/output_commands.h"
#include "platform/ddi/topology.h"

namespace TORVA {

struct DrawState {
  // These three leave the hardware in a state that Close must undo.
  bool CustomSamplePattern = false;
  bool ObjectPreemptionDisabled = false;     // For the topology in force.
  bool PipelineOverridesPreemption = false;  // The bound graphics pipeline state does.

  bool ChangedSamplePattern = false;  // At any time, even if it was changed back.
  PrimitiveTopology Topology = PrimitiveTopology::Undefined;  // As last written.
  uint32_t ViewInstanceMask = 0;

  // These commands mix a pipeline state's fields with the list's, so each builds on the last.
  std::optional<hw::WmDepthStencil> LastDepthStencil;
  std::optional<hw::DepthBounds> LastDepthBounds;  // Only one that set the range.

  bool HasDrawn = false;
  uint32_t DrawsForStall = 0;  // Counted only on adapters that stall after so many.
  bool OcclusionQueryActive = false;
  bool PredicationActive = false;
  hw::CpsState ShadingRate;        // As last written.
  uint32_t ProfilingInterval = 0;  // The device's count of presents when recording began.
};

}  // namespace TORVA
