// Where a stage expects the values that the driver hands it beside the root arguments. The
// compiler's tables are resolved when the pipeline state is created, so that a draw only adds
// offsets.

#pragma once

#include <array>
#include <cstdint>

#include "platform/compiler_stages.h"
#include "platform/ddi/handles.h"

namespace TORVA {

// A byte offset in the stage's driver-constant block. False when the stage does not read the value.
struct ConstantSlot {
  static constexpr uint32_t Absent = 0xFFFFFFFF;

  explicit operator bool() const { return Offset != Absent; }

  uint32_t Offset = Absent;
};

// The `following`th constant from `constant` on. Throws E_FAIL if its `size` bytes leave the block.
ConstantSlot ResolveConstant(const DriverConstants& constants, const DriverConstant& constant,
                             uint32_t size, uint32_t following = 0);

struct StageConstants {
  StageConstants() = default;
  StageConstants(ConstStageRecord record, GpuAddress dataAddress);

  uint32_t Size() const { return BlockCount * DriverConstants::BlockSize; }

  uint32_t BlockCount = 0;
  ConstantSlot DataAddress;     // 64 bits: `UploadedData`.
  ConstantSlot HeapBase;        // 64 bits.
  ConstantSlot NullAddress;     // 64 bits.
  ConstantSlot StaticSamplers;  // 32 bits: the root signature's first static sampler pointer.
  bool HasPromotions = false;
  GpuAddress UploadedData = 0;  // In canonical form.
  std::array<RootBufferPromotion, RootBufferPromotionCount> Promotions{};
};

}  // namespace TORVA
