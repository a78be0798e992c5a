// Builds the descriptor of each kind of view. A view without a resource gives the null descriptor,
// and a dimension that the kind does not have gives nothing. The builders allocate nothing and take
// no lock; all but the depth-stencil one may use up this thread's pending extension record.

#pragma once

#include <optional>

#include "adapter/adapter.h"
#include "descriptor/target_descriptors.h"
#include "hw/surface_state.h"
#include "platform/ddi/views.h"

namespace TORVA {

struct ConstantBufferView {
  static hw::SurfaceState Init(const Adapter& adapter, const ConstantBufferViewDesc& view) {
    if (view.BufferLocation == 0) return {};
    hw::SurfaceState state(hw::SurfaceType::Buffer, hw::SurfaceFormat::Raw);
    state.Set(state.Mocs, adapter.CacheControl(CachePolicy::ConstantBuffer));
    state.SetBufferEntries(view.SizeInBytes);
    state.Set(state.Address, view.BufferLocation);
    return state;
  }
};

struct ShaderResourceView {
  static std::optional<hw::SurfaceState> Init(const ShaderResourceViewDesc& view);
};

struct UnorderedAccessView {
  static std::optional<hw::SurfaceState> Init(const UnorderedAccessViewDesc& view);
};

struct RenderTargetView {
  static std::optional<RenderTargetViewDescriptor> Init(const RenderTargetViewDesc& view);
};

struct DepthStencilView {
  static std::optional<DepthStencilViewDescriptor> Init(const DepthStencilViewDesc& view);
};

}  // namespace TORVA
