// Tells a performance tool that is attached to the adapter of every kernel of a new pipeline state.

#pragma once

#include <cstdint>

#include "pipeline/pipeline_state.h"

namespace TORVA {

// The kernels that a pipeline state can have.
enum class KernelSlot : uint32_t {
  Vertex,
  Geometry,
  Hull,
  Domain,
  DualPatchDomain,
  Pixel0,
  Pixel1,
  Pixel2,
  Compute,
};

// The number under which the tool is told of a kernel, and later asked for a replacement.
constexpr uint64_t KernelReportId(uint64_t pipelineId, KernelSlot slot) {
  return pipelineId << 4 | ToUnderlying(slot);
}

void ReportKernels(const GraphicsPipelineState& pipeline);
void ReportKernels(const ComputePipelineState& pipeline);

}  // namespace TORVA
