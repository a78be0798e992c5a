// The operator metacommands. Each keeps its normalised description and the plans of its kernels,
// made once at creation.

#pragma once

#include <array>
#include <optional>

#include "ml/metacommand/descriptions.h"
#include "ml/metacommand/gemm_plan.h"
#include "ml/metacommand/kernel_plan.h"
#include "ml/metacommand/lstm_plan.h"
#include "ml/metacommand/metacommand.h"

namespace TORVA {

class MetaCommandGemm final : public MetaCommand {
 public:
  MetaCommandGemm(D3D12DDI_HMETACOMMAND handle, Device& device, MetaCommandKind kind,
                  const GemmDesc& desc);

  RequiredSize RequiredParameterSize(MetaCommandStage stage, uint32_t index) const override;
  void Initialize(CommandList& list, Bytes parameters) const override;
  void Execute(CommandList& list, Bytes parameters) const override;

  const GemmDesc Desc;
  const GemmPlan Plan;
  // Moves the managed operands into the persistent resource.
  const std::optional<KernelPlan> Copy;
};

class MetaCommandMvn final : public MetaCommand {
 public:
  MetaCommandMvn(D3D12DDI_HMETACOMMAND handle, Device& device, const MvnDesc& desc);

  RequiredSize RequiredParameterSize(MetaCommandStage stage, uint32_t index) const override;
  void Initialize(CommandList& list, Bytes parameters) const override;
  void Execute(CommandList& list, Bytes parameters) const override;

  const MvnDesc Desc;
  const KernelPlan Plan;
  const std::optional<KernelPlan> Copy;  // For a managed scale or bias.
};

class MetaCommandPooling final : public MetaCommand {
 public:
  MetaCommandPooling(D3D12DDI_HMETACOMMAND handle, Device& device, MetaCommandKind kind,
                     const PoolingDesc& desc);

  RequiredSize RequiredParameterSize(MetaCommandStage stage, uint32_t index) const override;
  void Execute(CommandList& list, Bytes parameters) const override;

  const PoolingDesc Desc;
  const KernelPlan Plan;
};

class MetaCommandLstm final : public MetaCommand {
 public:
  MetaCommandLstm(D3D12DDI_HMETACOMMAND handle, Device& device, const LstmDesc& desc);

  RequiredSize RequiredParameterSize(MetaCommandStage stage, uint32_t index) const override;
  void Execute(CommandList& list, Bytes parameters) const override;

  // The kernels of the first element of a direction, and of the later ones.
  struct ElementKernels {
    KernelPlan Gemm;
    std::optional<KernelPlan> Forward;
    std::optional<KernelPlan> Backward;
  };

  const LstmDesc Desc;
  const std::array<ElementKernels, 2> Kernels;  // By LstmElement.
};

}  // namespace TORVA
