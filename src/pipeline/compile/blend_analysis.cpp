/*
 * Works out from factor pairs, operations, write masks and formats what a blend does to each
 * channel, without running it. The plain-write tests find blends that can be switched off, the
 * mask functions find the output channels that are stored or read, and ClassifyBlend tries a blend
 * on symbolic source values to learn when it keeps the destination or passes the source. Nothing
 * mutable is shared, and only EliminatePlainBlends changes its argument. Formats matter because
 * blending a channel that is not stored has no effect.
 */
#include "pipeline/compile/blend_analysis.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "base/bits.h"

namespace TORVA {
namespace {

using FactorSet = std::initializer_list<Blend>;

struct FactorPair {
  Blend Source;
  Blend Destination;

  bool operator==(const FactorPair&) const = default;

  bool Uses(FactorSet factors) const {
    return std::ranges::any_of(factors, [&](Blend f) { return f == Source || f == Destination; });
  }
  bool IsOneOf(std::initializer_list<FactorPair> pairs) const {
    return std::ranges::find(pairs, *this) != pairs.end();
  }
};

FactorPair ColorFactors(const RenderTargetBlendDesc& e) { return {e.SrcBlend, e.DestBlend}; }
FactorPair AlphaFactors(const RenderTargetBlendDesc& e) {
  return {e.SrcBlendAlpha, e.DestBlendAlpha};
}

// SrcAlphaSaturate belongs here because its color factor is the smaller of source alpha and 1
// minus destination alpha.
const FactorSet SourceAlphaFactors{Blend::SrcAlpha, Blend::InvSrcAlpha, Blend::SrcAlphaSaturate};
const FactorSet SecondColorFactors{Blend::Src1Color, Blend::InvSrc1Color};
const FactorSet SecondAlphaFactors{Blend::Src1Alpha, Blend::InvSrc1Alpha};

bool UsesAnywhere(const RenderTargetBlendDesc& entry, FactorSet factors) {
  return ColorFactors(entry).Uses(factors) || AlphaFactors(entry).Uses(factors);
}

bool OnlyAdds(const RenderTargetBlendDesc& entry) {
  return entry.BlendOp == BlendOperation::Add && entry.BlendOpAlpha == BlendOperation::Add;
}

// Source times one plus destination times zero is the source itself. The operation has to be Add
// as well: RevSubtract with the same factors would give the negated source.
bool WritesPlainColor(const RenderTargetBlendDesc& entry) {
  constexpr FactorPair replace{Blend::One, Blend::Zero};
  return ColorFactors(entry) == replace && entry.BlendOp == BlendOperation::Add;
}
bool WritesPlainAlpha(const RenderTargetBlendDesc& entry) {
  constexpr FactorPair replace{Blend::One, Blend::Zero};
  return AlphaFactors(entry) == replace && entry.BlendOpAlpha == BlendOperation::Add;
}

// A channel group that is masked off or not stored cannot spoil the answer. For R8Unorm with a
// full mask, written is red alone, so the alpha factors do not matter.
bool IsPlainWrite(const RenderTargetBlendDesc& entry, Format format) {
  const uint8_t written = entry.RenderTargetWriteMask & GetFormatComponentMask(format);
  return (WritesPlainColor(entry) || !(written & ColorMask::Rgb)) &&
         (WritesPlainAlpha(entry) || !(written & ColorMask::Alpha));
}

// An entry that serves several targets is judged by its own write mask, and each target only by
// the channels that its format stores: a target whose format and mask share no channel still
// keeps the blend.
bool IsPlainWriteOfSharedEntry(const RenderTargetBlendDesc& entry, Format format) {
  // Example: a mask of green alone on R8Unorm with a blending color pair. The mask has a color
  // channel, so colorIsPlain is false, and the format stores red, so the answer is false.
  // IsPlainWrite would intersect the two to nothing and answer true.
  const uint8_t stored = GetFormatComponentMask(format);
  const uint8_t written = entry.RenderTargetWriteMask;
  const bool colorIsPlain = WritesPlainColor(entry) || !(written & ColorMask::Rgb);
  const bool alphaIsPlain = WritesPlainAlpha(entry) || !(written & ColorMask::Alpha);
  return (colorIsPlain || !(stored & ColorMask::Rgb)) &&
         (alphaIsPlain || !(stored & ColorMask::Alpha));
}

// What render target 0's blend reads of the second output, given what it writes.
uint8_t SecondOutputMask(const RenderTargetBlendDesc& entry, uint8_t first) {
  // Color factors of the Src1Color kind read the second output channel by channel, so only the
  // color channels in `first` are needed. Src1Alpha factors on color need its alpha as soon as one
  // color channel is in `first`. The alpha blend reads the second output's alpha through either
  // kind of factor.
  const uint8_t color = first & ColorMask::Rgb;
  const FactorPair alpha = AlphaFactors(entry);
  const bool forColor = color && ColorFactors(entry).Uses(SecondAlphaFactors);
  const bool forAlpha = (first & ColorMask::Alpha) &&
                        (alpha.Uses(SecondColorFactors) || alpha.Uses(SecondAlphaFactors));
  return (ColorFactors(entry).Uses(SecondColorFactors) ? color : 0) |
         (forColor || forAlpha ? ColorMask::Alpha : 0);
}

// Blends are evaluated symbolically: 0 and 1 stand for themselves, and these for unknown values.
constexpr int AnySource = 2;
// With 2 and 3 as the unknowns, their inverses 1 - x come to -1 and -2, so an unknown factor is
// never mistaken for a known 0 or 1.
constexpr int AnyDestination = 3;

struct SourceValue {
  int Color;
  int Alpha;

  std::optional<int> Evaluate(Blend factor) const {
    switch (factor) {
      case Blend::Zero: return 0;
      case Blend::One: return 1;
      case Blend::SrcColor: return Color;
      case Blend::InvSrcColor: return 1 - Color;
      case Blend::SrcAlpha: return Alpha;
      case Blend::InvSrcAlpha: return 1 - Alpha;
      case Blend::DestAlpha:
      case Blend::DestColor: return AnyDestination;
      case Blend::InvDestAlpha:
      case Blend::InvDestColor: return 1 - AnyDestination;
      // The remaining factors, such as those of the second output and SrcAlphaSaturate, have no
      // symbolic value. Yields then answers false, even for a channel of 0, so a blend is never
      // credited with a property that was not shown.
      default: return std::nullopt;
    }
  }

  // Whether the two terms of a channel's sum come to these values.
  bool Yields(int channel, FactorPair factors, int sourceTerm, int destinationTerm) const {
    const auto source = Evaluate(factors.Source);
    const auto destination = Evaluate(factors.Destination);
    return source && destination && channel * *source == sourceTerm &&
           AnyDestination * *destination == destinationTerm;
  }
};

// The source terms must equal the source and the destination terms must vanish, for color and
// alpha both. There is no exemption here for an alpha that the blend leaves alone.
bool BlendPassesSource(const RenderTargetBlendDesc& entry, SourceValue source) {
  return source.Yields(source.Color, ColorFactors(entry), source.Color, 0) &&
         source.Yields(source.Alpha, AlphaFactors(entry), source.Alpha, 0);
}

// There are two ways to keep the destination: add nothing to it, or drop its own term and rebuild
// it from the source term. The second covers DestColor with Zero at a source of 1, where 1 * 3
// gives the destination's 3 back.
bool BlendKeepsDestination(const RenderTargetBlendDesc& entry, SourceValue source, bool alphaFree) {
  const auto keeps = [&](int channel, FactorPair factors) {
    return source.Yields(channel, factors, 0, AnyDestination) ||
           source.Yields(channel, factors, AnyDestination, 0);
  };
  return keeps(source.Color, ColorFactors(entry)) &&
         (alphaFree || keeps(source.Alpha, AlphaFactors(entry)));
}

bool Commutes(BlendOperation operation) {
  return operation == BlendOperation::Add || operation == BlendOperation::Min ||
         operation == BlendOperation::Max;
}

// Blending must be on, since otherwise the last pixel to arrive wins. The accepted pairs give a
// product of source and destination, a constant zero or a sum. Multiplying 0.5 by 0.2 and then by
// 0.4 gives 0.04 in either order, whereas a source-alpha mix depends on which pixel came last.
bool Commutes(const RenderTargetBlendDesc& entry, uint8_t written) {
  using enum Blend;
  const auto commute = [](FactorPair factors) {
    return factors.IsOneOf({{DestColor, Zero}, {Zero, SrcColor}, {Zero, Zero}, {One, One}});
  };
  const FactorPair alpha = AlphaFactors(entry);
  return entry.BlendEnable && Commutes(entry.BlendOp) && Commutes(entry.BlendOpAlpha) &&
         (!(written & ColorMask::Rgb) || commute(ColorFactors(entry))) &&
         (!(written & ColorMask::Alpha) || commute(alpha) ||
          alpha.IsOneOf({{Zero, SrcAlpha}, {DestAlpha, Zero}}));
}

uint8_t StoredChannels(Format format) {
  using enum Format;
  switch (format) {
    case R32G32Float:
    case R32G32Uint:
    case R32G32Sint:
    case R16G16Float:
    case R16G16Unorm:
    case R16G16Uint:
    case R16G16Snorm:
    case R16G16Sint:
    case R8G8Unorm:
    case R8G8Uint:
    case R8G8Snorm:
    case R8G8Sint: return ColorMask::Red | ColorMask::Green;
    case R11G11B10Float:
    case B5G6R5Unorm: return ColorMask::Rgb;
    case R32Float:
    case R32Uint:
    case R32Sint:
    case R16Float:
    case R16Unorm:
    case R16Uint:
    case R16Snorm:
    case R16Sint:
    case R8Unorm:
    case R8Uint:
    case R8Snorm:
    case R8Sint: return ColorMask::Red;
    case A8Unorm: return ColorMask::Alpha;
    // A format without a case counts as storing all four channels. The callers then keep a blend
    // or an output channel that might have gone, which is the harmless direction.
    default: return ColorMask::All;
  }
}

}  // namespace

uint8_t GetFormatComponentMask(Format format, ChannelOrder order) {
  const uint8_t channels = StoredChannels(format);
  if (order == ChannelOrder::RedLowest) return channels;
  // Mirrors the four bits: red and green, 0b0011, become 0b1100.
  return (channels & ColorMask::Red) << 3 | (channels & ColorMask::Green) << 1 |
         (channels & ColorMask::Blue) >> 1 | (channels & ColorMask::Alpha) >> 3;
}

bool EliminatePlainBlends(BlendDesc& blend, BoundFormats formats) {
  const bool shared = !blend.IndependentBlendEnable && formats.size() > 1;
  uint32_t plain = 0;
  for (uint32_t i = 0; i < formats.size(); ++i) {
    const RenderTargetBlendDesc& entry = blend.For(i);
    const bool isPlain =
        shared ? IsPlainWriteOfSharedEntry(entry, formats[i]) : IsPlainWrite(entry, formats[i]);
    if (entry.BlendEnable && isPlain) plain |= 1u << i;
  }
  // This also settles an empty format list, for which the count below would compare 0 with 0 and
  // report a change.
  if (plain == 0) return false;

  if (!blend.IndependentBlendEnable) {
    // The one entry can be switched off only if the blend is plain for every target that it
    // serves.
    if (std::popcount(plain) == std::ssize(formats)) {
      blend.RenderTarget[0].BlendEnable = false;
      return true;
    }
    // The formats make the one entry mean different things, so each target gets its own.
    blend.IndependentBlendEnable = true;
    // Example: color blends, alpha is replaced, and the formats are an RGBA one and A8Unorm. Only
    // target 1 is plain, so plain is 0b10; entry 0 is copied to entry 1, and blending goes off
    // there alone.
    std::fill_n(blend.RenderTarget + 1, formats.size() - 1, blend.RenderTarget[0]);
  }
  ForEachSetBit(plain, [&](uint32_t i) { blend.RenderTarget[i].BlendEnable = false; });
  return true;
}

std::array<uint8_t, MaxRenderTargets> ComputeOutputComponentMasks(const BlendDesc& blend,
                                                                  BoundFormats formats) {
  std::array<uint8_t, MaxRenderTargets> masks{};
  for (uint32_t i = 0; i < formats.size(); ++i) {
    const RenderTargetBlendDesc& entry = blend.For(i);
    masks[i] = GetFormatComponentMask(formats[i]) & entry.RenderTargetWriteMask;
    // Alpha can be needed without being stored. R8Unorm blended by SrcAlpha asks for red and
    // alpha.
    const bool blendsByAlpha = entry.BlendEnable && ColorFactors(entry).Uses(SourceAlphaFactors);
    if (blendsByAlpha || blend.AlphaToCoverageEnable) masks[i] |= ColorMask::Alpha;
  }
  // The loop does not run when no format is bound, but coverage still comes from output 0's alpha.
  if (blend.AlphaToCoverageEnable) masks[0] |= ColorMask::Alpha;
  // This has to follow the steps above, because what is needed of output 1 depends on the finished
  // mask of output 0.
  if (UsesDualSourceBlend(blend.RenderTarget[0])) {
    masks[1] |= SecondOutputMask(blend.RenderTarget[0], masks[0]);
  }
  return masks;
}

// Looks at factors only, so the caller must already know that both operations are Add, as
// ClassifyBlends does. The tests run from the strongest statement to the weakest and the first
// match wins, so their order is part of the result.
BlendClass ClassifyBlend(const RenderTargetBlendDesc& entry, bool alphaFree) {
  using enum BlendClass;
  const auto keeps = [&](int color, int alpha) {
    return BlendKeepsDestination(entry, {color, alpha}, alphaFree);
  };
  const auto passes = [&](int color, int alpha) {
    return BlendPassesSource(entry, {color, alpha});
  };

  // SrcAlpha with InvSrcAlpha in both pairs ends here: at alpha 0 the terms are 0 and 3, the
  // destination, and at alpha 1 they are the source and 0.
  if (keeps(AnySource, 0) && passes(AnySource, 1)) return KeepsIfAlphaZeroPassesIfOne;
  if (keeps(AnySource, 1) && passes(AnySource, 0)) return KeepsIfAlphaOnePassesIfZero;
  // SrcAlpha with One on color, with alpha free, keeps the destination if either color or alpha is
  // zero.
  if (keeps(AnySource, 0)) return keeps(0, AnySource) ? KeepsIfColorOrAlphaZero : KeepsIfAlphaZero;
  if (keeps(0, AnySource)) {
    return UsesAnywhere(entry, SourceAlphaFactors) ? KeepsIfColorZeroReadsAlpha : KeepsIfColorZero;
  }
  if (keeps(1, AnySource)) return KeepsIfColorOne;
  // One with InvSrcAlpha in both pairs gets this far: a zero alpha alone still adds the color, so
  // both must be zero.
  if (keeps(0, 0)) return KeepsIfAllZero;
  if (keeps(1, 1)) return KeepsIfAllOne;
  if (keeps(0, 1)) return KeepsIfColorZeroAndAlphaOne;
  return passes(AnySource, 1) ? PassesIfAlphaOne : General;
}

std::array<BlendClass, MaxRenderTargets> ClassifyBlends(const BlendDesc& blend,
                                                        const RenderTargetFormats& formats) {
  // Targets with blending off or with an operation other than Add keep this initial class.
  std::array<BlendClass, MaxRenderTargets> classes{};
  bool readsSecondAlpha = false;
  for (uint32_t i = 0; i < MaxRenderTargets; ++i) {
    const RenderTargetBlendDesc& entry = blend.For(i);
    if (!entry.BlendEnable || !OnlyAdds(entry)) continue;
    // Alpha is free if it is not written, or if its pair is Zero and One, which leaves it alone
    // for each source.
    const uint8_t written = entry.RenderTargetWriteMask & GetFormatComponentMask(formats[i]);
    const bool alphaFree =
        !(written & ColorMask::Alpha) || AlphaFactors(entry) == FactorPair{Blend::Zero, Blend::One};
    readsSecondAlpha |= UsesAnywhere(entry, SecondAlphaFactors);
    classes[i] = ClassifyBlend(entry, alphaFree);
  }
  // Output 1's alpha can be an input of another target's blend, so a class that looks at color
  // alone is not enough for it. The flag gathers all targets, which is why this waits for the end
  // of the loop.
  if (readsSecondAlpha && classes[1] == BlendClass::KeepsIfColorZero) {
    classes[1] = BlendClass::KeepsIfColorZeroReadsAlpha;
  }
  return classes;
}

bool UsesDualSourceBlend(const RenderTargetBlendDesc& entry) {
  return entry.BlendEnable &&
         (UsesAnywhere(entry, SecondColorFactors) || UsesAnywhere(entry, SecondAlphaFactors));
}

// Bit 0 is never set. With three plain targets the answer is 0b110, and if target 0 is not plain
// it is 0.
uint8_t PlainRenderTargets(const BlendDesc& blend, uint32_t count) {
  const auto isPlain = [&](uint32_t i) {
    const RenderTargetBlendDesc& entry = blend.For(i);
    return !entry.BlendEnable && !entry.LogicOpEnable &&
           entry.RenderTargetWriteMask == ColorMask::All;
  };
  uint8_t plain = 0;
  for (uint32_t i = 1; i < count; ++i) {
    if (isPlain(0) && isPlain(i)) plain |= 1u << i;
  }
  return plain;
}

bool BlendsCommute(const BlendDesc& blend, BoundFormats formats) {
  for (uint32_t i = 0; i < formats.size(); ++i) {
    // The write mask is each target's own, even where one entry serves them all.
    const uint8_t written =
        GetFormatComponentMask(formats[i]) & blend.RenderTarget[i].RenderTargetWriteMask;
    if (!Commutes(blend.For(i), written)) return false;
  }
  // With no formats the loop proves nothing, and the answer is false.
  return !formats.empty();
}

// A shared description is judged by entry 0 alone. Write masks and formats play no part.
bool BlendsAdditively(const BlendDesc& blend, uint32_t count) {
  constexpr FactorPair sum{Blend::One, Blend::One};
  return std::all_of(blend.RenderTarget,
                     blend.RenderTarget + (blend.IndependentBlendEnable ? count : 1),
                     [&](const RenderTargetBlendDesc& entry) {
                       return entry.BlendEnable && OnlyAdds(entry) && ColorFactors(entry) == sum &&
                              AlphaFactors(entry) == sum;
                     });
}

}  // namespace TORVA
