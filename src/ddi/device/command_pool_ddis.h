// The DDIs of what command lists record against: allocators up to interface 12.30, pools and
// recorders from 12.40 on.

#pragma once

#include "base/result.h"
#include "platform/ddi/command_list.h"

namespace TORVA {

struct DdiDeviceCommandAllocator {
  static uint64_t CalcPrivateCommandAllocatorSize(D3D12DDI_HDEVICE,
                                                  const CreateCommandAllocatorArgs*) noexcept;
  static HRESULT CreateCommandAllocator(D3D12DDI_HDEVICE,
                                        const CreateCommandAllocatorArgs*) noexcept;
  static void DestroyCommandAllocator(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDALLOCATOR) noexcept;
  static void ResetCommandAllocator(D3D12DDI_HCOMMANDALLOCATOR) noexcept;
};

struct DdiDeviceCommandPool {
  static uint64_t CalcPrivateCommandPoolSize(D3D12DDI_HDEVICE,
                                             const CreateCommandPoolArgs*) noexcept;
  static HRESULT CreateCommandPool(D3D12DDI_HDEVICE, const CreateCommandPoolArgs*,
                                   D3D12DDI_HCOMMANDPOOL) noexcept;
  static void DestroyCommandPool(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDPOOL) noexcept;
  static void ResetCommandPool(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDPOOL) noexcept;
};

struct DdiDeviceCommandRecorder {
  static uint64_t CalcPrivateCommandRecorderSize(D3D12DDI_HDEVICE,
                                                 const CreateCommandRecorderArgs*) noexcept;
  static HRESULT CreateCommandRecorder(D3D12DDI_HDEVICE, const CreateCommandRecorderArgs*,
                                       D3D12DDI_HCOMMANDRECORDER) noexcept;
  static void DestroyCommandRecorder(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDRECORDER) noexcept;
  static void CommandRecorderSetCommandPoolAsTarget(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDRECORDER,
                                                    D3D12DDI_HCOMMANDPOOL) noexcept;
};

}  // namespace TORVA
