// The keys under which the shader cache keeps the stages of a graphics pipeline one by one. A key
// covers everything in the compile input that changes its stage's code. Keys find values that
// earlier runs stored, so the order in which they take things in, however irregular, must never
// change.

#pragma once

#include <cstdint>

#include "platform/compiler_input.h"

namespace TORVA {

// Of the adapter's compiler options. Every key carries it.
uint32_t HashCompileSettings(uint64_t options);

// Writes the stage's key and its parts into its key block, and answers the key. The stages that
// consume its outputs must have been compiled.
uint64_t HashStage(PipelineCompileInput& input, const StageInfo& stage);

// The same for the link step that precedes a geometry and a pixel stage.
uint64_t LtoPreGsKey(PipelineCompileInput& input);

}  // namespace TORVA
