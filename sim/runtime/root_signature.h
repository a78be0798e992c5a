// Root signatures. Failures are thrown.
//
//   const RootSignature signature(device, {RootConstantsAt(0, 4), RootTable(textures)});

#pragma once

#include <cstdint>
#include <vector>

#include "platform/ddi/root_signature.h"
#include "sim/runtime/object.h"

namespace TORVA::sim {

constexpr RootParameter RootConstantsAt(uint32_t shaderRegister, uint32_t count,
                                        ShaderVisibility visibility = ShaderVisibility::All) {
  return {.ParameterType = RootParameterType::Constants,
          .Constants = {.ShaderRegister = shaderRegister, .Num32BitValues = count},
          .Visibility = visibility};
}

constexpr RootParameter RootViewAt(uint32_t shaderRegister, RootParameterType type,
                                   ShaderVisibility visibility = ShaderVisibility::All) {
  return {.ParameterType = type, .Descriptor = {shaderRegister}, .Visibility = visibility};
}

// The range must last until the signature is created.
constexpr RootParameter RootTable(const DescriptorRange& range,
                                  ShaderVisibility visibility = ShaderVisibility::All) {
  return {.ParameterType = RootParameterType::DescriptorTable,
          .DescriptorTable = {1, &range},
          .Visibility = visibility};
}

class RootSignature : public Object<TORVA::RootSignature> {
 public:
  // Without an object, it stands for the null handle.
  RootSignature() = default;

  // Interface 12.2 gets the description in version 1.0, which has no flags on ranges and views.
  RootSignature(Device& device, const std::vector<RootParameter>& parameters,
                const std::vector<StaticSampler>& samplers = {}, uint32_t flags = 0);
};

}  // namespace TORVA::sim
