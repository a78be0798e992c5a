// The commands and states of the compute pipeline. The shader compiler fills most of their fields;
// the driver adds addresses, sizes and group counts.
#pragma once

#include <cstdint>
#include <string_view>

#include "hw/command.h"

namespace TORVA::hw {

struct MediaVfeState : Command<9, 0x70000007> {
  static constexpr std::string_view Name = "MEDIA_VFE_STATE";
  static constexpr Field<1, 3, 0> PerThreadScratch{};
  static constexpr OffsetField<1, 10> ScratchBase{};
  static constexpr Field<3, 6> DispatchWorkaround{};
  static constexpr Field<3, 15, 8> UrbEntryCount{};
  static constexpr Field<3, 31, 16> MaxThreads{};
  static constexpr Field<5, 15, 0> ConstantAllocationSize{};
  static constexpr Field<5, 31, 16> UrbEntrySize{};  // in units of 32 bytes
};

struct MediaStateFlush : Command<2, 0x70040000> {
  static constexpr std::string_view Name = "MEDIA_STATE_FLUSH";
};

// Names a kernel. Tables of these lie in dynamic state.
struct InterfaceDescriptor : State<8> {
  static constexpr size_t TableAlignment = 64;
  static constexpr OffsetField<0, 6> KernelStart{};
  static constexpr OffsetField<3, 5> Samplers{};
  static constexpr Field<4, 4, 0> BindingTableEntries{};
  static constexpr Field<4, 15, 5> BindingTableIndex{};     // its offset in the pool, divided by 64
  static constexpr Field<5, 31, 16> PerThreadReadLength{};  // in units of 32 bytes
  static constexpr Field<6, 9, 0> ThreadsPerGroup{};
  static constexpr Field<7, 7, 0> CrossThreadReadLength{};  // in units of 32 bytes
};

struct InterfaceDescriptorLoad : Command<4, 0x70020002> {
  static constexpr std::string_view Name = "MEDIA_INTERFACE_DESCRIPTOR_LOAD";
  static constexpr OffsetField<2, 5, 16> TableBytes{};
  static constexpr DwordField<3> TableOffset{};

  constexpr InterfaceDescriptorLoad() = default;
  constexpr InterfaceDescriptorLoad(uint64_t tableOffset, uint32_t descriptorCount) {
    Set(TableBytes, descriptorCount * sizeof(InterfaceDescriptor));
    Set(TableOffset, tableOffset);
  }
};

enum class SimdSize : uint32_t { Simd8 = 0, Simd16 = 1, Simd32 = 2 };

struct GpgpuWalker : Command<15, 0x7105000D> {
  static constexpr std::string_view Name = "GPGPU_WALKER";
  static constexpr Field<0, 8> PredicateEnable{};
  static constexpr Field<0, 10> IndirectParameters{};  // the group counts come from registers
  static constexpr Field<1, 5, 0> DescriptorIndex{};
  static constexpr Field<2, 16, 0> IndirectDataBytes{};
  static constexpr OffsetField<3, 6> IndirectDataOffset{};
  static constexpr DwordField<4> ThreadShape{};  // the two fields below, as one word
  static constexpr Field<4, 5, 0> ThreadsPerGroupMinus1{};
  static constexpr Field<4, 31, 30, SimdSize> Simd{};
  // Each dimension runs the groups from its start up to its end, exclusive.
  static constexpr DwordField<5> StartX{};
  static constexpr DwordField<7> GroupsX{};
  static constexpr DwordField<8> StartY{};
  static constexpr DwordField<10> GroupsY{};
  static constexpr DwordField<11> StartZ{};
  static constexpr DwordField<12> GroupsZ{};
  static constexpr DwordField<13> RightExecutionMask{};
  static constexpr DwordField<14> BottomExecutionMask{};
};

}  // namespace TORVA::hw
