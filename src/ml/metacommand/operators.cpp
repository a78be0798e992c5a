#include "ml/metacommand/operators.h"

#include "device/device.h"
#include "ml/metacommand/mvn_plan.h"
#include "ml/metacommand/pooling_plan.h"
#include "ml/metacommand/refusal.h"
#include "ml/metacommand/tensor_copy.h"

namespace TORVA {
namespace {

GemmPlan ValidatedGemmPlan(const GemmDesc& desc, const AdapterInfo& info) {
  ValidateGemm(desc);
  std::optional<GemmPlan> plan = PlanGemm(desc, info);
  if (!plan) Refuse("No Shader code available");
  return std::move(*plan);
}

std::optional<KernelPlan> GemmCopyPlan(const GemmDesc& desc) {
  const bool managed = desc.ADesc.IsManaged() || desc.BDesc.IsManaged() ||
                       (desc.CDesc.Present() && desc.CDesc.Desc.IsManaged());
  // All operands share A's data type, so one copy kernel serves each of them.
  if (!managed) return std::nullopt;
  return PlanTensorCopy(desc.ADesc);
}

KernelPlan ValidatedMvnPlan(const MvnDesc& desc, const AdapterInfo& info) {
  if (info.CoreFamily < 15 || !info.Ddi.HasMvnMetaCommand()) Refuse("No normalisation here");
  ValidateMvn(desc);
  return PlanMvn(desc, info);
}

std::optional<KernelPlan> MvnCopyPlan(const MvnDesc& desc) {
  for (const Optional<MetaCommandTensorDesc>* tensor : {&desc.BiasDesc, &desc.ScaleDesc}) {
    if (tensor->Present() && tensor->Desc.IsManaged()) return PlanTensorCopy(tensor->Desc);
  }
  return std::nullopt;
}

KernelPlan ValidatedPoolingPlan(const PoolingDesc& desc, const AdapterInfo& info) {
  ValidatePooling(desc, info);
  return PlanPooling(desc);
}

std::array<MetaCommandLstm::ElementKernels, 2> ValidatedLstmPlans(const LstmDesc& desc,
                                                                  const AdapterInfo& info) {
  if (info.CoreFamily < 15) Refuse("No LSTM here");
  ValidateLstm(desc);
  const uint64_t direction = desc.Attributes.Direction;
  const bool forward = direction != static_cast<uint64_t>(LstmDirection::Backward);
  const bool backward = direction != static_cast<uint64_t>(LstmDirection::Forward);
  std::array<MetaCommandLstm::ElementKernels, 2> kernels;
  for (const LstmElement element : {LstmElement::First, LstmElement::Later}) {
    MetaCommandLstm::ElementKernels& set = kernels[static_cast<size_t>(element)];
    set.Gemm = PlanLstmGemm(desc, element);
    if (forward) set.Forward = PlanLstmElementwise(desc, element, false);
    if (backward) set.Backward = PlanLstmElementwise(desc, element, true);
  }
  return kernels;
}

// What the kernel builder does for each planned kernel.
[[noreturn]] void BuildKernels() { Throw(E_NOTIMPL); }

}  // namespace

MetaCommandGemm::MetaCommandGemm(D3D12DDI_HMETACOMMAND handle, Device& device, MetaCommandKind kind,
                                 const GemmDesc& desc)
    : MetaCommand(handle, device, kind),
      Desc(desc),
      Plan(ValidatedGemmPlan(Desc, device.Info())),
      Copy(GemmCopyPlan(Desc)) {
  BuildKernels();
}

RequiredSize MetaCommandGemm::RequiredParameterSize(MetaCommandStage stage, uint32_t index) const {
  return GemmRequiredSize(Desc, Kind, stage, index);
}

void MetaCommandGemm::Initialize(CommandList&, Bytes) const { Throw(E_NOTIMPL); }
void MetaCommandGemm::Execute(CommandList&, Bytes) const { Throw(E_NOTIMPL); }

MetaCommandMvn::MetaCommandMvn(D3D12DDI_HMETACOMMAND handle, Device& device, const MvnDesc& desc)
    : MetaCommand(handle, device, MetaCommandKind::Mvn),
      Desc(desc),
      Plan(ValidatedMvnPlan(Desc, device.Info())),
      Copy(MvnCopyPlan(Desc)) {
  BuildKernels();
}

RequiredSize MetaCommandMvn::RequiredParameterSize(MetaCommandStage stage, uint32_t index) const {
  return MvnRequiredSize(Desc, stage, index);
}

void MetaCommandMvn::Initialize(CommandList&, Bytes) const { Throw(E_NOTIMPL); }
void MetaCommandMvn::Execute(CommandList&, Bytes) const { Throw(E_NOTIMPL); }

MetaCommandPooling::MetaCommandPooling(D3D12DDI_HMETACOMMAND handle, Device& device,
                                       MetaCommandKind kind, const PoolingDesc& desc)
    : MetaCommand(handle, device, kind),
      Desc(desc),
      Plan(ValidatedPoolingPlan(Desc, device.Info())) {
  BuildKernels();
}

RequiredSize MetaCommandPooling::RequiredParameterSize(MetaCommandStage stage,
                                                       uint32_t index) const {
  return PoolingRequiredSize(Desc, Kind, stage, index);
}

void MetaCommandPooling::Execute(CommandList&, Bytes) const { Throw(E_NOTIMPL); }

MetaCommandLstm::MetaCommandLstm(D3D12DDI_HMETACOMMAND handle, Device& device, const LstmDesc& desc)
    : MetaCommand(handle, device, MetaCommandKind::Lstm),
      Desc(desc),
      Kernels(ValidatedLstmPlans(Desc, device.Info())) {
  BuildKernels();
}

RequiredSize MetaCommandLstm::RequiredParameterSize(MetaCommandStage stage, uint32_t index) const {
  return LstmRequiredSize(Desc, stage, index);
}

void MetaCommandLstm::Execute(CommandList&, Bytes) const { Throw(E_NOTIMPL); }

}  // namespace TORVA
