// The operator metacommands. Each keeps its normalised description and the plans of its kernels,
// made once at creation.

#pragma once

#include <array>
#include <atomic>
#include <optional>

#include "ml/metacommand/convolution_plan.h"
#include "ml/metacommand/descriptions.h"
#include "ml/metacommand/gemm_plan.h"
#include "ml/metacommand/kernel_plan.h"
#include "ml/metacommand/lstm_plan.h"
#include "ml/metacommand/metacommand.h"
#include "ml/metacommand/recording.h"

namespace TORVA {

// A convolution's description, validated and with its strides filled, and what it is planned to
// run.
struct PreparedConvolution {
  ConvolutionDesc Desc;
  ConvolutionPlan Plan;
};
PreparedConvolution PrepareConvolution(const ConvolutionDesc& desc, const AdapterInfo& info);

class MetaCommandConvolution final : public MetaCommand {
 public:
  // `desc` is the runtime's, or the legacy one converted; it is validated and its missing
  // strides are filled here.
  MetaCommandConvolution(D3D12DDI_HMETACOMMAND handle, Device& device, MetaCommandKind kind,
                         const ConvolutionDesc& desc);

  RequiredSize RequiredParameterSize(MetaCommandStage stage, uint32_t index) const override;
  void Initialize(CommandList& list, Bytes parameters) const override;
  void Execute(CommandList& list, Bytes parameters) const override;

  const ConvolutionDesc Desc;
  const ConvolutionPlan Plan;
  const MlKernelSlot Main;
  std::optional<MlKernelSlot> Transform, Reorder, Copy, Mask, WinogradParameters;

 private:
  MetaCommandConvolution(D3D12DDI_HMETACOMMAND handle, Device& device, MetaCommandKind kind,
                         PreparedConvolution prepared);

  // The bindings of the main kernel, by the family's order.
  KernelValues MainValues(const std::array<uint32_t, 6>& bindings) const;

  // Set by the first execution that places static weights, which later ones find there. Lists
  // on several threads may record that execution at once; each then places them.
  mutable std::atomic<bool> m_weightsPlaced{false};
};

class MetaCommandGemm final : public MetaCommand {
 public:
  MetaCommandGemm(D3D12DDI_HMETACOMMAND handle, Device& device, MetaCommandKind kind,
                  const GemmDesc& desc);

  RequiredSize RequiredParameterSize(MetaCommandStage stage, uint32_t index) const override;
  void Initialize(CommandList& list, Bytes parameters) const override;
  void Execute(CommandList& list, Bytes parameters) const override;

  const GemmDesc Desc;
  const GemmPlan Plan;
  const GemmPlacement Placement;
  const MlKernelSlot Main;
  // Moves the managed operands into the persistent resource.
  std::optional<MlKernelSlot> Copy;
};

class MetaCommandMvn final : public MetaCommand {
 public:
  MetaCommandMvn(D3D12DDI_HMETACOMMAND handle, Device& device, const MvnDesc& desc);

  RequiredSize RequiredParameterSize(MetaCommandStage stage, uint32_t index) const override;
  void Initialize(CommandList& list, Bytes parameters) const override;
  void Execute(CommandList& list, Bytes parameters) const override;

  const MvnDesc Desc;
  const MlKernelSlot Main;
  std::optional<MlKernelSlot> Copy;  // For a managed scale or bias.
};

class MetaCommandPooling final : public MetaCommand {
 public:
  MetaCommandPooling(D3D12DDI_HMETACOMMAND handle, Device& device, MetaCommandKind kind,
                     const PoolingDesc& desc);

  RequiredSize RequiredParameterSize(MetaCommandStage stage, uint32_t index) const override;
  void Execute(CommandList& list, Bytes parameters) const override;

  const PoolingDesc Desc;
  const MlKernelSlot Main;
};

class MetaCommandLstm final : public MetaCommand {
 public:
  MetaCommandLstm(D3D12DDI_HMETACOMMAND handle, Device& device, const LstmDesc& desc);

  RequiredSize RequiredParameterSize(MetaCommandStage stage, uint32_t index) const override;
  void Execute(CommandList& list, Bytes parameters) const override;

  const LstmDesc Desc;
  // By LstmElement: the kernels of the later elements of a direction, and of its first. Those of
  // a direction that the layer does not run are not built.
  std::array<std::optional<MlKernelSlot>, 2> Gemm, Forward, Backward;

 private:
  // The second direction of a layer runs backward, and so does the only one of a backward layer.
  bool RunsBackward(uint32_t direction) const;
  void EmitPass(MetaCommandRecorder& recorder, const std::array<uint32_t, 13>& bindings,
                LstmElement set, uint32_t direction, uint32_t element, uint32_t hiddenElement,
                bool gemmBarrier) const;
};

}  // namespace TORVA
