/*
 * Fills the pipeline-select commands for one kind; the register values depend on the adapter
 * family alone and are the same for both known kinds.
 */
#include "device/pipeline_select.h"

namespace TORVA {

void PipelineSelectCommands::Init(PipelineSelectKind kind, const AdapterInfo& info) {
  constexpr uint32_t FamilyAAllocation = 0x200, DefaultAllocation = 0xD0000020, ExtraAllocation = 4;

  *this = {};
  Kind = kind;
  if (kind > PipelineSelectKind::Gpgpu) return;

  // For Render, the default Select that the reset above put back is already right.
  if (kind == PipelineSelectKind::Gpgpu) Select = hw::PipelineSelect(hw::Pipeline::Gpgpu);
  Registers.L3Allocation.Set(hw::LoadRegisterImm::Value,
                             info.IsFamilyA() ? FamilyAAllocation : DefaultAllocation);
  Registers.L3AllocationExtra.Set(hw::LoadRegisterImm::Value, ExtraAllocation);
}

}  // namespace TORVA
