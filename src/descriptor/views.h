// Builds the descriptor of each kind of view. A view without a resource gives the null descriptor,
// and a dimension that the kind does not have gives nothing. The builders allocate nothing and take
// no lock; all but the depth-stencil one may use up this thread's pending extension record.

#pragma once

#include <algorithm>
#include <optional>

#include "descriptor/target_descriptors.h"
#include "hw/surface_state.h"
#include "platform/ddi/views.h"

namespace TORVA {

// A type of its own, so that the most frequent view can be constructed where it will lie.
struct ConstantBufferView : hw::SurfaceState {
  ConstantBufferView(ConstantBufferViewDesc view, uint32_t cacheControl) {
    if (view.BufferLocation == 0) return;
    SetType(hw::SurfaceType::Buffer);
    Set(Format, hw::SurfaceFormat::Raw);
    Set(Mocs, cacheControl);
    // A view of no bytes gets the smallest size, not one that wraps around to the largest.
    SetBufferEntries(std::max(view.SizeInBytes, 1u));
    Set(Address, view.BufferLocation);
  }
};

// The most frequent view with a resource is built where the caller keeps it, which must hold a
// null descriptor; false leaves it so, for a dimension that the kind does not have.
namespace ShaderResourceView {
bool Init(const ShaderResourceViewDesc& view, hw::SurfaceState& state);
}

namespace UnorderedAccessView {
std::optional<hw::SurfaceState> Init(const UnorderedAccessViewDesc& view);
}

namespace RenderTargetView {
std::optional<RenderTargetViewDescriptor> Init(const RenderTargetViewDesc& view);
}

hw::DepthFormat DepthFormatOf(Format format);

namespace DepthStencilView {
std::optional<DepthStencilViewDescriptor> Init(const DepthStencilViewDesc& view);
}

}  // namespace TORVA
