// The hardware commands of a graphics pipeline's programmable stages, with their kernels in place.

#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "hw/output_commands.h"
#include "hw/raster_commands.h"
#include "hw/stage_commands.h"
#include "hw/vertex_commands.h"
#include "pipeline/compile/compile_context.h"
#include "pipeline/compile/urb_partition.h"
#include "pipeline/stage_constants.h"

namespace TORVA {

// A stage without a kernel has the commands that switch it off.
struct StageState {
  const StageConstants& ConstantsOf(hw::Stage stage) const {
    return Constants[ToUnderlying(stage)];
  }

  PerClassicStage<StageConstants> Constants;  // In the order of `hw::Stage`.
  uint32_t InputElementMask = 0;              // The elements that the vertex stage reads.

  PerUrbStage<hw::UrbAlloc> Urb;
  hw::Vs Vs;
  hw::VfSgvs VfSgvs;
  hw::VfComponentPacking VfComponentPacking;
  hw::VfStatistics VfStatistics{true};
  hw::Hs Hs;
  hw::Te Te;
  hw::Ds Ds;
  hw::Gs Gs;
  hw::StreamOut StreamOut;
  hw::Ps Ps;
  hw::PsExtra PsExtra;
  hw::Wm Wm;
  hw::Sbe Sbe;
  hw::SbeSwiz SbeSwiz;
  hw::WithEntries<hw::SoDeclList, hw::MaxSoDeclEntries> SoDeclList;
};

// The threads of a stage that take scratch space at once.
template <class Command>
uint64_t ScratchThreadsOf(const AdapterInfo& info, const Command& command) {
  const uint64_t threads = command.Get(command.MaxThreadsMinus1) + 1;
  // The pixel stage's field counts the thread pairs of one dispatch unit.
  if constexpr (std::is_same_v<Command, hw::Ps>) {
    return threads * 2 * info.Topology.PixelDispatchUnitCount;
  }
  return threads;
}

// Allocates the buffers, uploads the compiled kernels and their data, and gives the stages their
// scratch space. `storedTests` stand in for a depth-stencil state that the description lacks.
StageState SetupShaderStages(Device& device, const GraphicsPipelineDescription& description,
                             const PipelineCompileContext& context, PipelineBuffers& buffers,
                             const hw::WmDepthStencil* storedTests = nullptr);

}  // namespace TORVA
