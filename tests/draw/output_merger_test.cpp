/*
 * Checks state that a command list sets by its own calls and not through a pipeline: sample
 * positions, depth bounds, blend factor, stencil references, depth bias and strip cut. The tests
 * drive a list through a Drawing, then either compare the exact dwords that a call wrote or run
 * the list and look at the state its draws see. Much depends on order, since a value may be set
 * before a pipeline is there to go with it.
 */
#include <gmock/gmock.h>

#include "sim/runtime/clears.h"
#include "sim/runtime/descriptors.h"
#include "tests/support/drawing.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

TEST(SamplePositions, ReplaceOnlyThePatternOfTheirCount) {
  constexpr uint32_t C = 0x88888888;
  std::array<SamplePosition, 16> positions{{{-2, -6}, {6, -2}, {-6, 2}, {2, 6}, {7, -8}}};
  positions[15] = {-8, 7};
  // A position takes one byte, x + 8 in the high four bits and y + 8 in the low four: {-2, -6}
  // gives 0x62 and the centre 0x88. Dwords 1 to 4 hold the pattern for 16 samples, 6 and then 5
  // the one for 8, 7 the one for 4, and 8 those for 2 and for 1. Counts 3 and 32 leave centres
  // everywhere, and 0 brings the default patterns back.
  const std::pair<uint32_t, Words> cases[] = {
      {1, {0x791C0007, C, C, C, C, C, C, C, 0x00628888}},
      {2, {0x791C0007, C, C, C, C, C, C, C, 0x0088E662}},
      {4, {0x791C0007, C, C, C, C, C, C, 0xAE2AE662, 0x00888888}},
      {8, {0x791C0007, C, C, C, C, 0x888888F0, 0xAE2AE662, C, 0x00888888}},
      {16, {0x791C0007, 0xAE2AE662, 0x888888F0, C, 0x0F888888, C, C, C, 0x00888888}},
      {3, {0x791C0007, C, C, C, C, C, C, C, 0x00888888}},
      {32, {0x791C0007, C, C, C, C, C, C, C, 0x00888888}},
      {0,
       {0x791C0007, 0xC75A7599, 0xB3DBAD36, 0x2C42816E, 0x10EFF408, 0xF1BF173D, 0x53D97B95,
        0xAE2AE662, 0x008844CC}},
  };
  Drawing drawing;
  for (const auto& entry : cases) {
    const uint32_t count = entry.first;
    const sim::Trace written = drawing.Written(
        [&] { drawing.List.Check(ListDdi::SetSamplePositions, count, 1, positions.data()); });
    EXPECT_EQ(written.Dwords(), entry.second) << count;
    EXPECT_EQ(drawing.Driver().Draw.CustomSamplePattern, count != 0);
  }
}

TEST(SamplePositions, NeverOutlastTheirList) {
  constexpr SamplePosition Position{1, 2};
  for (const MarkerTracking markers : {MarkerTracking::None, MarkerTracking::Timestamps}) {
    for (const uint32_t lastCount : {0, 1}) {
      Drawing drawing({}, {.Markers = markers});
      drawing.List.Check(ListDdi::SetSamplePositions, 1, 1, &Position);
      drawing.List.SetPipeline(drawing.Compute());
      drawing.List.Dispatch();
      drawing.List.Check(ListDdi::SetSamplePositions, lastCount, 1, &Position);
      // The list must end with the default pattern even after compute work, whether the last call
      // restored it or set a custom one.
      EXPECT_EQ(drawing.Run().Commands.Last<hw::SamplePattern>(), hw::SamplePattern());
    }
  }
}

TEST(DepthBounds, SurviveAClearBeforeTheFirstPipeline) {
  Drawing drawing({}, {.Markers = MarkerTracking::Timestamps});
  const auto target =
      sim::Resource::Committed(drawing.Device, sim::RenderTargetArgs(Format::R8Unorm, 4, 4));
  const sim::DescriptorHeap views(drawing.Device, DescriptorHeapType::RenderTarget, 1);
  drawing.List.Check(ListDdi::OMSetDepthBounds, 0.25f, 0.5f);
  sim::ClearTarget(drawing.List, views.Write(0, sim::RtvDesc(target)), {});
  drawing.List.SetMarker(1);
  drawing.List.SetPipeline(drawing.Graphics());
  drawing.List.Draw();
  // The enable dword is 0 because this pipeline does not test the bounds, yet 0.25 and 0.5, set
  // before the clear, must have arrived.
  EXPECT_EQ(WordsOf(drawing.Run().Draws.back().State.Get<hw::DepthBounds>()),
            (Words{0x78710002, 0, 0x3E800000, 0x3F000000}));
}

TEST(BlendFactor, LiesInDynamicStateAndComesBackAfterARestore) {
  Drawing drawing;
  drawing.List.SetPipeline(drawing.Graphics());
  const BlendConstant factor{1, 0, 0.5f, 2};
  drawing.List.Check(ListDdi::OmSetBlendFactor, &factor);
  // A null factor is refused, and the draws below must still see the one set before it.
  drawing.List.Call(ListDdi::OmSetBlendFactor, nullptr);
  EXPECT_THAT(drawing.List.TakeErrors(), testing::ElementsAre(E_INVALIDARG));
  drawing.List.Draw();
  // The mask asks for the factor to be sent again. Three draws then need two pointer commands: one
  // for the factor as first set, one for the restore, and none for the last draw.
  drawing.Driver().Restore.Mask = RestoreMask::BlendFactor;
  drawing.List.Draw();
  drawing.List.Draw();

  const sim::WorkTrace work = drawing.Run();
  EXPECT_EQ(work.Commands.Count<hw::CcStatePointers>(), 2u);
  for (const sim::TracedDraw& draw : work.Draws) {
    EXPECT_EQ(WordsOf(draw.State.PointedAt<hw::CcStatePointers, hw::ColorCalcState>()),
              (Words{0, 0x7F, 0x3F800000, 0, 0x3F000000, 0x40000000}));
  }
}

TEST(StencilReference, WithoutAPipelineOnlyTheReferencesAreSet) {
  Drawing drawing;
  const sim::Trace written = drawing.Written([&] {
    drawing.List.Check(ListDdi::OmSetStencilRef, 7);
    drawing.List.Check(ListDdi::OMSetFrontAndBackStencilRef, 0x1FF, 0x100);
    drawing.List.Check(ListDdi::OMSetDepthBounds, 0.5f, 1.0f);
  });
  // A reference keeps its low byte, front above back, so 0x1FF with 0x100 gives 0xFF00. With no
  // pipeline to supply them, the other stencil dwords are zero.
  EXPECT_EQ(written.Commands(), (Commands{{0x784E0002, 0, 0, 0x0707},
                                          {0x784E0002, 0, 0, 0xFF00},
                                          {0x78718002, 0, 0x3F000000, 0x3F800000}}));
}

TEST(StencilReference, TurnsOffWritesThatCouldChangeNothing) {
  struct Case {
    ComparisonFunc Test;  // "Greater" never passes with 0, and "less" never with 255.
    bool ShaderComputesStencil;
    uint32_t Front, Back;
    bool Writes;
  };
  using enum ComparisonFunc;
  const Case cases[] = {{Greater, true, 0, 0, false},    {Greater, true, 0, 1, true},
                        {Greater, true, 255, 255, true}, {Greater, false, 0, 0, true},
                        {Less, true, 255, 255, false},   {Less, true, 0x1FF, 0x1FF, true},
                        {Less, true, 0, 0, true}};
  Drawing drawing;
  for (const Case& c : cases) {
    DepthStencilDesc desc = sim::DefaultDepthStencilDesc();
    desc.StencilEnable = desc.FrontEnable = desc.BackEnable = true;
    // Inverting makes a passing test change the stored value, so writes matter just where the test
    // can pass.
    desc.FrontFace.PassOp = desc.BackFace.PassOp = StencilOperation::Invert;
    desc.FrontFace.Func = desc.BackFace.Func = c.Test;
    const Program pixel(2 + c.ShaderComputesStencil, {.WritesStencil = c.ShaderComputesStencil});
    const auto& pipeline = drawing.Graphics({.Pixel = pixel, .DepthStencil = desc});
    auto expected =
        drawing.Written([&] { drawing.List.SetPipeline(pipeline); }).Last<hw::WmDepthStencil>();
    // The bind used the references left by the case before, so the write bit and both references
    // are set anew for this one.
    expected.Dwords[1] = (expected.Dwords[1] & ~4u) | (c.Writes ? 4 : 0);
    expected.Dwords[3] = (c.Front & 0xFF) << 8 | (c.Back & 0xFF);

    const sim::Trace written = drawing.Written(
        [&] { drawing.List.Check(ListDdi::OMSetFrontAndBackStencilRef, c.Front, c.Back); });
    EXPECT_EQ(written.Dwords(), WordsOf(expected)) << &c - cases;
  }

  drawing.List.SetPipeline(drawing.Graphics());
  const sim::Trace written =
      drawing.Written([&] { drawing.List.Check(ListDdi::OmSetStencilRef, 1); });
  EXPECT_FALSE(written.First<hw::WmDepthStencil>().Get(hw::WmDepthStencil::StencilWrite));
}

TEST(StateOverrides, ApplyAtOnceOnlyToAGraphicsPipeline) {
  Drawing drawing;
  const auto& graphics = drawing.Graphics();
  const auto override = [&] {
    // The call takes constant, clamp and slope, but the command holds constant, slope and clamp:
    // 1, 4, 2 comes out as 1, 2, 4.
    drawing.List.Check(ListDdi::RSSetDepthBias, 1.0f, 4.0f, 2.0f);
    drawing.List.Check(ListDdi::IASetIndexBufferStripCutValue, StripCutValue::Index16);
  };
  const auto expectOverridden = [](const sim::Trace& written) {
    const Words raster = WordsOf(written.Last<hw::Raster>());
    EXPECT_EQ(Words(raster.begin() + 2, raster.end()), (Words{0x3F800000, 0x40000000, 0x40800000}));
    EXPECT_EQ(WordsOf(written.Last<hw::Vf>()), (Words{0x780C0300, 0xFFFF}));
  };

  // With no pipeline, or with a compute one, the calls only record their values. The next graphics
  // pipeline bound has to bring them out.
  EXPECT_TRUE(drawing.Written(override).empty());
  drawing.List.SetPipeline(drawing.Compute());
  EXPECT_TRUE(drawing.Written(override).empty());
  expectOverridden(drawing.Written([&] { drawing.List.SetPipeline(graphics); }));
  expectOverridden(drawing.Written(override));
}

}  // namespace
}  // namespace TORVA::test
