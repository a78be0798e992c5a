// The programs with which a thread's pending extension record takes over a pipeline's creation.

#pragma once

#include <optional>

#include "device/pending_extension.h"
#include "platform/compiler_input.h"

namespace TORVA {

inline std::optional<ExtensionRecord> FindGraphicsExtension() {
  return PendingExtension::Find(ExtensionFunction::GraphicsPipeline,
                                ExtensionFunction::GraphicsPipeline2);
}

inline std::optional<ExtensionRecord> FindComputeExtension() {
  return PendingExtension::Find(ExtensionFunction::ComputePipeline,
                                ExtensionFunction::ComputePipeline2);
}

// The record stays pending. One that carries replacement programs throws E_NOTIMPL.
void ApplyExtensionPrograms(PipelineCompileInput& input);

// Answers whether a record was pending, and consumes it unless it throws. One without a program
// leaves `record` as it is. A kernel in any form but a shader container throws E_NOTIMPL.
bool BuildExtensionKernel(const CompilerTable& compiler, const RootLayout* layout,
                          ComputeRecord& record);

}  // namespace TORVA
