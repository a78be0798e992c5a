// The programs with which a thread's pending extension record takes over a pipeline's creation.

#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "device/pending_extension.h"
#include "pipeline/kernel/kernel_build.h"
#include "pipeline/shader/shader.h"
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

// The compiler's shaders for the programs that replace a pipeline's stages. They are destroyed
// with it, whatever became of the compile.
class ReplacementPrograms : Immovable {
 public:
  explicit ReplacementPrograms(const CompilerTable& compiler) : m_compiler(compiler) {}
  ~ReplacementPrograms();

  CompilerHandle Create(const ShaderDesc& desc);

 private:
  struct Replacement {
    explicit Replacement(ShaderStage stage) : Stage(stage) {}
    ShaderStage Stage;
    HashAndRecord Compiled;
  };

  const CompilerTable& m_compiler;
  std::deque<Replacement> m_replacements;
};

// Puts the compiler's handles for the pending record's programs in the place of the stages' own,
// and on the per-stage path their programs' hashes as well. Answers the bits of the replaced
// stages. The record stays pending and unchanged. A program that leaves the extension heap, or a
// container without a program, is E_INVALIDARG.
uint32_t ApplyExtensionPrograms(ReplacementPrograms& replacements, const RootSignature* root,
                                PipelineCompileInput& input, bool perStage);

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
