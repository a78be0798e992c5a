// Checks of the records that the runtime's shader cache hands back. A stored value is the driver's
// own work from an earlier run, but nothing guards it on its way back: before any of its bytes
// reach the GPU, it must be what the driver and the compiler write, and whatever the driver would
// fail on later must already fail here. A value that fails is treated as missing, so that it is
// compiled again and a good value is stored over it.
//
// Each check throws E_FAIL for a value that it refuses.

#pragma once

#include "pipeline/cache/compile_record.h"
#include "platform/compiler_stages.h"

namespace TORVA {

class Device;
class RootSignature;

// A stage of a graphics pipeline, read back for a shader that the pipeline has, which has `root`.
void CheckStoredStage(const Device& device, ConstStageRecord record, const RootSignature* root);

// The kernel of a compute pipeline.
void CheckStoredKernel(const Device& device, const ComputeRecord& record);

// A kernel that the driver built from source: its commands and code, and an offset for each of its
// arguments.
void CheckStoredBuild(const CompiledKernel& kernel);

// The same, as the shader cache calls it on what it read.
void CheckStoredBuildOf(const CompileRecord& loaded);

}  // namespace TORVA
