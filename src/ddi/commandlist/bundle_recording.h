// The one body of all the DDIs that a bundle records. It binds the arguments to the body of direct
// lists. The caller's arrays do not last until the replay, so each DDI that takes a pointer has a
// rule here for how much to copy.

#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "commandlist/command_list.h"
#include "ddi/frames.h"
#include "platform/ddi/command_list_ddis.h"

namespace TORVA {

// A rule takes the copy and all the arguments after the list's handle.
template <auto Ddi>
inline constexpr auto CopyRule = nullptr;

namespace CopyRules {

using Copy = BundleArgumentCopy;

inline constexpr auto One = [](Copy& copy, auto& value) { copy.Keep(value, 1); };
inline constexpr auto Counted = [](Copy& copy, uint32_t count, auto&... arrays) {
  (copy.Keep(arrays, count), ...);
};
inline constexpr auto Slots = [](Copy& copy, uint32_t /*first*/, uint32_t count, auto& views) {
  copy.Keep(views, count);
};
inline constexpr auto RootConstants = [](Copy& copy, uint32_t /*parameter*/, uint32_t count,
                                         auto& values,
                                         uint32_t /*first*/) { copy.Keep(values, count); };
// The replay reads the first pixel's positions, even of a call that claims to have no pixel.
inline constexpr auto SamplePositions = [](Copy& copy, uint64_t samplesPerPixel,
                                           uint32_t pixelCount, auto& positions) {
  copy.Keep(positions, samplesPerPixel * std::max(pixelCount, 1u));
};
inline constexpr auto Targets = [](Copy& copy, uint32_t count, auto& renderTargets,
                                   bool singleRange, auto& depthStencil) {
  copy.Keep(renderTargets, singleRange ? std::min(count, 1u) : count);
  copy.Keep(depthStencil, 1);
};
inline constexpr auto MetaCommandParameters = [](Copy& copy, D3D12DDI_HMETACOMMAND,
                                                 auto& parameters,
                                                 uint64_t size) { copy.Keep(parameters, size); };
inline constexpr auto NeverRead = [](Copy&, auto...) {};

}  // namespace CopyRules

// clang-format off
template <> inline constexpr auto CopyRule<ListDdi::RsSetViewports> = CopyRules::Counted;
template <> inline constexpr auto CopyRule<ListDdi::RsSetScissorRects> = CopyRules::Counted;
template <> inline constexpr auto CopyRule<ListDdi::WriteBufferImmediate> = CopyRules::Counted;
template <> inline constexpr auto CopyRule<ListDdi::OmSetBlendFactor> = CopyRules::One;
template <> inline constexpr auto CopyRule<ListDdi::IASetIndexBuffer> = CopyRules::One;
template <> inline constexpr auto CopyRule<ListDdi::IASetVertexBuffers> = CopyRules::Slots;
template <> inline constexpr auto CopyRule<ListDdi::SOSetTargets> = CopyRules::Slots;
template <> inline constexpr auto CopyRule<ListDdi::OMSetRenderTargets> = CopyRules::Targets;
template <> inline constexpr auto CopyRule<ListDdi::RSSetShadingRate> = CopyRules::NeverRead;
template <> inline constexpr auto CopyRule<ListDdi::SetSamplePositions> =
    CopyRules::SamplePositions;
template <> inline constexpr auto CopyRule<ListDdi::SetComputeRoot32BitConstants> =
    CopyRules::RootConstants;
template <> inline constexpr auto CopyRule<ListDdi::SetGraphicsRoot32BitConstants> =
    CopyRules::RootConstants;
template <> inline constexpr auto CopyRule<ListDdi::ExecuteMetaCommand> =
    CopyRules::MetaCommandParameters;
// clang-format on

template <auto Ddi, auto Body, class... Args>
void RecordInBundle(D3D12DDI_HCOMMANDLIST hBundle, Args... args) noexcept {
  ListFrame(hBundle, [&](CommandList& bundle) {
    if (!bundle.IsBundle()) return;
    const auto bind = [&] { return [=](D3D12DDI_HCOMMANDLIST hList) { Body(hList, args...); }; };
    if constexpr ((std::is_pointer_v<Args> || ...)) {
      static_assert(!std::is_null_pointer_v<decltype(CopyRule<Ddi>)>, "this DDI needs a CopyRule");
      BundleArgumentCopy copy;
      CopyRule<Ddi>(copy, args...);
      bundle.Bundle.RecordBundleCallWithCopy(bind(), std::move(copy));
    } else {
      bundle.Bundle.RecordBundleCall(bind());
    }
  });
}

}  // namespace TORVA
