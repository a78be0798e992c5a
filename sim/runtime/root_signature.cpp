/*
 * Creates a driver's root signature from a description, in the form that the device's interface
 * takes. The constructor packs its vectors into a RootSignatureDesc, CreateRootSignature picks the
 * form by version, and both forms end in CreateRootSignatureWith, which asks for the size and
 * creates with the same argument record. The descriptions only point to the caller's vectors and
 * to locals, so whatever they name has to live until the creating call returns.
 */
#include "sim/runtime/root_signature.h"

#include <list>

namespace TORVA::sim {
namespace {

template <class CalcSize, class Create, class Args>
Object<TORVA::RootSignature> CreateRootSignatureWith(Device& device, CalcSize calcSize,
                                                     Create create, const Args& args) {
  return {device, device.Check(calcSize, &args), DeviceDdi::DestroyRootSignature,
          [&](D3D12DDI_HROOTSIGNATURE handle) { device.Check(create, &args, handle); }};
}

Object<TORVA::RootSignature> CreateOldRootSignature(Device& device, const RootSignatureDesc& desc) {
  // Owns the converted ranges, one vector for each descriptor table. The parameters only point to
  // them, so both containers must last until the creation at the end.
  std::list<std::vector<DescriptorRange_0001>> tables;
  std::vector<RootParameter_0001> parameters;
  for (const RootParameter& given : desc.Parameters()) {
    RootParameter_0001& parameter = parameters.emplace_back();
    parameter.ParameterType = given.ParameterType;
    parameter.Visibility = given.Visibility;
    if (given.ParameterType == RootParameterType::DescriptorTable) {
      auto& ranges = tables.emplace_back();
      for (const DescriptorRange& range : given.DescriptorTable.Ranges()) {
        ranges.push_back({range.RangeType, range.NumDescriptors, range.BaseShaderRegister,
                          range.RegisterSpace, range.OffsetInDescriptorsFromTableStart});
      }
      // Taken after the loop, because push_back may move the ranges. The pointer then holds, since
      // this vector does not grow again.
      parameter.DescriptorTable = {given.DescriptorTable.NumDescriptorRanges, ranges.data()};
    } else if (given.ParameterType == RootParameterType::Constants) {
      parameter.Constants = given.Constants;
    } else {
      // Whatever is neither a table nor constants is taken for a view, and keeps just its register
      // and space.
      parameter.Descriptor = {given.Descriptor.ShaderRegister, given.Descriptor.RegisterSpace};
    }
  }
  const RootSignatureDesc_0001 old{desc.NumParameters, parameters.data(), desc.NumStaticSamplers,
                                   desc.StaticSamplers, desc.Flags};
  return CreateRootSignatureWith(device, DeviceDdi::CalcPrivateRootSignatureSize_Ddi12_2,
                                 DeviceDdi::CreateRootSignature_Ddi12_2,
                                 CreateRootSignatureArgs_Ddi12_2{&old});
}

Object<TORVA::RootSignature> CreateRootSignature(Device& device, const RootSignatureDesc& desc) {
  // Only this one version takes the old form; any other gets the description as it is.
  if (device.Version().Interface == Interface12_2) return CreateOldRootSignature(device, desc);
  return CreateRootSignatureWith(device, DeviceDdi::CalcPrivateRootSignatureSize,
                                 DeviceDdi::CreateRootSignature,
                                 CreateRootSignatureArgs{.Desc = &desc});
}

}  // namespace

RootSignature::RootSignature(Device& device, const std::vector<RootParameter>& parameters,
                             const std::vector<StaticSampler>& samplers, uint32_t flags)
    : Object(CreateRootSignature(device, {uint32_t(parameters.size()), parameters.data(),
                                          uint32_t(samplers.size()), samplers.data(), flags})) {}

}  // namespace TORVA::sim
