// How a device watches shader constants in order to specialise pipelines for their values. Constant
// once the device exists.

#pragma once

#include <array>
#include <cstdint>

#include "platform/shader_stage.h"

namespace TORVA {

struct ProfilingSettings {
  static constexpr uint32_t Off = 0xFFFFFFFF;

  // What a value must reach to be selected.
  struct Selection {
    uint32_t MinimumIntervals;
    uint32_t MinimumPasses;
  };

  explicit ProfilingSettings(bool disabled) : Disabled(disabled) { StageLimits.fill(Off); }

  bool UnstableCountsAsPass = false;
  uint32_t IntervalsToProfile = 20;
  Selection LongIntervalSelection{8, 8};
  Selection ShortIntervalSelection{16, 16};
  uint32_t LongIntervalThreshold = 1000;
  bool RootConstantCandidates = false;
  bool TableCandidates = false;
  std::array<uint32_t, ShaderStageLimit> StageLimits;
  uint32_t VariantLimit = 16;  // For each pipeline state.
  uint32_t MaxValuesPerConstant = 5;

  // No profile records are made, and so mapped heaps need not be registered either.
  bool Disabled;
};

}  // namespace TORVA
