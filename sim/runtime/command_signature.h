// Command signatures. Failures are thrown.
//
//   const CommandSignature draws(device, {DrawArgument()}, 16);

#pragma once

#include <cstdint>
#include <vector>

#include "platform/ddi/command_signature.h"
#include "sim/runtime/object.h"

namespace TORVA::sim {

// For arguments that need at most one number, a slot or a root parameter according to the type.
// The remaining fields keep their defaults.
constexpr IndirectArgumentDesc IndirectArgument(IndirectArgumentType type,
                                                uint32_t slotOrParameter = 0) {
  return {.Type = type, .SlotOrRootParameter = slotOrParameter};
}

// For example, (2, 4, 1) sets four 32-bit values of root parameter 2, starting at its second
// value.
constexpr IndirectArgumentDesc RootConstantsArgument(uint32_t parameter, uint32_t count,
                                                     uint32_t destinationOffset = 0) {
  return {.Type = IndirectArgumentType::Constant,
          .SlotOrRootParameter = parameter,
          .DestOffsetIn32BitValues = destinationOffset,
          .Num32BitValuesToSet = count};
}

class CommandSignature : public Object<TORVA::CommandSignature> {
 public:
  CommandSignature() = default;
  // D3D12 asks for a root signature when an argument changes root parameters; signatures that just
  // draw or dispatch can leave it empty.
  CommandSignature(Device& device, const std::vector<IndirectArgumentDesc>& arguments,
                   uint32_t byteStride, D3D12DDI_HROOTSIGNATURE root = {});
};

}  // namespace TORVA::sim
