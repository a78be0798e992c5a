// The barrier DDIs of direct lists.

#pragma once

#include <cstdint>

#include "platform/ddi/barrier.h"

namespace TORVA {

// Declares two generations of barrier calls, each in an older and a current record form.
// FillBarriers installs the older form first and lets the current one replace it from a given
// version or build on.
struct DdiCommandListBarrier {
  static void ResourceBarrier_V1(D3D12DDI_HCOMMANDLIST, uint32_t count,
                                 const ResourceBarrierRecord_Ddi12_2*) noexcept;
  static void ResourceBarrier(D3D12DDI_HCOMMANDLIST, uint32_t count,
                              const ResourceBarrierRecord*) noexcept;

  static void Barrier_V1(D3D12DDI_HCOMMANDLIST, uint32_t count,
                         const BarrierRecord_Build8*) noexcept;
  static void Barrier(D3D12DDI_HCOMMANDLIST, uint32_t count, const BarrierRecord*) noexcept;
};

}  // namespace TORVA
