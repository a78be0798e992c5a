// A compute shader. It is compiled with each pipeline state that names it, and that compile keeps
// its inputs and results here. `Mutex` guards them, because several threads may share the shader.

#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "pipeline/shader/shader.h"

namespace TORVA {

class AilFeatureSet;

// How a kernel that was not compiled from an application's shader takes its descriptors.
enum class BindingMode : uint32_t {
  Unchanged = 0,
  SurfaceAddresses = 2,  // Each table argument becomes the address of its surface.
  BindingTable = 3,
};

// What a dispatch must do to its copy of the root arguments before such a kernel can read them.
struct BindingPreparation {
  struct Patch {
    uint32_t Offset;
    uint32_t Value;
  };

  BindingMode Mode = BindingMode::Unchanged;
  bool Prepare = false;  // Nothing below counts without it.
  bool SetReadLengths = false;
  bool ConvertTableOffsets = false;
  bool AppendFixedBlock = false;
  bool SetSamplerPointer = false;
  bool SetBindingTableCount = false;
  uint32_t SamplerState = 0;
  std::array<Patch, 3> Patches{};
};

class ComputeShader final : public Shader {
 public:
  ComputeShader(D3D12DDI_HSHADER handle, Device& device, const ShaderDesc& desc);
  ~ComputeShader() override;

  ComputeRecord& OwnRecord() { return MutableRecord().As<ComputeRecord>(); }

  // What a shader of the same program is made from, for a compile of its own.
  ShaderDesc RebuildDescription() const {
    return {.Stage = ShaderStage::Compute,
            .Root = Root,
            .Bytecode = Bytecode(),
            .Flags = CompileFlags,
            .Hash = Hash()};
  }

  // Takes over the width that `AilForceShaderSimdness` lists for this shader, if any.
  void ApplyListedSimdWidth(const AilFeatureSet& features);

  const RootSignature* const Root;
  const uint32_t CompileFlags;
  const uint64_t StoredStaticConstantsSize;  // Of a library's record.

  std::mutex Mutex;
  ComputeOptions Options{};
  // When there is one, it is compiled instead of the bytecode, into a record of its own.
  const uint32_t* AlternateProgram = nullptr;
  ComputeRecord AlternateRecord{};
  BindingPreparation Bindings;  // Each pipeline state takes a copy.

 private:
  void ApplyAilMatches(const AilFeatureSet& features);
};

}  // namespace TORVA
