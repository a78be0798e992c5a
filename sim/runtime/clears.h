// Clears and discards, as an application records them. Failures are thrown.
//
//   ClearTarget(list, targets.Cpu(0), {0, 0, 0, 1});

#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/bits.h"
#include "sim/runtime/command_list.h"

namespace TORVA::sim {

// None stands for the whole view.
using RectList = std::vector<Rect>;

inline void ClearTarget(CommandList& list, D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                        const std::array<float, 4>& color, const RectList& rects = {}) {
  // With no rectangles the count is 0 while data() may or may not be null, so the count is what
  // tells the driver that there are none.
  list.Check(ListDdi::ClearRenderTargetView, view, color.data(), Low32(rects.size()), rects.data());
}

// Both values are passed whatever `flags` selects: a call that names depth alone still hands over
// stencil 0.
inline void ClearDepthStencil(CommandList& list, D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                              ClearFlags flags, float depth, uint8_t stencil = 0,
                              const RectList& rects = {}) {
  list.Check(ListDdi::ClearDepthStencilView, view, flags, depth, stencil, Low32(rects.size()),
             rects.data());
}

inline void ClearUint(CommandList& list, D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                      D3D10DDI_HRESOURCE resource, const std::array<uint32_t, 4>& values,
                      const RectList& rects = {}) {
  // The empty braces stand for the argument ahead of `view`, which in D3D12's call of the same
  // name is the GPU descriptor handle. The driver thus gets a zero there and has the CPU handle
  // and the resource to go by.
  list.Check(ListDdi::ClearUnorderedAccessViewUint, {}, view, resource, values.data(),
             Low32(rects.size()), rects.data());
}

inline void ClearFloat(CommandList& list, D3D12DDI_CPU_DESCRIPTOR_HANDLE view,
                       D3D10DDI_HRESOURCE resource, const std::array<float, 4>& values,
                       const RectList& rects = {}) {
  // The first argument is left empty as in ClearUint.
  list.Check(ListDdi::ClearUnorderedAccessViewFloat, {}, view, resource, values.data(),
             Low32(rects.size()), rects.data());
}

inline void Discard(CommandList& list, D3D10DDI_HRESOURCE resource,
                    const DiscardRegion* region = nullptr) {
  // A null region is passed on as it is, and in D3D12 it means the whole resource.
  list.Check(ListDdi::DiscardResource, resource, region);
}

}  // namespace TORVA::sim
