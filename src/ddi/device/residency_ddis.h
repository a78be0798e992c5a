// The DDIs that page heaps, descriptor heaps and query heaps in and out.

#pragma once

#include "ddi/frames.h"

namespace TORVA {

struct DdiDeviceResidency {
  static HRESULT MakeResident(D3D12DDI_HDEVICE, MakeResidentArgs*) noexcept;
  static HRESULT Evict(D3D12DDI_HDEVICE, const EvictArgs*) noexcept;
  static HRESULT OfferResources(D3D12DDI_HDEVICE, const OfferResourcesArgs*) noexcept;
  static HRESULT ReclaimResources(D3D12DDI_HDEVICE, ReclaimResourcesArgs*) noexcept;
};

}  // namespace TORVA
