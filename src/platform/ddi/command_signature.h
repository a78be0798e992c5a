// The runtime's description of a command signature: what one command of an ExecuteIndirect call
// holds, argument by argument, in the application's argument buffer.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ddi/handles.h"

namespace TORVA {

enum class IndirectArgumentType : uint32_t {
  Draw = 0,
  DrawIndexed = 1,
  Dispatch = 2,
  VertexBufferView = 3,
  IndexBufferView = 4,
  Constant = 5,
  ConstantBufferView = 6,
  ShaderResourceView = 7,
  UnorderedAccessView = 8,
  DispatchRays = 9,
  DispatchMesh = 10,
};

struct IndirectArgumentDesc {
  IndirectArgumentType Type;
  uint32_t SlotOrRootParameter;      // a vertex buffer's slot; a root argument's parameter index
  uint32_t DestOffsetIn32BitValues;  // root constants only
  uint32_t Num32BitValuesToSet;      // root constants only
};
static_assert(sizeof(IndirectArgumentDesc) == 16);

struct CreateCommandSignatureArgs {
  uint32_t ByteStride;
  uint32_t NumArgumentDescs;
  const IndirectArgumentDesc* ArgumentDescs;
  D3D12DDI_HROOTSIGNATURE RootSignature;  // may be null
  uint32_t NodeMask;
};
static_assert(offsetof(CreateCommandSignatureArgs, ArgumentDescs) == 8);
static_assert(offsetof(CreateCommandSignatureArgs, RootSignature) == 16);

}  // namespace TORVA
