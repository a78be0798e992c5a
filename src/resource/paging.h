// The paging requests that heaps and resources share.

#pragma once

#include <cstdint>

#include "device/device.h"

namespace TORVA {

// Waits for a request that is pending, and throws unless the request or the wait went well.
inline void FinishPaging(const Device& device, HRESULT result, uint64_t fenceValue) {
  result = device.PagingQueue.Complete(result, fenceValue);
  if (result != E_PENDING) RequireOk(result);
}

struct PageSpan {
  uint64_t FirstPage = 0;
  uint64_t PageCount = 0;
  GpuAddress Address = 0;  // 0 for anywhere.
};

struct GpuMapping {
  HRESULT Result;  // S_OK or E_PENDING. The caller records the address before it waits.
  GpuAddress Address;
  uint64_t PagingFenceValue;
};

inline GpuMapping MapAllocation(const Device& device, const RlmLayout& layout,
                                KernelHandle allocation, const PageSpan& pages) {
  D3DDDI_MAPGPUVIRTUALADDRESS request{.hPagingQueue = device.PagingQueue.Handle,
                                      .BaseAddress = pages.Address,
                                      .hAllocation = allocation,
                                      .OffsetInPages = pages.FirstPage,
                                      .SizeInPages = pages.PageCount,
                                      .Protection = GpuProtection::Write,
                                      .DriverProtection = layout.DriverProtection()};
  if (pages.Address == 0) {
    const GpuAddressPartition& ranges = device.Info().AddressRanges;
    const GpuAddressRange& range =
        layout.UsesAlternativeRange() ? ranges.Alternative : ranges.Ordinary;
    request.MinimumAddress = range.Base;
    request.MaximumAddress = range.Limit;
  }
  const HRESULT result = device.Callbacks.Kernel(KernelCallback::MapGpuVirtualAddress, &request);
  if (result != E_PENDING) RequireOk(result);
  return {result, request.VirtualAddress, request.PagingFenceValue};
}

}  // namespace TORVA
