#include "ddi/commandlist/root_signature_ddis.h"

#include "ddi/frames.h"
#include "draw/root_arguments.h"

namespace TORVA {

void DdiCommandListRootSignature::SetComputeRootSignature(D3D12DDI_HCOMMANDLIST hList,
                                                          D3D12DDI_HROOTSIGNATURE hRoot) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    if (hRoot) TORVA::SetComputeRootSignature(list, Required(hRoot));
  });
}

void DdiCommandListRootSignature::SetGraphicsRootSignature(D3D12DDI_HCOMMANDLIST hList,
                                                           D3D12DDI_HROOTSIGNATURE hRoot) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    if (hRoot) TORVA::SetGraphicsRootSignature(list, Required(hRoot));
  });
}

void DdiCommandListRootSignature::ClearRootArguments(D3D12DDI_HCOMMANDLIST hList) noexcept {
  ListFrame(hList, TORVA::ClearRootArguments);
}

void DdiCommandListRootSignature::SetComputeRootDescriptorTable(
    D3D12DDI_HCOMMANDLIST hList, uint32_t parameter,
    D3D12DDI_GPU_DESCRIPTOR_HANDLE start) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    SetDescriptorTable(PrepareComputeRootArgumentWrite(list), parameter, start);
  });
}

void DdiCommandListRootSignature::SetGraphicsRootDescriptorTable(
    D3D12DDI_HCOMMANDLIST hList, uint32_t parameter,
    D3D12DDI_GPU_DESCRIPTOR_HANDLE start) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    TORVA::SetGraphicsRootDescriptorTable(list, parameter, start);
  });
}

void DdiCommandListRootSignature::SetComputeRoot32BitConstant(D3D12DDI_HCOMMANDLIST hList,
                                                              uint32_t parameter, uint32_t value,
                                                              uint32_t firstConstant) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    SetRootConstants(PrepareComputeRootArgumentWrite(list), parameter, &value, 1, firstConstant);
  });
}

void DdiCommandListRootSignature::SetGraphicsRoot32BitConstant(D3D12DDI_HCOMMANDLIST hList,
                                                               uint32_t parameter, uint32_t value,
                                                               uint32_t firstConstant) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    SetRootConstants(PrepareRootArgumentWrite(list), parameter, &value, 1, firstConstant);
  });
}

void DdiCommandListRootSignature::SetComputeRoot32BitConstants(D3D12DDI_HCOMMANDLIST hList,
                                                               uint32_t parameter, uint32_t count,
                                                               const uint32_t* values,
                                                               uint32_t firstConstant) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    SetRootConstants(PrepareComputeRootArgumentWrite(list), parameter, values, count,
                     firstConstant);
  });
}

void DdiCommandListRootSignature::SetGraphicsRoot32BitConstants(D3D12DDI_HCOMMANDLIST hList,
                                                                uint32_t parameter, uint32_t count,
                                                                const uint32_t* values,
                                                                uint32_t firstConstant) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    SetRootConstants(PrepareRootArgumentWrite(list), parameter, values, count, firstConstant);
  });
}

void DdiCommandListRootSignature::SetComputeRootView(D3D12DDI_HCOMMANDLIST hList,
                                                     uint32_t parameter,
                                                     GpuAddress address) noexcept {
  ListFrame(hList, [&](CommandList& list) {
    SetRootAddress(PrepareComputeRootArgumentWrite(list), parameter, address);
  });
}

void DdiCommandListRootSignature::SetGraphicsRootView(D3D12DDI_HCOMMANDLIST hList,
                                                      uint32_t parameter,
                                                      GpuAddress address) noexcept {
  ListFrame(hList,
            [&](CommandList& list) { PrepareGraphicsRootArguments(list, parameter, address); });
}

}  // namespace TORVA
