// What the patch programs of command signatures are given at each execution (the run-time
// parameters, 84 dwords), and how a compiled patch program carries its create-time inputs.

#pragma once

#include <cstddef>
#include <cstdint>

namespace TORVA {

inline constexpr uint32_t PatchStageCount = 5;  // vertex, hull, domain, geometry, pixel

struct PatchParameters {
  uint32_t UseCountBuffer;
  uint32_t MaxCommandCount;
  // The commands' own data: dispatches' constant data, draws' root-argument blocks.
  uint32_t CommandDataLow;
  uint32_t CommandDataHigh;  // bits 47:32, sign-extended
  uint32_t CommandDataStride;
  uint32_t OmitBatchEnd;
  // Draws, by stage: the stage's block of driver constants,
  uint32_t SlotLength[PatchStageCount];  // in 32-byte units
  uint32_t SlotAddress[2 * PatchStageCount];
  // the root constant-buffer view that the compiler promoted: the first of its root patches, or
  // `NoPatch` when the command does not set it,
  int32_t PromotionPatchIndex[PatchStageCount];
  uint32_t PromotionReadLength[PatchStageCount];
  uint32_t PromotionOffset[PatchStageCount];       // added to the view's address
  uint32_t PromotionAddress[2 * PatchStageCount];  // the view as the list has it
  uint32_t RootBufferLength[PatchStageCount];      // in 32-byte units, in bits 31:16
  uint32_t SlotAndPromotionLengths[PatchStageCount];
  uint32_t Reserved56[2];
  // Dispatches: what their walkers take of the pipeline state.
  uint32_t WalkerDataLength;
  uint32_t WalkerThreadShape;
  uint32_t WalkerRightMask;
  uint32_t WalkerBottomMask;
  uint32_t Reserved62[9];
  uint32_t MeshRootValue;
  uint32_t MeshHasDrawRoot;
  uint32_t Reserved73[2];
  uint32_t RayMode;
  uint32_t Reserved76[8];

  static constexpr int32_t NoPatch = -2;
};
static_assert(sizeof(PatchParameters) == 84 * sizeof(uint32_t));
static_assert(offsetof(PatchParameters, SlotLength) == 6 * sizeof(uint32_t));
static_assert(offsetof(PatchParameters, PromotionPatchIndex) == 21 * sizeof(uint32_t));
static_assert(offsetof(PatchParameters, RootBufferLength) == 46 * sizeof(uint32_t));
static_assert(offsetof(PatchParameters, WalkerDataLength) == 58 * sizeof(uint32_t));
static_assert(offsetof(PatchParameters, MeshRootValue) == 71 * sizeof(uint32_t));
static_assert(offsetof(PatchParameters, RayMode) == 75 * sizeof(uint32_t));

// The parameters of a patch program's root signature, after its table of static inputs.
enum class PatchArgument : uint32_t {
  Arguments = 1,      // the argument buffer, from the argument offset
  Count = 2,          // the count buffer, from the count offset, or 0
  InheritedRoot = 3,  // the root arguments or constant data in force at the call
  Commands = 4,       // the command buffer: the first slot of the template
  CommandData = 5,    // as `PatchParameters::CommandDataLow`
  Parameters = 6,     // the `PatchParameters`
};

// A compiled patch program's static constant data begins with this, then holds the command
// template (padded to dwords), the command patches and the root-argument patches (two dwords
// each: destination, source), and the create-time constants. The kernel is the program's record,
// whose parameter 0 is the byte offset of the static constant data in the constant data, and whose
// parameters 1 to 6 are the offsets of the root parameters that `PatchArgument` names.
struct PatchInputs {
  uint32_t TemplateSize;
  uint32_t CommandPatchCount;
  uint32_t RootPatchCount;
  uint32_t ConstantWords;
};

}  // namespace TORVA
