// A compute shader. It is compiled with each pipeline state that names it, and that compile keeps
// its inputs and results here. `Mutex` guards them, because several threads may share the shader.

#pragma once

#include <cstdint>
#include <mutex>

#include "pipeline/shader/shader.h"

namespace TORVA {

class AilFeatureSet;

class ComputeShader final : public Shader {
 public:
  ComputeShader(D3D12DDI_HSHADER handle, Device& device, const ShaderDesc& desc);
  ~ComputeShader() override;

  ComputeRecord& OwnRecord() { return MutableRecord().As<ComputeRecord>(); }

  const RootSignature* const Root;
  const uint32_t CompileFlags;

  std::mutex Mutex;
  ComputeOptions Options{};
  // When there is one, it is compiled instead of the bytecode, into a record of its own.
  const uint32_t* AlternateProgram = nullptr;
  ComputeRecord AlternateRecord{};

 private:
  void ApplyAilMatches(const AilFeatureSet& features);
};

}  // namespace TORVA
