// All that one GPU memory pool does differently from another, and the rows that several owners
// share.

#pragma once

#include <cstdint>

#include "platform/callbacks.h"
#include "platform/layout/records.h"

namespace TORVA {

// Where a pool's buffers lie. In the three windows their addresses count from the window's base.
enum class PoolMemory : uint8_t {
  Placed,        // Anywhere.
  General,       // The general-state window, from which the GPU may also execute.
  BorderColors,  // The start of the dynamic-state window, which is all that a sampler can reach.
  DynamicState,  // The rest of that window.
  Host,          // Host memory that the GPU never sees.
};

// Which memory a buffer asks for on a GPU that has its own.
enum class PoolPlacement : uint8_t { Any, CpuVisibleLocal, System };

enum class PoolCpuView : uint8_t {
  None,
  Locked,             // Deallocation ends the lock.
  LockedAndUnlocked,  // It is ended by a call of its own.
};

// When a new buffer is made resident. One that never is, is the application's to manage.
enum class PoolResidency : uint8_t { Always, WhenGpuMapped, Never };

// Any other setting overrides the runtime's choice with the pool's default priority.
enum class PoolPriority : uint32_t { Default = 0, Low = 1, Normal = 2, High = 3 };

struct PoolPolicy {
  PoolMemory Memory = PoolMemory::Placed;
  RlmUsage Usage{};
  InfoFlags ExtraFlags{};
  PoolPlacement Placement = PoolPlacement::CpuVisibleLocal;
  PoolCpuView CpuView = PoolCpuView::Locked;
  PoolResidency Residency = PoolResidency::Always;
  uint32_t DefaultPriority = D3DDDI_ALLOCATIONPRIORITY_HIGH;
  PoolPriority Priority = PoolPriority::Default;
  bool Padded = false;    // Where the GPU needs it, a page that is never handed out follows.
  bool Shadowed = false;  // With local memory, the CPU writes to a host block of the same size.
  bool Tracking = false;  // The pool lists every buffer that it has made and not destroyed.
  uint32_t HostAlignment = GpuPageSize;  // Of a host block's address and size.

  constexpr PoolPolicy WithTracking() const {
    PoolPolicy policy = *this;
    policy.Tracking = true;
    return policy;
  }
};

constexpr PoolPolicy WindowPoolPolicy(PoolMemory window, RlmUsage usage) {
  return {.Memory = window, .Usage = usage, .CpuView = PoolCpuView::LockedAndUnlocked};
}

constexpr PoolPolicy PlacedPoolPolicy(RlmUsage usage) {
  return {.Usage = usage,
          .Placement = PoolPlacement::System,
          .DefaultPriority = D3DDDI_ALLOCATIONPRIORITY_NORMAL};
}

// Memory that the application makes resident as part of a query or descriptor heap.
constexpr PoolPolicy PageablePoolPolicy(RlmUsage usage) {
  return {.Usage = usage,
          .ExtraFlags = InfoFlags::VirtuallyAddressed,
          .Residency = PoolResidency::Never};
}

inline constexpr PoolPolicy GeneralPoolPolicy =
    WindowPoolPolicy(PoolMemory::General, RlmUsage::Instructions);
inline constexpr PoolPolicy BorderColorPoolPolicy =
    WindowPoolPolicy(PoolMemory::BorderColors, RlmUsage::DynamicState);
inline constexpr PoolPolicy DynamicStatePoolPolicy =
    WindowPoolPolicy(PoolMemory::DynamicState, RlmUsage::DynamicState);
inline constexpr PoolPolicy HostPoolPolicy{.Memory = PoolMemory::Host};

inline constexpr PoolPolicy BatchPoolPolicy{.Usage = RlmUsage::BatchBuffer, .Padded = true};

// For a PlacedMemoryStream.
inline constexpr PoolPolicy StreamChunkPoolPolicy{
    .Usage = RlmUsage::BatchBuffer, .Placement = PoolPlacement::System, .Padded = true};

inline constexpr PoolPolicy KernelHeapPolicy{.Memory = PoolMemory::General,
                                             .Usage = RlmUsage::Kernels,
                                             .ExtraFlags = InfoFlags::NotCpuVisible,
                                             .Placement = PoolPlacement::Any,
                                             .CpuView = PoolCpuView::None};

// The data of pipelines. In host-backed mode a buffer of the second pool has no address at all.
inline constexpr PoolPolicy CpuVisiblePoolPolicy{.Usage = RlmUsage::ConstantBuffer,
                                                 .CpuView = PoolCpuView::LockedAndUnlocked,
                                                 .Residency = PoolResidency::WhenGpuMapped};
inline constexpr PoolPolicy GpuOnlyPoolPolicy{.Usage = RlmUsage::Kernels,
                                              .ExtraFlags = InfoFlags::NotCpuVisible,
                                              .Placement = PoolPlacement::Any,
                                              .CpuView = PoolCpuView::None,
                                              .Residency = PoolResidency::WhenGpuMapped};

}  // namespace TORVA
