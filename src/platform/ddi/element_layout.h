// The runtime's description of an input element layout, and the application's own form of it.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ddi/format.h"

namespace TORVA {

inline constexpr uint32_t InputRegisterCount = 32;
inline constexpr uint32_t InputSlotCount = 32;

enum class InputClassification : uint32_t { PerVertex, PerInstance };

struct InputElementDesc {
  uint32_t InputSlot;
  uint32_t AlignedByteOffset;
  TORVA::Format Format;
  InputClassification InputSlotClass;
  uint32_t InstanceDataStepRate;
  uint32_t InputRegister;

  bool operator==(const InputElementDesc&) const = default;
};
static_assert(sizeof(InputElementDesc) == 24);

struct CreateElementLayoutArgs {
  const InputElementDesc* Elements;
  uint32_t NumElements;
};

// An element as a graphics pipeline's extension record carries it.
struct ExtensionInputElement {
  static constexpr uint32_t Append = 0xFFFFFFFF;  // Follows the slot's previous element.

  uint64_t SemanticName;
  uint32_t SemanticIndex;
  TORVA::Format Format;
  uint32_t InputSlot;
  uint32_t AlignedByteOffset;  // Or `Append`.
  InputClassification InputSlotClass;
  uint32_t InstanceDataStepRate;
};
static_assert(offsetof(ExtensionInputElement, Format) == 12 && sizeof(ExtensionInputElement) == 32);

// Where that record keeps them.
namespace ExtensionInputLayout {
inline constexpr uint32_t ElementsOffset = 40;
inline constexpr uint32_t ElementCount = 48;
}  // namespace ExtensionInputLayout

}  // namespace TORVA
