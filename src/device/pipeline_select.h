// The ready-made commands with which a stream enters the 3D or the compute pipeline.

#pragma once

#include <cstdint>

#include "hw/common_commands.h"
#include "platform/adapter_info.h"

namespace TORVA {

enum class PipelineSelectKind : uint32_t { Render = 0, Gpgpu = 1 };

struct PipelineSelectCommands {
  struct RegisterLoads {
    hw::LoadRegisterImm L3Allocation{hw::Register::L3Allocation, 0};
    hw::LoadRegisterImm L3AllocationExtra{hw::Register::L3AllocationExtra, 0};
    hw::LoadRegisterImm Reset{hw::Register::PipelineSelectReset, 0};
  };

  PipelineSelectCommands() = default;
  PipelineSelectCommands(PipelineSelectKind kind, const AdapterInfo& info) { Init(kind, info); }

  // An unknown kind selects the 3D pipeline and leaves the register values 0.
  void Init(PipelineSelectKind kind, const AdapterInfo& info);

  // How the cache is partitioned.
  uint32_t L3Allocation() const { return Registers.L3Allocation.Get(hw::LoadRegisterImm::Value); }

  PipelineSelectKind Kind = PipelineSelectKind::Render;
  hw::PipelineSelect Select;
  RegisterLoads Registers;
};

}  // namespace TORVA
