// The LSTM metacommand's decisions. Each sequence element of each direction runs two kernels: one
// that computes the four gate pre-activations into scratch memory, and one that applies the gates,
// updates the cell state and writes the hidden outputs. The first element of a direction reads
// the initial states, every later one the outputs of the element before, so each kernel exists
// once for the first element and once for the later ones.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ml/metacommand/descriptions.h"
#include "ml/metacommand/kernel_plan.h"

namespace TORVA {

// Checks the stride alignments of the input and the sequence output, then fills missing strides.
LstmDesc CopyLstmDesc(const LstmDesc& desc);
void ValidateLstm(const LstmDesc& desc);

// Which of the two kernel sets a plan is for.
enum class LstmElement : uint8_t { Later = 0, First = 1 };

KernelPlan PlanLstmGemm(const LstmDesc& desc, LstmElement element);
KernelPlan PlanLstmElementwise(const LstmDesc& desc, LstmElement element, bool backward);

// The keys under which the kernels are cached: everything that shapes them.
#pragma pack(push, 4)
struct LstmGemmKey {
  std::array<std::byte, LstmDesc::RecordSize> Desc;
  uint8_t PassMarker;
  uint8_t Zeros[3];
  uint64_t Reverse;
};
static_assert(sizeof(LstmGemmKey) == 1976);
#pragma pack(pop)

struct LstmElementwiseKey {
  MetaCommandTensorDesc InputDesc;
  Optional<MetaCommandTensorDesc> HiddenInitDesc, CellMemInitDesc, SingleOutputDesc,
      SequenceOutputDesc, CellSingleOutputDesc;
  uint64_t Precision;
  uint64_t UseClipThreshold;
  float ClipThreshold;  // 0 without clipping.
  uint32_t Zero;
  uint64_t Reverse;
  uint64_t Direction;
  uint64_t PassMarker;
  uint64_t CoupleInputForget;
  uint64_t BindFlags;
  Activation Activations[3];
};
static_assert(sizeof(LstmElementwiseKey) == 1112);

// `reverse` is set in both kernel sets once the backward kernels are planned.
LstmGemmKey GemmKeyOf(const LstmDesc& desc, LstmElement element, bool reverse);
LstmElementwiseKey ElementwiseKeyOf(const LstmDesc& desc, LstmElement element, bool backward);

// The gate scratch, then, without a cell single output, the cell state.
uint64_t LstmCellStateOffset(const LstmDesc& desc);  // In elements.
uint64_t LstmTemporarySize(const LstmDesc& desc);

}  // namespace TORVA
