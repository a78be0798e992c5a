// The programs with which a thread's pending extension record takes over a pipeline's creation.

#pragma once

#include <memory>
#include <optional>

#include "device/pending_extension.h"
#include "pipeline/kernel/kernel_build.h"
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

// A kernel that the front end or the vector-compute compiler built for an extension record, which
// its pipeline state keeps.
struct ExtensionKernel {
  std::unique_ptr<KernelBuild> Build;
  RootLayout Layout{};  // of the kernel's arguments
};

// Answers whether a record was pending, and consumes it unless it throws. One without a program
// leaves `record` as it is.
bool BuildExtensionKernel(Device& device, const RootLayout* layout, ExtensionKernel& kernel,
                          ComputeRecord& record);

}  // namespace TORVA
