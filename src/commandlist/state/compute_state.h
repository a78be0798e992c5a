// What a list remembers of the GPGPU pipeline from one dispatch to the next. Dispatches and
// metacommands each have a record.

#pragma once

#include <cstdint>
#include <vector>

#include "commandlist/pipeline_kind.h"
#include "device/memory/chunk_list.h"
#include "hw/compute_commands.h"

namespace TORVA {

// Consecutive kernels share a thread configuration and a table of descriptors, whose commands are
// updated where they lie.
struct ComputeState {
  hw::InterfaceDescriptor& CurrentDescriptor() const {
    return reinterpret_cast<hw::InterfaceDescriptor*>(DescriptorTable.Cpu)[DescriptorIndex];
  }

  const PipelineKind Kind;  // Whose stream takes the commands.
  const uint32_t TableCapacity;

  hw::MediaVfeState* LastVfeState = nullptr;
  hw::InterfaceDescriptorLoad* LastDescriptorLoad = nullptr;
  StreamPosition DescriptorTable;
  uint32_t DescriptorIndex = 0;
  bool DescriptorInUse = false;  // A walker names the current descriptor, so it must not change.
  // The current descriptor has its kernel's binding table, and that table's heaps are in force.
  bool BindingsPrepared = false;

  bool Rebuild = false;  // A pipeline switch has come between: the last state cannot be extended.
  bool HeaderWritten = false;
  bool DescriptorLoadPending = false;
};

// The application's last dispatch.
struct DispatchState {
  GpuAddress ConstantData = 0;  // Root arguments, driver constants and static constants.
  uint32_t ConstantDataSize = 0;
  std::byte* DriverConstants = nullptr;      // Inside that data. Null when the kernel has none.
  std::vector<std::byte> PreparedArguments;  // For kernels that take them in a form of their own.
  StreamPosition LastWalker;
  bool IsIndirect = false;
};

}  // namespace TORVA
