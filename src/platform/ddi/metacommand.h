// The records by which the runtime learns of the metacommands and their parameters.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/guid.h"

namespace TORVA {

enum class MetaCommandStage : uint32_t { Creation = 0, Initialization = 1, Execution = 2 };

struct MetaCommandDescRecord {
  Guid Id;
  const wchar_t* Name;
  uint32_t InitializationDirtyState;
  uint32_t ExecutionDirtyState;
};
static_assert(sizeof(MetaCommandDescRecord) == 32);

enum class MetaCommandParameterType : uint32_t {
  Float = 0,
  Uint64 = 1,
  GpuVirtualAddress = 2,
  GpuDescriptorHandle = 4,  // Of the shader-visible heap of resource views.
};

enum class MetaCommandParameterFlags : uint32_t { Input = 1, Output = 2, InputOutput = 3 };

struct MetaCommandParameterDesc {
  const wchar_t* Name;
  MetaCommandParameterType Type;
  MetaCommandParameterFlags Flags;
  uint32_t RequiredResourceState;  // Unordered access for resources and buffers.
  uint32_t StructureOffset;

  bool operator==(const MetaCommandParameterDesc&) const = default;
};
static_assert(sizeof(MetaCommandParameterDesc) == 24);

}  // namespace TORVA
