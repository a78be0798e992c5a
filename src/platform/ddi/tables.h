// The DDI tables: their types, and their lengths in each interface version.

#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/ddi/version.h"
#include "platform/slot.h"

namespace TORVA {

enum class DdiTableType : uint32_t {
  DeviceCore = 0,
  CommandList = 1,
  CommandQueue = 2,
  Dxgi = 3,
  DeviceOptions = 8,
  Extension = 9,
  Type20 = 20,
  DeviceOptionsType27 = 27,
};

enum class CommandListTableVariant : uint32_t { Direct = 0, Bundle = 1 };

// Each has room for the longest form of its table.
using DeviceFuncs = FunctionTable<122>;
using CommandListFuncs = FunctionTable<73>;
using CommandQueueFuncs = FunctionTable<7>;
using DxgiFuncs = FunctionTable<21>;
using DeviceOptionFuncs = FunctionTable<4>;
using ExtensionFuncs = FunctionTable<7>;
using TableType20Funcs = FunctionTable<2>;

// Interfaces after 12.80 have the tables of 12.80.
constexpr DdiVersion TableVersion(DdiVersion version) {
  if (version.Interface > Interface12_80) version.Interface = Interface12_80;
  return version;
}

// Lengths in slots; 0 for a version that has no such table.
constexpr size_t DeviceTableLength(DdiVersion version) {
  switch (TableVersion(version).Interface) {
    case Interface12_2: return 89;
    case Interface12_10:
    case Interface12_20:
    case Interface12_30: return 92;
    case Interface12_40: return 96;
    case Interface12_50: return 114;
    case Interface12_60: return 115;
    case Interface12_70: return 121;
    case Interface12_80: return 122;
    default: return 0;
  }
}

constexpr size_t CommandListTableLength(DdiVersion version) {
  switch (TableVersion(version).Interface) {
    case Interface12_2:
    case Interface12_10: return 51;
    case Interface12_20: return 55;
    case Interface12_30:
    case Interface12_40: return 58;
    case Interface12_50: return 65;
    case Interface12_60: return 67;
    case Interface12_70: return 68;
    case Interface12_80:
      if (version.Build() < 8) return 68;
      if (version.Build() < 92) return 69;
      return version.Build() < 99 ? 70 : 73;
    default: return 0;
  }
}

// Where a device-core DDI sits in a version's table: interface 12.2 has four slots of its own in
// the middle.
constexpr uint32_t DeviceTablePosition(uint32_t position, DdiVersion version) {
  constexpr uint32_t FirstLegacySlot = 57, LegacySlotCount = 4;
  const bool shifted = version.Interface == Interface12_2 && position >= FirstLegacySlot;
  return shifted ? position + LegacySlotCount : position;
}

// A table that one thread may replace while others call through it.
template <class Table>
class SharedTable {
 public:
  template <class Signature>
  Signature* operator[](Slot<Signature> slot) const {
    return reinterpret_cast<Signature*>(m_entries[slot.Position].load(std::memory_order_acquire));
  }

  void Publish(const Table& table) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
      m_entries[i].store(table.Entries[i], std::memory_order_release);
    }
  }

 private:
  std::array<std::atomic<AnyFunction>, sizeof(Table) / sizeof(AnyFunction)> m_entries{};
};

using SharedDeviceFuncs = SharedTable<DeviceFuncs>;

}  // namespace TORVA
