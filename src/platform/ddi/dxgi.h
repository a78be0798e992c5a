// The arguments of the three display functions that the driver answers.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ddi/handles.h"

namespace TORVA {

struct GammaCaps {
  uint32_t ScaleAndOffsetSupported;
  float MaxConvertedValue;
  float MinConvertedValue;
  uint32_t ControlPointCount;
  float ControlPointPositions[1025];
};

struct GetGammaCapsArgs {
  Device* pDevice;
  GammaCaps* pCaps;
};

struct SetDisplayModeArgs {
  Device* pDevice;
  D3D10DDI_HRESOURCE hResource;
};

struct PresentDurations {
  uint32_t SourceId;
  uint32_t Desired;
  uint32_t ClosestSmaller;  // Out.
  uint32_t ClosestLarger;   // Out.
};

struct CheckPresentDurationSupportArgs {
  Device* pDevice;
  PresentDurations Durations;
};

// The private data of the escape that asks the kernel-mode driver the same.
struct PresentDurationEscape {
  uint32_t PayloadSize = sizeof(PresentDurations);
  uint32_t Reserved0{};
  uint32_t Code = 102;
  uint32_t Reserved1{};
  PresentDurations Durations{};
};
static_assert(offsetof(PresentDurationEscape, Durations) == 16);
static_assert(sizeof(PresentDurationEscape) == 32);

}  // namespace TORVA
