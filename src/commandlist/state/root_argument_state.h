// The values that shaders read beside their resources: the application's root arguments, and the
// driver's own constants for each graphics stage.

#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>

#include "device/memory/chunk_list.h"
#include "platform/ddi/descriptor_heap.h"
#include "platform/ddi/root_signature.h"
#include "platform/shader_stage.h"

namespace TORVA {

class RootSignature;

// Constant memory is aligned to, and measured in, the size of a shader register.
inline constexpr uint32_t ConstantUnitBytes = 32;

// A block that is laid out by a root signature.
struct RootArguments {
  const RootSignature* Signature = nullptr;
  StreamPosition Block;
  bool Dirty = false;  // The next draw or dispatch has to send its constants again.
  // Draws point at the block itself, so one that a draw has used is copied before it is changed.
  // Dispatches take a copy instead.
  bool Consumed = false;
};

struct StageConstantSlot {
  StreamPosition Block;  // None while the length is 0.
  uint32_t Length = 0;   // In constant units.
  bool Consumed = false;
};

struct StageConstantState {
  static constexpr uint32_t EveryStage = (1u << ShaderStageLimit) - 1;

  StageConstantSlot& operator[](ShaderStage stage) { return Slots[ToUnderlying(stage)]; }

  std::array<StageConstantSlot, ToUnderlying(ShaderStage::Compute)> Slots;
  uint32_t Stages = 0;          // Those of the bound pipeline state.
  uint32_t PreviousStages = 0;  // Those that may still have constants of an earlier one.
};

// For AilRebindDescriptorTable: the tables that were set, by parameter and by who read them.
struct DescriptorTableKey {
  uint32_t Parameter;
  ShaderVisibility Reader;  // `All` stands for the root signature.
  uint64_t ReaderHash;

  auto operator<=>(const DescriptorTableKey&) const = default;
};
using DescriptorTableMemory = std::map<DescriptorTableKey, D3D12DDI_GPU_DESCRIPTOR_HANDLE>;

}  // namespace TORVA
