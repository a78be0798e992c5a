/*
 * Turns shading rates into hardware state for a command list, from either of two sources.
 * RSSetShadingRate maps a fixed coarse pixel size to a rate, and EmitCoarsePixelShadingState
 * decodes an extension record into one state for each viewport.
 */
#include "draw/coarse_shading.h"

#include <array>
#include <span>

#include "platform/extension_record.h"

namespace TORVA {
namespace {

constexpr ShadingRate RateOf(CoarsePixelSize size) {
  const auto rate = [](float width, float height) {
    return ShadingRate{.MinWidth = width, .MinHeight = height};
  };
  switch (size) {
    case CoarsePixelSize::Size1x1: return rate(1, 1);
    case CoarsePixelSize::Size1x2: return rate(1, 2);
    case CoarsePixelSize::Size2x1: return rate(2, 1);
    case CoarsePixelSize::Size2x2: return rate(2, 2);
    case CoarsePixelSize::Size2x4: return rate(2, 4);
    case CoarsePixelSize::Size4x2: return rate(4, 2);
    case CoarsePixelSize::Size4x4: return rate(4, 4);
  }
  // A value outside the enumeration ends up here and gives a rate of 0 by 0 instead of an error.
  return rate(0, 0);
}

hw::CpsState ReadRequestedState(const ExtensionRecord& request, uint32_t position) {
  const auto given = request.Read<ExtensionShadingRate>(position);
  const uint32_t mode = given.Mode & hw::CpsState::Mode.Max;
  // With mode 0 the rates in the record are ignored and the state keeps its defaults.
  if (mode == 0) return {};
  return EncodeShadingRate(
      {mode, given.MinWidth, given.MinHeight, given.MaxWidth, given.MaxHeight});
}

}  // namespace

void RSSetShadingRate(CommandList& list, CoarsePixelSize size) {
  list.WriteShadingRateState(RateOf(size));
}

// False means that nothing was emitted, because the function is another one or the count is too
// large. A record too short for its fields raises E_INVALIDARG from Read, also before anything is
// emitted.
bool EmitCoarsePixelShadingState(CommandList& list, const ExtensionRecord& request) {
  std::array<hw::CpsState, MaxViewports> states;
  uint32_t count = MaxViewports;
  if (request.Function() == ExtensionFunction::UniformShadingRate) {
    states.fill(ReadRequestedState(request, UniformShadingRateRecord::Rate));
  } else if (request.Function() == ExtensionFunction::Viewports2) {
    count = request.Read<uint32_t>(ExtensionList::Count);
    // Must come before the loop, since `states` has room for MaxViewports entries and the count is
    // the application's. A count of 0 passes and emits an empty span.
    if (count > MaxViewports) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t entry = ExtensionList::Entries + i * ViewportsRecord::EntrySize;
      states[i] = ReadRequestedState(request, entry + ViewportsRecord::EntryRate);
    }
  } else {
    return false;
  }
  list.EmitShadingRates(std::span(states).first(count));
  return true;
}

}  // namespace TORVA
