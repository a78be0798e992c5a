// The pipeline-library DDIs, and the single stored records of interface 12.2.

#pragma once

#include "base/result.h"
#include "platform/ddi/device_ddis.h"

namespace TORVA {

// Stateless entry points for pipeline libraries and for single stored records. A library is sized,
// created and given pipeline states by index, then sized again for serialisation and written to a
// blob that the caller supplies. The second struct carries a lone pipeline state as a record of
// its own, without a library.
struct DdiDevicePipelineLibrary {
  static uint64_t CalcPrivatePipelineLibrarySize(D3D12DDI_HDEVICE,
                                                 const PipelineLibraryArgs*) noexcept;
  static HRESULT CreatePipelineLibrary(D3D12DDI_HDEVICE, const PipelineLibraryArgs*,
                                       D3D12DDI_HPIPELINELIBRARY) noexcept;
  static void DestroyPipelineLibrary(D3D12DDI_HDEVICE, D3D12DDI_HPIPELINELIBRARY) noexcept;
  static HRESULT AddPipelineStateToLibrary(D3D12DDI_HDEVICE, D3D12DDI_HPIPELINELIBRARY,
                                           D3D12DDI_HPIPELINESTATE, uint32_t index) noexcept;
  // SerializeLibrary takes no blob size, so the caller must allocate from this answer and add no
  // pipeline states between the two calls.
  static uint64_t CalcSerializedLibrarySize(D3D12DDI_HDEVICE, D3D12DDI_HPIPELINELIBRARY) noexcept;
  static HRESULT SerializeLibrary(D3D12DDI_HDEVICE, D3D12DDI_HPIPELINELIBRARY, void* blob) noexcept;
};

struct DdiDeviceLegacy {
  // The record is allocated with malloc, and ReleaseObjectBlob frees it.
  static HRESULT QueryObjectBlob_Ddi12_2(D3D12DDI_HDEVICE, uint32_t, D3D12DDI_HPIPELINESTATE,
                                         uint64_t* size, void** blob) noexcept;
  static void ReleaseObjectBlob_Ddi12_2(D3D12DDI_HDEVICE, uint32_t, void* blob) noexcept;
  // Asked before CreateTypedObject_Ddi12_2 with the same type and record; both accept only
  // pipeline states.
  static uint64_t CalcPrivateTypedObjectSize_Ddi12_2(D3D12DDI_HDEVICE, uint32_t type, const void*,
                                                     const void* record) noexcept;
  static HRESULT CreateTypedObject_Ddi12_2(D3D12DDI_HDEVICE, uint32_t type, uint64_t required,
                                           const void* record, D3D12DDI_HPIPELINESTATE) noexcept;
};

}  // namespace TORVA
