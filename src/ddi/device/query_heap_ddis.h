// The query-heap DDIs.

#pragma once

#include "ddi/frames.h"
#include "resource/query_heap.h"

namespace TORVA {

// Sizes, creates and destroys query heaps, handing the frames the sibling's matching call each
// time; creation builds a QueryHeap behind the runtime's handle from arguments that must not be
// null, and the size on the driver's side does not depend on them.
struct DdiDeviceQueryHeap {
  static uint64_t CalcPrivateQueryHeapSize(D3D12DDI_HDEVICE hDevice,
                                           const QueryHeapArgs* args) noexcept {
    return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateQueryHeapSize, args));
  }

  static HRESULT CreateQueryHeap(D3D12DDI_HDEVICE hDevice, const QueryHeapArgs* args,
                                 D3D12DDI_HQUERYHEAP hHeap) noexcept {
    return ResultFrame(
        hDevice, Sibling(DeviceDdi::CreateQueryHeap, args, hHeap),
        [&](Device& device) { CreateObject<QueryHeap>(hHeap, device, Required(args)); });
  }

  static void DestroyQueryHeap(D3D12DDI_HDEVICE hDevice, D3D12DDI_HQUERYHEAP hHeap) noexcept {
    DestroyFrame(DeviceDdi::DestroyQueryHeap, hDevice, hHeap);
  }
};

}  // namespace TORVA
