/*
 * Turns a stage record's driver-constant table into byte offsets that have been checked against
 * the stage's block. The StageConstants constructor resolves each known constant through
 * ResolveConstant and copies the root buffer promotions, noting whether one has a read length.
 */
#include "pipeline/stage_constants.h"

#include <algorithm>

#include "base/bits.h"
#include "base/exception.h"
#include "hw/field.h"

namespace TORVA {

// A record may have come from the shader cache, so its table is not taken on trust.
ConstantSlot ResolveConstant(const DriverConstants& constants, const DriverConstant& constant,
                             uint32_t size, uint32_t following) {
  if (!constant.Present) return {};
  // Added in 64 bits, so that a large index cannot wrap round to a valid one.
  const uint64_t index = uint64_t{constant.Index} + following;
  Require(index < constants.Table.View().size(), E_FAIL);
  const uint64_t offset = constants.OffsetOf(Low32(index));
  const uint64_t blockSize = uint64_t{constants.BlockCount} * DriverConstants::BlockSize;
  // The offset is compared first, because the subtraction would wrap if it lay past the end. In a
  // 64-byte block, 8 bytes at offset 60 fail, as only 4 remain.
  Require(Fits32(blockSize) && offset < blockSize && size <= blockSize - offset, E_FAIL);
  return {Low32(offset)};
}

StageConstants::StageConstants(ConstStageRecord record, GpuAddress dataAddress)
    : UploadedData(hw::CanonicalAddress(dataAddress)) {
  const DriverConstants& constants = record.Constants();
  BlockCount = constants.BlockCount;
  DataAddress = ResolveConstant(constants, constants.DataAddress, sizeof(GpuAddress));
  HeapBase = ResolveConstant(constants, constants.HeapBase, sizeof(GpuAddress));
  NullAddress = ResolveConstant(constants, constants.NullAddress, sizeof(GpuAddress));
  StaticSamplers = ResolveConstant(constants, constants.StaticSamplers, sizeof(uint32_t));

  std::ranges::copy(record.Promotions(), Promotions.begin());
  HasPromotions = std::ranges::any_of(
      Promotions, [](const RootBufferPromotion& promotion) { return promotion.ReadLength != 0; });
}

}  // namespace TORVA
