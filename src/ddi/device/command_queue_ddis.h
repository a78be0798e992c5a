// The DDIs that create and destroy command queues, and those of protected sessions, whose work is
// all the video sibling's.

#pragma once

#include "base/result.h"
#include "platform/ddi/command_queue.h"

namespace TORVA {

// The create DDI comes in two argument layouts, and device_table.cpp installs the Ddi12_2 form
// first and the plain form from 12_20 on. Destroy has one form for both.
struct DdiDeviceCommandQueue {
  // Takes no queue handle and no runtime handle as parameters, unlike CreateCommandQueue. Tables
  // that use it have their size slot answered by UnchainedSize, not by
  // CalcPrivateCommandQueueSize.
  static HRESULT CreateCommandQueue_Ddi12_2(D3D12DDI_HDEVICE,
                                            const CreateCommandQueueArgs_Ddi12_2*) noexcept;

  static uint64_t CalcPrivateCommandQueueSize(D3D12DDI_HDEVICE,
                                              const CreateCommandQueueArgs*) noexcept;
  static HRESULT CreateCommandQueue(D3D12DDI_HDEVICE, const CreateCommandQueueArgs*,
                                    D3D12DDI_HCOMMANDQUEUE, RuntimeHandle) noexcept;
  static void DestroyCommandQueue(D3D12DDI_HDEVICE, D3D12DDI_HCOMMANDQUEUE) noexcept;
};

// The arguments stay const void* here, so this interface depends on no layout of theirs.
struct DdiDeviceProtectedSession {
  static uint64_t CalcPrivateProtectedResourceSessionSize(D3D12DDI_HDEVICE,
                                                          const void* args) noexcept;
  static HRESULT CreateProtectedResourceSession(D3D12DDI_HDEVICE, const void* args,
                                                D3D12DDI_HPROTECTEDRESOURCESESSION,
                                                RuntimeHandle) noexcept;
  static void DestroyProtectedResourceSession(D3D12DDI_HDEVICE,
                                              D3D12DDI_HPROTECTEDRESOURCESESSION) noexcept;
};

}  // namespace TORVA
