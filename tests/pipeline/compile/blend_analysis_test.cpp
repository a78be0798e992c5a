/*
 * Checks the analysis of blend states against the formats of the render targets. Most results
 * depend on which channels a target both has and lets through its write mask, as bits with red 1,
 * green 2, blue 4 and alpha 8. From these the code under test switches off blends that amount to
 * plain writes, works out what the pixel shader must output, sorts blends into classes, and
 * decides whether the order of pixels matters.
 */
#include "pipeline/compile/blend_analysis.h"

#include <gmock/gmock.h>

#include <vector>

namespace TORVA::test {
namespace {

using testing::ElementsAre;

constexpr Format Rgba = Format::R8G8B8A8Unorm;
constexpr Format RedGreen = Format::R16G16Float;

// One entry that serves every render target.
BlendDesc Blending(Blend source, Blend destination, Blend sourceAlpha, Blend destinationAlpha,
                   uint8_t mask = ColorMask::All) {
  // IndependentBlendEnable stays false, so entry 0 supplies the factors for all targets. The other
  // entries are filled alike but are not in force.
  BlendDesc desc{};
  std::ranges::fill(
      desc.RenderTarget,
      RenderTargetBlendDesc{true, false, source, destination, BlendOperation::Add, sourceAlpha,
                            destinationAlpha, BlendOperation::Add, LogicOperation::NoOp, mask});
  return desc;
}

TEST(BlendAnalysis, KnowsTheChannelsOfAFormatInBothOrders) {
  // The second mask is the first with its four bits mirrored: 3 is 0011 and becomes 1100, which is
  // 12, and 7 becomes 14.
  const uint32_t cases[][3] = {{28, 15, 15}, {49, 3, 12}, {40, 15, 15}, {85, 7, 14},
                               {62, 1, 8},   {65, 8, 1},  {55, 15, 15}};
  for (const auto& [format, forward, reverse] : cases) {
    EXPECT_EQ(GetFormatComponentMask(Format{format}), forward) << format;
    EXPECT_EQ(GetFormatComponentMask(Format{format}, ChannelOrder::AlphaLowest), reverse) << format;
  }
}

TEST(BlendAnalysis, SwitchesOffOnlyTheBlendsThatArePlainWrites) {
  using enum Blend;
  const struct {
    std::vector<Format> Formats;
    bool Changed, Independent;
    std::vector<uint32_t> Enables;
  } cases[] = {
      {{}, false, false, {1, 1, 1}},
      {{Rgba}, false, false, {1, 1, 1}},
      {{RedGreen}, true, false, {0, 1, 1}},
      {{RedGreen, RedGreen}, true, false, {0, 1, 1}},
      {{Rgba, RedGreen}, true, true, {1, 0, 1}},
      {{RedGreen, Rgba}, true, true, {0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    // Colour is One and Zero, a plain write, and only alpha really blends. A target without alpha
    // can therefore do without blending, while an RGBA target cannot.
    BlendDesc desc = Blending(One, Zero, SrcAlpha, One);
    // A marker in an entry that is not in force. When the targets need different answers,
    // independent blending is turned on and entry 0 must be copied over it first, or target 1
    // would start using DestColor.
    desc.RenderTarget[1].SrcBlend = DestColor;
    EXPECT_EQ(EliminatePlainBlends(desc, c.Formats), c.Changed);
    EXPECT_EQ(desc.IndependentBlendEnable, c.Independent);
    EXPECT_EQ(desc.RenderTarget[1].SrcBlend, c.Independent ? One : DestColor);
    for (size_t i = 0; i < c.Enables.size(); ++i) {
      EXPECT_EQ(desc.RenderTarget[i].BlendEnable, c.Enables[i]) << i;
    }
  }

  // A blue-only mask on a red-only target: the target's own entry is dropped, but an entry that
  // serves several targets keeps blending, since the red channel alone does not make it plain.
  const BlendDesc blue = Blending(SrcAlpha, InvSrcAlpha, One, Zero, ColorMask::Blue);
  const struct {
    std::vector<Format> Formats;
    bool Changed;
  } masked[] = {{{Format::R32Float}, true},
                {{Format::R32Float, Rgba}, false},
                {{Format::R32Float, Format::R32Float}, false}};
  for (const auto& c : masked) {
    SCOPED_TRACE(c.Formats.size());
    BlendDesc desc = blue;
    EXPECT_EQ(EliminatePlainBlends(desc, c.Formats), c.Changed);
    EXPECT_FALSE(desc.IndependentBlendEnable);
    EXPECT_EQ(desc.RenderTarget[0].BlendEnable, !c.Changed);
  }
}

TEST(BlendAnalysis, AsksThePixelShaderForWhatIsStoredOrBlendedWith) {
  using enum Blend;
  const auto masks = [](const BlendDesc& desc, std::vector<Format> formats) {
    const auto all = ComputeOutputComponentMasks(desc, formats);
    return std::vector<int>(all.begin(), all.begin() + 3);
  };
  EXPECT_THAT(masks(Blending(One, One, One, One, 13), {Rgba, RedGreen}), ElementsAre(13, 1, 0));
  // The target stores red and green, 3, but the blend also reads the source alpha, 8, so the
  // shader must output 11.
  EXPECT_THAT(masks(Blending(SrcAlpha, One, One, One), {RedGreen}), ElementsAre(11, 0, 0));
  EXPECT_THAT(masks(Blending(One, Src1Color, One, One), {RedGreen}), ElementsAre(3, 3, 0));
  EXPECT_THAT(masks(Blending(Src1Alpha, One, One, One), {RedGreen}), ElementsAre(3, 8, 0));
  EXPECT_THAT(masks(Blending(One, One, Src1Color, One), {RedGreen}), ElementsAre(3, 0, 0));
  // In the alpha equation Src1Color means the alpha of the second output, hence 8. The red-green
  // target above has no alpha to blend and asks for nothing.
  EXPECT_THAT(masks(Blending(One, One, Src1Color, One), {Rgba}), ElementsAre(15, 8, 0));
  EXPECT_THAT(masks({.AlphaToCoverageEnable = true}, {}), ElementsAre(8, 0, 0));
}

TEST(BlendAnalysis, ClassifiesEveryKindOfBlend) {
  using enum Blend;
  // A mask of 7 takes the alpha factors out of the decision: One and Zero for alpha give class 1
  // with it and class 4 without.
  const std::pair<BlendDesc, uint32_t> cases[] = {
      {Blending(SrcAlpha, InvSrcAlpha, One, Zero, 7), 1},
      {Blending(SrcAlpha, InvSrcAlpha, One, InvSrcAlpha), 1},
      {Blending(InvSrcAlpha, SrcAlpha, InvSrcAlpha, SrcAlpha), 2},
      {Blending(SrcAlpha, InvSrcAlpha, Zero, One), 3},
      {Blending(SrcAlpha, InvSrcAlpha, One, Zero), 4},
      {Blending(One, One, SrcAlpha, One, 7), 5},
      {Blending(DestColor, Zero, Zero, One), 6},
      {Blending(One, One, One, One), 7},
      {Blending(DestColor, Zero, DestAlpha, Zero), 8},
      {Blending(SrcAlpha, One, Zero, One), 9},
      {Blending(One, One, DestAlpha, Zero), 10},
      {Blending(One, One, Zero, One), 11},
      {Blending(BlendFactor, One, Zero, One), 0},
  };
  RenderTargetFormats formats;
  formats.fill(Rgba);
  for (const auto& [desc, expected] : cases) {
    EXPECT_EQ(ClassifyBlends(desc, formats)[7], BlendClass{expected}) << expected;
  }

  BlendDesc subtracting = Blending(One, One, Zero, One);
  subtracting.RenderTarget[0].BlendOpAlpha = BlendOperation::Subtract;
  EXPECT_EQ(ClassifyBlends(subtracting, formats)[0], BlendClass::General);

  // A second-source factor sets target 0 apart from target 1, even though the mask leaves alpha
  // unwritten and both use the same factors.
  const auto dual = ClassifyBlends(Blending(One, One, Src1Alpha, One, 7), formats);
  EXPECT_EQ(dual[0], BlendClass{11});
  EXPECT_EQ(dual[1], BlendClass{5});
}

TEST(BlendAnalysis, JudgesTheOrderOfPixelsByEachTargetsOwnWriteMask) {
  using enum Blend;
  const Format formats[] = {Rgba, Rgba};
  EXPECT_TRUE(BlendsCommute(Blending(One, One, DestAlpha, Zero), formats));
  // Additive blending would commute, but without any target the answer is false.
  EXPECT_FALSE(BlendsCommute(Blending(One, One, One, One), {}));
  // With alpha 0.5, drawing 1 and then 0 over 0 leaves 0.25, and the reverse order leaves 0.5.
  EXPECT_FALSE(BlendsCommute(Blending(SrcAlpha, InvSrcAlpha, One, One), formats));

  BlendDesc alphaOnly = Blending(SrcAlpha, InvSrcAlpha, One, One, ColorMask::Alpha);
  EXPECT_TRUE(BlendsCommute(alphaOnly, formats));
  // Entry 1 lends only its write mask, since the factors still come from entry 0. Target 1 now
  // stores colour, whose blend depends on order.
  alphaOnly.RenderTarget[1].RenderTargetWriteMask = ColorMask::All;
  EXPECT_FALSE(BlendsCommute(alphaOnly, formats));
}

}  // namespace
}  // namespace TORVA::test
