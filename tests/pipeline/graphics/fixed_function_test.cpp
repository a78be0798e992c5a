/*
 * Checks the fixed-function commands of graphics pipelines, from vertex fetch and clipping to
 * blending, depth-stencil and view replication. Most tests wrap creation in a lambda that varies
 * part of the description and returns a few command words, so an expectation is best read against
 * its neighbours. The programs declare what their stages read or write, because much of this state
 * depends on the stages as well as on the description. Changes to a bench's adapter info stay in
 * effect for its later pipelines.
 */
#include <gmock/gmock.h>

#include "sim/runtime/extension.h"
#include "tests/support/pipelines.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

TEST(PipelineInputLayout, KeepsOnlyTheElementsThatTheVertexStageReads) {
  PipelineBench bench;
  const auto fetch = [&](const ProgramUses& uses, StripCutValue cut) {
    const auto pipeline = bench.Graphics(
        {.Vertex = Program(1, uses),
         .Elements = {{{2, 8, Format::R32Float, InputClassification::PerInstance, 7, 2},
                       {0, 0, Format::R32Float, {}, 0, 0},
                       {0, 4, Format::R32Float, {}, 0, 1}}},
         .StripCut = cut});
    return CompleteSet(pipeline)
        .Only<hw::VertexElements, hw::VfInstancing, hw::Vf, hw::VfComponentPacking>()
        .Commands();
  };
  // Registers 0 and 2 are read, so the element of register 1 is dropped and register 2 becomes
  // entry 1. Its instancing word is therefore 0x101 instead of 0x102, and the component masks
  // close up too: 0xF | 0x3 << 4 = 0x3F.
  EXPECT_THAT(fetch({.InputComponentMasks = {0xF, 0, 0x3}}, StripCutValue::Index16),
              ElementsAre(Words{0x78090003, 0x02D80000, 0x12230000, 0x0AD80008, 0x12230000},
                          Words{0x78490001, 0x101, 7}, Words{0x78490001, 0, 0},
                          Words{0x780C0300, 0xFFFF}, Words{0x78550003, 0x3F, 0, 0, 0}));
  // The stage reads register 4, which no element feeds. A single entry without the valid bit
  // stands in for it, and no instancing command is left.
  EXPECT_THAT(fetch({.InputComponentMasks = {0, 0, 0, 0, 0x1}}, StripCutValue::Index32),
              ElementsAre(Words{0x78090001, 0, 0x22230000}, Words{0x780C0300, 0xFFFFFFFF},
                          Words{0x78550003, 0x1, 0, 0, 0}));

  // Without masks all three elements stay. The packet and three instancing commands come first, so
  // index 4 is the Vf command, where a cut value of 3 counts as none.
  const auto unread = fetch({}, StripCutValue{3});
  EXPECT_EQ(unread[0][0], 0x78090005u);
  EXPECT_THAT(unread[1], ElementsAre(0x78490001, 0x102, 7));
  EXPECT_THAT(unread[4], ElementsAre(0x780C0200, 0));
}

TEST(PipelineRasterizer, ClipsByWhatTheLastStageWrites) {
  PipelineBench bench({.Info = InfoWith([](AdapterInfo& info) { info.ProductFamily = 1210; })});
  const auto clip = [&](const sim::GraphicsPipelineDesc& desc) {
    return WordsOf(CompleteSet(bench.Graphics(desc)).First<hw::Clip>());
  };
  const Program both(1, {.WritesViewportIndex = true, .WritesRenderTargetIndex = true});
  EXPECT_THAT(clip({}), ElementsAre(0x78120002, 0x40400, 0xD4000001, 0x3FFE0));
  // The pixel stage's non-perspective input adds 0x100 to the third word, and the two indices
  // together turn 0x3FFE0 into 0x3FFCF.
  EXPECT_THAT(clip({.Vertex = both, .Pixel = Program(2, {.NonPerspectiveBarycentrics = true})}),
              ElementsAre(0x78120002, 0x40400, 0xD4000101, 0x3FFCF));

  const sim::GraphicsPipelineDesc wide{.Vertex = both,
                                       .Geometry = Program(5, {.WideOutputVertex = true})};
  // The vertex stage writes both indices here too, but the geometry stage now comes last, and the
  // final word differs from the one above.
  EXPECT_THAT(clip(wide), ElementsAre(0x78120002, 0x40800, 0xD4000001, 0x3FFEF));
  EXPECT_EQ(GraphicsOf(bench.Graphics(wide)).Stages.Gs.Dwords[6], 15u << 17);
}

TEST(PipelineRasterizer, DereferencesPerPolygonWhenAStageHasFewEntries) {
  PipelineBench bench;
  const auto perPolygon = [&](const sim::GraphicsPipelineDesc& desc) {
    return GraphicsOf(bench.Graphics(desc)).Rasterizer.Sf.Dwords[2] >> 29;
  };
  // A larger output makes each URB entry bigger, so fewer of them fit.
  const Program large(1, {.UrbOutputSize = 80});
  EXPECT_EQ(perPolygon({}), 0u);
  EXPECT_EQ(perPolygon({.Vertex = large}), 1u);
  EXPECT_EQ(perPolygon({.Hull = Program(3), .Domain = large}), 1u);
  // Behind a large vertex stage, a geometry stage with a normal output brings the result back to
  // 0. So does a zeroed rasterizer description in the next line.
  EXPECT_EQ(perPolygon({.Vertex = large, .Geometry = Program(5)}), 0u);
  EXPECT_EQ(perPolygon({.Vertex = large, .Rasterizer = {}}), 0u);
  // The workaround overrides even the zeroed description. It stays set in the bench, so this case
  // has to come last.
  bench.Device.Adapter.Driver().Info.Workarounds.ForcePerPolygonDeref = true;
  EXPECT_EQ(perPolygon({.Rasterizer = {}}), 1u);
}

TEST(PipelineRasterizer, FollowsTheSampleDescription) {
  PipelineBench bench;
  // The multisample word is the base-2 logarithm of the count, shifted left by one: 8 samples give
  // 3 << 1 = 6 and 16 give 8. Lines stay antialiased only in the rows with one sample and a forced
  // count below 2. Quality 0xFFFFFFFE is Direct3D's centre pattern, the one row that needs a
  // sample pattern command.
  const struct {
    SampleDescription Samples;
    uint32_t Forced, Multisample;
    bool Antialiased, Centered;
  } cases[] = {
      {{1, 0}, 0, 0, true, false},           {{8, 0xFFFFFFFF}, 0, 6, false, false},
      {{16, 0xFFFFFFFE}, 0, 8, false, true}, {{1, 1}, 1, 0, true, false},
      {{1, 0}, 2, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    RasterizerDesc desc = sim::DefaultRasterizerDesc();
    desc.AntialiasedLineEnable = true;
    desc.ForcedSampleCount = c.Forced;
    const sim::Trace set = CompleteSet(bench.Graphics({.Rasterizer = desc, .Samples = c.Samples}));
    EXPECT_EQ(set.First<hw::Multisample>().Dwords[1], c.Multisample);
    EXPECT_EQ(set.First<hw::Raster>().Dwords[1] >> 2 & 1, c.Antialiased);
    EXPECT_EQ(set.Count<hw::SamplePattern>(), c.Centered);
  }

  const auto emptyMask = [&](std::vector<Format> targets) {
    const auto pipeline = bench.Graphics({.Pixel = Program(2, {.UnorderedAccess = true}),
                                          .RenderTargets = targets,
                                          .SampleMask = 0});
    return GraphicsOf(pipeline).Rasterizer.SampleMask.Dwords[1];
  };
  // Without targets, the pixel stage's unordered access is its only output, so one sample stays
  // enabled although the mask asks for none. With a target the mask of 0 is kept.
  EXPECT_EQ(emptyMask({}), 1u);
  EXPECT_EQ(emptyMask({Format::R8Unorm}), 0u);

  // Both calls go one past the limit, which is 16 samples and 8 render targets.
  EXPECT_EQ(Guard([&] { bench.Graphics({.Samples = {17, 0}}); }), E_INVALIDARG);
  EXPECT_EQ(Guard([&] { bench.Graphics({.RenderTargets{9, Format::R8Unorm}}); }), E_INVALIDARG);
}

TEST(PipelineBlend, FitsTheTargetsAndThePixelStagesOutputs) {
  PipelineBench bench;
  // Entries 0 and 1, then the pixel stage's summary.
  const auto blend = [&](Blend destination, Blend destinationAlpha, std::vector<Format> targets,
                         bool secondColor = false) {
    BlendDesc desc = sim::DefaultBlendDesc();
    // Only entry 0 of the description is changed, yet its factors show up in entry 1 as well.
    desc.RenderTarget[0].BlendEnable = true;
    desc.RenderTarget[0].DestBlend = destination;
    desc.RenderTarget[0].DestBlendAlpha = destinationAlpha;
    const auto pipeline = bench.Graphics({.Pixel = Program(2, {.WritesSecondColor = secondColor}),
                                          .Blend = desc,
                                          .RenderTargets = targets});
    const auto& [state, summary] = GraphicsOf(pipeline).Blend;
    return Words{state.Entries[0].Dwords[0], state.Entries[1].Dwords[0], summary.Dwords[1]};
  };
  using enum Blend;
  const Format rgba = Format::R8G8B8A8Unorm;
  // An entry without a target ends in 0xF, which masks off its four channels.
  EXPECT_THAT(blend(Zero, One, {}), ElementsAre(0x8620210F, 0x8620210F, 0x21086280));
  EXPECT_THAT(blend(Zero, One, {rgba}), ElementsAre(0x86202100, 0x8620210F, 0x61086280));
  // R8Unorm has no alpha, so the destination alpha factor One has nothing to act on. What remains
  // for colour is a plain write, and the blend bit, 1 << 31, is cleared for that entry alone.
  EXPECT_THAT(blend(Zero, One, {Format::R8Unorm, rgba}),
              ElementsAre(0x06202100, 0x86202100, 0x41086280));
  EXPECT_THAT(blend(Src1Color, One, {rgba}, true), ElementsAre(0x85202100, 0x8520210F, 0x61085280));
  // The stage writes no second colour here, so entry 0 cannot keep a factor that reads it.
  // Src1Color turns from 0x85 into 0x84, and InvSrc1Color below gives the same word as Zero did.
  // Entry 1 has no target and keeps the factor.
  EXPECT_THAT(blend(Src1Color, One, {rgba}), ElementsAre(0x84202100, 0x8520210F, 0x61084480));
  EXPECT_THAT(blend(InvSrc1Color, One, {rgba}), ElementsAre(0x86202100, 0x8720210F, 0x61084280));

  const sim::ExtensionChannel channel(bench.Device);
  ASSERT_EQ(channel.Send(sim::ExtensionCall(10000, 136)), S_OK);
  // With the record pending, the entries count as written although no target is described:
  // compared with the first expectation, both 0xF masks are gone and the summary gains 1 << 30.
  EXPECT_THAT(blend(Zero, One, {}), ElementsAre(0x86202100, 0x86202100, 0x61086280));
}

TEST(PipelineDepthStencil, TightensTheTestUnlessStencilWritesDependOnIt) {
  using enum ComparisonFunc;
  PipelineBench bench;
  constexpr StencilOperation keep = StencilOperation::Keep, zero = StencilOperation::Zero;
  // Code 4 is LessEqual and 2 its strict form; 7 is GreaterEqual and 5 its strict form. A write on
  // stencil failure does not depend on the depth test, so tightening remains possible, while a
  // write on pass rules it out. A write on depth failure rules it out with Equal but not with
  // Always.
  const struct {
    ComparisonFunc Depth;
    bool Allowed;
    StencilFaceDesc Stencil;
    uint32_t Expected;
  } cases[] = {
      {LessEqual, false, {keep, keep, keep, Always}, 4},
      {LessEqual, true, {keep, keep, keep, Always}, 2},
      {GreaterEqual, true, {zero, keep, keep, Equal}, 5},
      {GreaterEqual, true, {keep, keep, zero, Always}, 7},
      {GreaterEqual, true, {keep, zero, keep, Equal}, 7},
      {GreaterEqual, true, {keep, zero, keep, Always}, 5},
  };
  for (const auto& c : cases) {
    DepthStencilDesc desc = sim::DefaultDepthStencilDesc();
    desc.DepthFunc = c.Depth;
    desc.StencilEnable = desc.FrontEnable = true;
    desc.FrontFace = c.Stencil;
    const auto pipeline = bench.Graphics(
        {.Pixel = Program(2, {.DepthTestTightening = c.Allowed}), .DepthStencil = desc});
    EXPECT_EQ(GraphicsOf(pipeline).DepthStencil.WmDepthStencil.Dwords[1] >> 5 & 7, c.Expected)
        << &c - cases;
  }
}

TEST(PipelineViews, AreReplicatedAndOutliveTheRuntimesArray) {
  PipelineBench bench;
  const auto replication = [&](ViewInstancingMode mode, std::vector<ViewInstanceLocation> views) {
    // The parts are built separately so that the view array can be replaced by one that the test
    // owns.
    sim::GraphicsPipelineParts parts(bench.Device, bench.Root,
                                     {.Vertex = Program(1, {.ViewMode = mode})});
    std::vector<ViewInstanceLocation> passed = views;
    parts.Args.ViewInstancing = {uint32_t(passed.size()), passed.data()};
    const sim::Pipeline pipeline(bench.Device, parts.Args);
    // Wiped after creation but before the reads below, so a pipeline that kept only the pointer
    // would show zeros.
    std::ranges::fill(passed, ViewInstanceLocation{});
    EXPECT_EQ(CopyOf(std::as_bytes(GraphicsOf(pipeline).Views.Desc.View())),
              CopyOf(std::as_bytes(std::span(views))));
    return WordsOf(CompleteSet(pipeline).First<hw::PrimitiveReplication>());
  };
  const Words off{0x786C0004, 0, 0, 0, 0, 0};
  // Three views give the mask 7 and, as the count less one, 2. Each view then takes one hex digit:
  // viewports 1, 3 and 5 make 0x531, and targets 2, 20 and 6 make 0x642, as 20 is cut to its low
  // four bits.
  EXPECT_THAT(replication(ViewInstancingMode::Replication, {{1, 2}, {3, 20}, {5, 6}}),
              ElementsAre(0x786C0004, 0x00070002, 0x531, 0, 0x642, 0));
  // A single view needs no replication, and in Replay mode the command stays off even with two
  // views.
  EXPECT_EQ(replication(ViewInstancingMode::Replication, {{1, 2}}), off);
  EXPECT_EQ(replication(ViewInstancingMode::Replay, {{1, 2}, {3, 4}}), off);
}

}  // namespace
}  // namespace TORVA::test
