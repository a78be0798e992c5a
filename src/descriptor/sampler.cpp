/*
 * Encodes application samplers and static samplers as hardware sampler states. Static samplers are
 * first rewritten as ordinary descriptions, so both kinds go through Init. Its steps fill one
 * state in turn: addressing, filters, levels of detail, rounding, requested texel weights and
 * border colour. Rounding reads back the filters and so has to follow them. Adapter settings can
 * force anisotropy or forbid negative bias.
 */
#include "descriptor/sampler.h"

#include <algorithm>
#include <cmath>

#include "device/device.h"
#include "device/pending_extension.h"

namespace TORVA {
namespace {

constexpr float LodScale = 256.0f;  // Levels of detail have eight fraction bits.

hw::AddressControl AddressControlOf(AddressMode mode) {
  switch (mode) {
    case AddressMode::Mirror: return hw::AddressControl::Mirror;
    case AddressMode::Clamp: return hw::AddressControl::Clamp;
    case AddressMode::Border: return hw::AddressControl::Border;
    case AddressMode::MirrorOnce: return hw::AddressControl::MirrorOnce;
    // Wrap also stands in for values outside the enumeration.
    default: return hw::AddressControl::Wrap;
  }
}

// The hardware puts the texel on the left of the comparison and names the case that fails.
hw::CompareFunction ShadowFunctionOf(const SamplingRules& rules) {
  using enum hw::CompareFunction;
  if (rules.Filter.Reduction != FilterReduction::Comparison) return Never;
  switch (rules.Comparison) {
    // Less passes when the reference is below the texel. It fails when the texel is less than or
    // equal to the reference, hence LessEqual.
    case ComparisonFunc::Less: return LessEqual;
    case ComparisonFunc::Equal: return NotEqual;
    case ComparisonFunc::LessEqual: return Less;
    case ComparisonFunc::Greater: return GreaterEqual;
    case ComparisonFunc::NotEqual: return Equal;
    case ComparisonFunc::GreaterEqual: return Greater;
    case ComparisonFunc::Always: return Never;
    default: return Always;
  }
}

hw::MapFilter MapFilterOf(FilterType type) {
  return type == FilterType::Linear ? hw::MapFilter::Linear : hw::MapFilter::Point;
}

void EncodeFilters(hw::SamplerState& state, const SamplingRules& rules, uint32_t forcedAnisotropy) {
  constexpr uint32_t MaxAnisotropy = 16;
  const SamplerFilter filter = rules.Filter;
  // Forcing upgrades trilinear filters alone, and never comparison filters, whose results shadow
  // lookups depend on.
  const bool forced = forcedAnisotropy != 0 && filter.IsTrilinear() &&
                      filter.Reduction != FilterReduction::Comparison;
  // An application's anisotropic filter with a maximum of 1 takes the plain branch. For other
  // maxima, a forced level replaces the application's own.
  if (forced || (filter.IsAnisotropic() && rules.MaxAnisotropy != 1)) {
    const uint32_t level = forcedAnisotropy != 0 ? forcedAnisotropy : rules.MaxAnisotropy;
    state.Set(state.MinFilter, hw::MapFilter::Anisotropic);
    state.Set(state.MagFilter, hw::MapFilter::Anisotropic);
    // The field counts in steps of two from 2: a level of 16 gives 7, 5 gives 2, and both 1 and 2
    // give 0. The clamp also keeps a level of 0 from wrapping.
    state.Set(state.MaxAnisotropy, (std::clamp(level, 1u, MaxAnisotropy) - 1) / 2);
  } else {
    state.Set(state.MinFilter, MapFilterOf(filter.Min));
    state.Set(state.MagFilter, MapFilterOf(filter.Mag));
  }
  state.Set(state.MipMode,
            filter.Mip == FilterType::Point ? hw::MipFilter::Point : hw::MipFilter::Linear);
  // This follows the filter that the application asked for, so a trilinear filter with forced
  // anisotropy leaves it off.
  state.Set(state.AnisotropicAlgorithm, filter.IsAnisotropic());
  state.Set(state.ReductionType, hw::Reduction{ToUnderlying(filter.Reduction)});
  // Relies on the order of the enumeration, in which minimum and maximum come after standard and
  // comparison.
  state.Set(state.ReductionEnable, filter.Reduction >= FilterReduction::Minimum);
  state.Set(state.ShadowFunction, ShadowFunctionOf(rules));
}

int32_t ToFixedLod(float lod, float lowest, float highest) {
  // NaN would pass through the clamp, and converting it to an integer is undefined, so it becomes
  // 0. Other values lose what lies below 1/256: 2.5 becomes 640.
  return std::isnan(lod) ? 0 : static_cast<int32_t>(std::clamp(lod, lowest, highest) * LodScale);
}

void EncodeLods(hw::SamplerState& state, const SamplerDesc& desc, bool noNegativeBias) {
  constexpr float HighestLod = 14.0f;
  constexpr float LowestBias = -16.0f;
  constexpr float HighestBias = 16.0f - 1 / LodScale;  // 16 itself would read as -16.
  constexpr int32_t Fraction = 0xFF, Half = 0x80;

  // For a point mip filter, 3.25 becomes 832 and is cut to 768, which is level 3. 3.75 becomes
  // 960, has the half bit set and stays.
  int32_t maxLod = ToFixedLod(desc.MaxLOD, 0.0f, HighestLod);
  // A point filter would not round this fraction up to the next level.
  if (desc.Rules.Filter.Mip == FilterType::Point && (maxLod & Half) == 0) maxLod &= ~Fraction;
  state.Set(state.MaxLod, maxLod);
  state.Set(state.MinLod, ToFixedLod(desc.MinLOD, 0.0f, HighestLod));
  // When negative bias is barred the lower bound is 0, so -1.5 becomes 0 instead of -384.
  state.Set(state.LodBias,
            ToFixedLod(desc.Rules.MipLODBias, noNegativeBias ? 0.0f : LowestBias, HighestBias));
}

// An extension record can ask for the filter weight of texels that are null or in the border.
void TakeTexelWeightRequest(hw::SamplerState& state) {
  constexpr uint64_t FlagsField = 48, FlagsFieldOfSecondRevision = 40;
  const auto record =
      PendingExtension::Take(ExtensionFunction::Sampler, ExtensionFunction::Sampler2);
  if (!record) return;
  // The two revisions of the record keep their flags at different offsets, so the function that it
  // was sent with picks the offset.
  const auto flags = record->ReadOrZero<uint32_t>(
      record->Function() == ExtensionFunction::Sampler ? FlagsField : FlagsFieldOfSecondRevision);
  state.Set(state.NullTexelWeight, TestBit(flags, 0));
  state.Set(state.BorderTexelWeight, TestBit(flags, 1));
}

std::array<float, 4> ColorOf(StaticBorderColor color) {
  switch (color) {
    case StaticBorderColor::OpaqueBlack: return {0.0f, 0.0f, 0.0f, 1.0f};
    case StaticBorderColor::OpaqueWhite: return {1.0f, 1.0f, 1.0f, 1.0f};
    // Any other value gives zero in all four channels, which is transparent black.
    default: return {};
  }
}

}  // namespace

hw::SamplerState Sampler::Init(Device& device, const SamplerDesc& desc) {
  const Adapter& adapter = device.GetAdapter();
  hw::SamplerState state;
  state.Set(state.AddressU, AddressControlOf(desc.Rules.AddressU));
  state.Set(state.AddressV, AddressControlOf(desc.Rules.AddressV));
  state.Set(state.AddressW, AddressControlOf(desc.Rules.AddressW));
  EncodeFilters(state, desc.Rules, adapter.Settings.ForcedAnisotropy);
  EncodeLods(state, desc, adapter.Settings.SamplerSetting == 1);

  // Direct3D 9 applications expect point sampling to truncate its coordinates.
  const bool roundsAlways = !adapter.AilFeatures.AilD3D9on12.Marker;
  // Must follow EncodeFilters, whose filters are read back here. Each filter is judged alone, and
  // an anisotropic one counts as not point.
  state.SetRounding(roundsAlways || state.Get(state.MinFilter) != hw::MapFilter::Point,
                    roundsAlways || state.Get(state.MagFilter) != hw::MapFilter::Point);
  TakeTexelWeightRequest(state);
  // The device's table of border colours is consulted only if an address mode uses the border;
  // otherwise the offset keeps its default.
  if (desc.Rules.UsesBorder()) {
    state.Set(state.BorderColorOffset, device.BorderColors.FindOrAdd(desc.BorderColor));
  }
  return state;
}

hw::SamplerState Sampler::EncodeStaticSampler(Device& device, const StaticSampler& sampler) {
  return Init(device,
              {sampler.Rules, ColorOf(sampler.BorderColor), sampler.MinLOD, sampler.MaxLOD});
}

}  // namespace TORVA
