// The mips and slices that a resolve pass covers, in the order in which it takes them.

#pragma once

#include <cstdint>

#include "platform/ddi/resource.h"
#include "platform/layout/layout.h"

namespace TORVA {

struct ResolvedSlice {
  uint32_t Mip;
  uint32_t Slice;     // Of the array, or of a volume's depth.
  uint32_t EndSlice;  // One past the last that the pass covers in this mip.
};

struct SurfaceRange {
  // An index in a further plane stands for the same mip and slice as one in the first.
  SurfaceRange(const RlmLayout& layout, uint32_t subresource)
      : Layout(layout), MipCount(layout.MipCount()), SliceCount(layout.ArraySize()) {
    if (subresource == AllSubresources) return;
    FirstMip = subresource % MipCount;
    FirstSlice = subresource / MipCount % SliceCount;
    MipCount = SliceCount = 1;
  }

  template <class Visit>
  void operator()(Visit&& visit) const {
    const bool volume = Layout.Type() == RlmResourceType::Texture3D;
    for (uint32_t mip = FirstMip; mip < FirstMip + MipCount; ++mip) {
      const uint32_t end = volume ? Layout.MipDepth(mip) : FirstSlice + SliceCount;
      for (uint32_t slice = FirstSlice; slice < end; ++slice) visit(ResolvedSlice{mip, slice, end});
    }
  }

  const RlmLayout& Layout;
  uint32_t FirstMip = 0;
  uint32_t MipCount;
  uint32_t FirstSlice = 0;
  uint32_t SliceCount;  // Of the array. A volume's mips are always covered whole.
};

}  // namespace TORVA
