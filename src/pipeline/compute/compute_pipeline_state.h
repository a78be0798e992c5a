// A compute pipeline state: its kernel in GPU memory, and the commands that a dispatch copies.

#pragma once

#include <cstdint>
#include <memory>

#include "hw/compute_commands.h"
#include "pipeline/compute/compile_state.h"
#include "pipeline/pipeline_state.h"
#include "pipeline/stage_constants.h"

namespace TORVA {

// Without a kernel, the commands are their bare headers and all else is zero.
struct ComputeKernel {
  bool HasNoShader = false;  // Dispatches then record nothing.
  bool DispatchAlongY = false;
  bool NeedsPipelineSelect = false;
  uint32_t KernelStartOffset = 0;  // On a compute engine.

  // A dispatch's indirect data is the root arguments, the driver constants, then these.
  uint32_t ConstantDataSize = 0;
  StageConstants Constants;
  Bytes StaticConstants;
  BindingPreparation Bindings;

  hw::MediaVfeState VfeState;
  hw::MediaVfeState ComputeEngineVfeState;
  hw::InterfaceDescriptor InterfaceDescriptor;
  hw::GpgpuWalker Walker;
};

class ComputePipelineState final : public PipelineState {
 public:
  // `variant` has the constants to specialise for, and is null for any other pipeline state.
  ComputePipelineState(D3D12DDI_HPIPELINESTATE handle, Device& device,
                       const ComputePipelineDescription& description,
                       const ComputeKey* variant = nullptr);
  // From a library's stored entry, which starts at the first byte of `entry`. The entry gives the
  // compile mode.
  ComputePipelineState(D3D12DDI_HPIPELINESTATE handle, Device& device,
                       const ComputePipelineDescription& description, Bytes entry);
  ~ComputePipelineState() override;

  // The shader of a rebuilt replacement, which outlives what was compiled from it.
  std::unique_ptr<ComputeShader> RebuildShader;
  ComputeKernel Kernel;
  const ComputePipelineDescription Description;
  ComputeCompileState CompileState;

 private:
  void SetupKernel();
  void Finish(bool isVariant);
  void AssignScratchSpace(uint32_t bytesPerThread);
};

inline ComputePipelineState& PipelineState::AsCompute() {
  return static_cast<ComputePipelineState&>(*this);
}

}  // namespace TORVA
