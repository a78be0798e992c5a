// The stand-in compiler's code generator. It fills a stage record from what a program says about
// itself, and from nothing that the driver's cache keys do not cover.

#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "platform/compiler_input.h"
#include "sim/compiler/programs.h"

namespace TORVA::sim {

// The arrays that compiled records point at.
using OutputArrays = std::list<std::vector<std::byte>>;

// Fills a zeroed record of a graphics stage.
void GenerateStage(StageRecord record, const PipelineCompileInput& input, OutputArrays& arrays);

// The standalone step of a compute program, which settles what its options decide.
void PlanComputeKernel(ComputeRecord& record, const ComputeOptions* options);

// Fills a zeroed record from such a plan.
void GenerateComputeKernel(ComputeRecord& record, const ComputeRecord& plan,
                           const RootLayout* layout, OutputArrays& arrays);

}  // namespace TORVA::sim
