// The registers of one engine context. Those that were never loaded hold 0.

#pragma once

#include <cstdint>
#include <map>

#include "base/bits.h"
#include "hw/registers.h"

namespace TORVA::sim {

class RegisterFile {
 public:
  uint32_t Get(hw::Register reg) const {
    const auto found = m_values.find(reg);
    return found == m_values.end() ? 0 : found->second;
  }
  uint64_t Get64(hw::Register low) const {
    return uint64_t{Get(hw::HighHalf(low))} << 32 | Get(low);
  }

  // A control register takes only those of its 16 bits that the value's high half unmasks.
  void Set(hw::Register reg, uint32_t value) {
    const uint32_t changed = IsControlRegister(reg) ? value >> 16 : ~0u;
    m_values[reg] = (Get(reg) & ~changed) | (value & changed);
  }
  void Set64(hw::Register low, uint64_t value) {
    Set(low, Low32(value));
    Set(hw::HighHalf(low), High32(value));
  }

 private:
  static bool IsControlRegister(hw::Register reg) {
    using enum hw::Register;
    return reg == StateFetchControl || reg == RenderEngineControl || reg == PreemptionControl ||
           reg == RenderCacheControl || reg == PixelBackendControl || reg == EuFusionControl ||
           reg == RasterControl || reg == BlitterTilingControl;
  }

  std::map<hw::Register, uint32_t> m_values;
};

}  // namespace TORVA::sim
