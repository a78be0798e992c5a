// A shader, created in the form of its device's version.
//
//   Shader vertex(device, root, ShaderStage::Vertex, Program(1, {.HeapBase = true}));

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ddi/shader.h"
#include "platform/program.h"
#include "sim/runtime/object.h"

namespace TORVA::sim {

struct StreamOutput {
  std::vector<StreamOutputEntry> Entries;
  std::vector<uint32_t> Strides;
  uint32_t RasterizedStream = 0;
};

// Each is passed only to the versions that take it.
struct ShaderOptions {
  ShaderHash Hash{};
  uint64_t Signatures = 0;
  uint32_t Flags = 0;
  LibraryReference Library{};
  std::optional<StreamOutput> Output;  // Makes a geometry shader one with stream output.
};

// The first base, because the driver keeps a pointer to the bytecode for as long as the shader.
struct ShaderBytecode {
  const uint32_t* Bytecode() const { return Source ? Source->Words() : nullptr; }

  std::unique_ptr<const Program> Source;
};

class Shader : public ShaderBytecode, public Object<TORVA::Shader> {
 public:
  Shader() = default;
  // Only a shader with stream output is of any use without a program.
  Shader(Device& device, D3D12DDI_HROOTSIGNATURE root, ShaderStage stage,
         const std::optional<Program>& program = Program(), const ShaderOptions& options = {});
};

}  // namespace TORVA::sim
