/*
 * Translates the API's blend description into the packed hardware blend state and the pixel
 * shader's blend summary. PackedBlend keeps its own copy of the description, switches blending off
 * where it would have no effect, and then packs an entry for each render target. The summary is
 * read back from the first packed entry, so the two agree. The factor, function and logic codes
 * come from tables ordered by the API's enumerations.
 */
#include "pipeline/state/blend_state.h"

#include <algorithm>
#include <span>

#include "pipeline/state/code_table.h"

namespace TORVA {
namespace {

// The table is indexed by the API value, so its order must not change. Values 0, 12 and 13 name no
// factor in the API and hold Zero to keep the later ones in place: BlendFactor is 14 and finds
// ConstantColor.
hw::BlendFactor ColorFactorCode(Blend blend) {
  using enum hw::BlendFactor;
  // clang-format off
  static constexpr hw::BlendFactor Codes[] = {
      Zero,
      Zero,                One,
      SourceColor,         InverseSourceColor,
      SourceAlpha,         InverseSourceAlpha,
      DestinationAlpha,    InverseDestinationAlpha,
      DestinationColor,    InverseDestinationColor,
      SourceAlphaSaturate,
      Zero,                Zero,
      ConstantColor,       InverseConstantColor,
      Source1Color,        InverseSource1Color,
      Source1Alpha,        InverseSource1Alpha,
      ConstantAlpha,       InverseConstantAlpha,
  };
  // clang-format on
  return LookUpCode(Codes, blend);
}

// The API has one blend factor value for colour and alpha, while the hardware codes tell the
// constant's colour from its alpha. The alpha slots therefore need these two cases before the
// shared table.
hw::BlendFactor AlphaFactorCode(Blend blend) {
  if (blend == Blend::BlendFactor) return hw::BlendFactor::ConstantAlpha;
  if (blend == Blend::InvBlendFactor) return hw::BlendFactor::InverseConstantAlpha;
  return ColorFactorCode(blend);
}

hw::BlendFunction BlendFunctionCode(BlendOperation operation) {
  using enum hw::BlendFunction;
  // The API counts from 1 for Add, so the first element only fills slot 0.
  static constexpr hw::BlendFunction Codes[] = {Add, Add, Subtract, ReverseSubtract, Min, Max};
  return LookUpCode(Codes, operation);
}

hw::LogicOp LogicOpCode(LogicOperation operation) {
  using enum hw::LogicOp;
  static constexpr hw::LogicOp Codes[] = {
      Clear, Set, Copy, CopyInverted, Noop,       Invert,      And,       Nand,
      Or,    Nor, Xor,  Equivalent,   AndReverse, AndInverted, OrReverse, OrInverted};
  return LookUpCode(Codes, operation);
}

// One times the source plus zero times the destination is the source itself, the same result as
// with blending off.
bool PassesSourceThrough(Blend source, Blend destination, BlendOperation operation) {
  return source == Blend::One && destination == Blend::Zero && operation == BlendOperation::Add;
}

// Channels that the mask shuts out do not count. If only red, green and blue are written and they
// pass the source through, the answer is false whatever the alpha factors are; an empty mask gives
// false too.
bool BlendingMatters(const RenderTargetBlendDesc& target) {
  const uint8_t mask = target.RenderTargetWriteMask;
  return ((mask & ColorMask::Rgb) &&
          !PassesSourceThrough(target.SrcBlend, target.DestBlend, target.BlendOp)) ||
         ((mask & ColorMask::Alpha) &&
          !PassesSourceThrough(target.SrcBlendAlpha, target.DestBlendAlpha, target.BlendOpAlpha));
}

// The hardware applies the factors to minimum and maximum too, which the API does not.
Blend EffectiveFactor(Blend factor, BlendOperation operation) {
  // With a source of 0.5, a factor of Zero would make the minimum compare 0 instead of 0.5. One
  // leaves both operands as they are.
  return operation == BlendOperation::Min || operation == BlendOperation::Max ? Blend::One : factor;
}

hw::BlendEntry PackBlendEntry(const RenderTargetBlendDesc& target) {
  const auto color = [&](Blend b) { return ColorFactorCode(EffectiveFactor(b, target.BlendOp)); };
  const auto alpha = [&](Blend b) {
    return AlphaFactorCode(EffectiveFactor(b, target.BlendOpAlpha));
  };
  const uint8_t mask = target.RenderTargetWriteMask;

  hw::BlendEntry entry;
  entry.Set(entry.BlendEnable, target.BlendEnable != 0);
  entry.Set(entry.SourceFactor, color(target.SrcBlend));
  entry.Set(entry.DestinationFactor, color(target.DestBlend));
  entry.Set(entry.ColorFunction, BlendFunctionCode(target.BlendOp));
  entry.Set(entry.SourceAlphaFactor, alpha(target.SrcBlendAlpha));
  entry.Set(entry.DestinationAlphaFactor, alpha(target.DestBlendAlpha));
  entry.Set(entry.AlphaFunction, BlendFunctionCode(target.BlendOpAlpha));
  // The API's mask has a bit for each channel that is written, the hardware one for each that is
  // not, hence the negation. A mask of red alone sets the other three bits.
  entry.Set(entry.DisableRed, !(mask & ColorMask::Red));
  entry.Set(entry.DisableGreen, !(mask & ColorMask::Green));
  entry.Set(entry.DisableBlue, !(mask & ColorMask::Blue));
  entry.Set(entry.DisableAlpha, !(mask & ColorMask::Alpha));
  entry.Set(entry.LogicOpEnable, target.LogicOpEnable != 0);
  entry.Set(entry.LogicFunction, LogicOpCode(target.LogicOp));
  entry.Set(entry.ClampBeforeBlend);
  entry.Set(entry.ClampAfterBlend);
  entry.Set(entry.ClampRange, hw::ColorClampRange::RenderTargetFormat);
  return entry;
}

}  // namespace

BlendDesc ConvertBlendDesc(const BlendDesc_Ddi12_2& desc) {
  BlendDesc converted{desc.AlphaToCoverageEnable, desc.IndependentBlendEnable};
  std::ranges::copy(desc.RenderTarget, converted.RenderTarget);
  // Clears whatever the caller left in the padding, so that targets with equal fields do not
  // differ there.
  for (RenderTargetBlendDesc& target : converted.RenderTarget) std::ranges::fill(target.Padding, 0);
  return converted;
}

PackedBlend::PackedBlend(const BlendDesc& desc) : Desc(desc) {
  // The span covers the member copy, not the argument, so the change to BlendEnable below reaches
  // the packing. That loop must therefore run before PackBlendEntry.
  const std::span inForce(Desc.RenderTarget, Desc.IndependentBlendEnable ? MaxRenderTargets : 1);
  for (RenderTargetBlendDesc& target : inForce) {
    if (!BlendingMatters(target)) target.BlendEnable = false;
  }

  State.Set(State.AlphaToCoverage, Desc.AlphaToCoverageEnable != 0);
  // Set in every case, since each entry carries alpha factors and an alpha function of its own.
  State.Set(State.IndependentAlphaBlend);
  for (uint32_t i = 0; i < MaxRenderTargets; ++i) State.Entries[i] = PackBlendEntry(Desc.For(i));

  const hw::BlendEntry& first = State.Entries[0];
  PsBlend.Set(PsBlend.AlphaToCoverage, Desc.AlphaToCoverageEnable != 0);
  PsBlend.Set(PsBlend.HasWriteableRenderTarget, std::ranges::any_of(inForce, [](auto& target) {
                return target.RenderTargetWriteMask != 0;
              }));
  PsBlend.Set(PsBlend.BlendEnable, first.Get(first.BlendEnable));
  PsBlend.Set(PsBlend.SourceFactor, first.Get(first.SourceFactor));
  PsBlend.Set(PsBlend.DestinationFactor, first.Get(first.DestinationFactor));
  PsBlend.Set(PsBlend.SourceAlphaFactor, first.Get(first.SourceAlphaFactor));
  PsBlend.Set(PsBlend.DestinationAlphaFactor, first.Get(first.DestinationAlphaFactor));
}

}  // namespace TORVA
