// The pipeline-state DDIs. The sibling hears of a creation from 12.30 up to build 98 of 12.80.

#pragma once

#include <cstdint>

#include "ddi/frames.h"
#include "platform/ddi/pipeline_state.h"

namespace TORVA {

// Stateless entry points that size, create and destroy pipeline states, with one creation function
// for each form of the runtime's arguments. The older forms lack members of the newest one, and
// the bodies leave those at their defaults, so that creation follows one path. A state is sized,
// created in the memory behind its handle, and finally destroyed.
struct DdiDevicePipelineState {
  static uint64_t CalcPrivatePipelineStateSize_Ddi12_30(
      D3D12DDI_HDEVICE, const CreatePipelineStateArgs_Ddi12_30*) noexcept;
  static uint64_t CalcPrivatePipelineStateSize(D3D12DDI_HDEVICE,
                                               const CreatePipelineStateArgs*) noexcept;

  // The only creation without a separate state handle, which comes inside the arguments.
  static HRESULT CreatePipelineState_Ddi12_2(D3D12DDI_HDEVICE,
                                             const CreatePipelineStateArgs_Ddi12_2*) noexcept;
  static HRESULT CreatePipelineState_Ddi12_10(D3D12DDI_HDEVICE,
                                              const CreatePipelineStateArgs_Ddi12_10*,
                                              D3D12DDI_HPIPELINESTATE) noexcept;
  // Shares its argument type with 12.10 and differs by the runtime handle.
  static HRESULT CreatePipelineState_Ddi12_20(D3D12DDI_HDEVICE,
                                              const CreatePipelineStateArgs_Ddi12_10*,
                                              D3D12DDI_HPIPELINESTATE, RuntimeHandle) noexcept;
  static HRESULT CreatePipelineState_Ddi12_30(D3D12DDI_HDEVICE,
                                              const CreatePipelineStateArgs_Ddi12_30*,
                                              D3D12DDI_HPIPELINESTATE, RuntimeHandle) noexcept;
  static HRESULT CreatePipelineState(D3D12DDI_HDEVICE, const CreatePipelineStateArgs*,
                                     D3D12DDI_HPIPELINESTATE, RuntimeHandle) noexcept;
  // Has the same signature as CreatePipelineState, so the compiler cannot catch a mix-up of the
  // two; they differ in whether the sibling is called.
  static HRESULT CreatePipelineState_Build99(D3D12DDI_HDEVICE, const CreatePipelineStateArgs*,
                                             D3D12DDI_HPIPELINESTATE, RuntimeHandle) noexcept;

  static void DestroyPipelineState(D3D12DDI_HDEVICE, D3D12DDI_HPIPELINESTATE) noexcept;

  // sizeInBytes must not be null, even when only the text is wanted.
  static HRESULT RetrieveShaderComment(D3D12DDI_HDEVICE, D3D12DDI_HPIPELINESTATE, wchar_t* buffer,
                                       uint64_t* sizeInBytes) noexcept;
};

}  // namespace TORVA
