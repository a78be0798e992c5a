/*
 * Tests how viewports, scissor rectangles and coarse shading rates end up in the state that draws
 * use. A test records calls through a Drawing, and either inspects what a call writes at once or
 * runs the list and follows the state pointers of a traced draw to the record of a slot. Counts of
 * pointer commands show that unchanged state is not written again.
 */
#include <gmock/gmock.h>

#include <bit>

#include "draw/coarse_shading.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/extension.h"
#include "tests/support/drawing.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

// Pointers is the command that holds the address and Record the structure it leads to. The bit
// cast compiles only if Record is exactly DwordCount dwords long.
template <class Pointers, class Record>
std::vector<float> FloatsAt(const sim::TracedDraw& draw, uint32_t slot) {
  const auto floats = std::bit_cast<std::array<float, Record::DwordCount>>(
      draw.State.PointedAt<Pointers, Record>(slot));
  return {floats.begin(), floats.end()};
}

Words ScissorAt(const sim::TracedDraw& draw, uint32_t slot) {
  return WordsOf(draw.State.PointedAt<hw::ScissorPointers, hw::ScissorRect>(slot));
}

Words ShadingStateAt(const sim::TracedDraw& draw, uint32_t slot) {
  const Words state = WordsOf(draw.State.PointedAt<hw::CpsPointers, hw::CpsState>(slot));
  return {state[0], state[1]};
}

TEST(Viewports, FillAllSixteenSlotsAndComeBackAfterARestore) {
  Drawing drawing;
  drawing.List.SetPipeline(drawing.Graphics());
  // The first has its centre at 960, 540 and a guard band that ends at 32768 on the far side:
  // 32768 - 960 = 31808, divided by the half width of 960. The second has a negative height, so
  // its vertical scale is positive and it covers 100 to 199. The third has no width, which gives a
  // guard band of 1 in both directions and an empty extent from 8 to 7.
  drawing.List.SetViewports(
      {{0, 0, 1920, 1080, 0.25f, 0.75f}, {10, 200, 64, -100, 0, 1}, {8, 8, 0, 16, 1, 0}});
  drawing.List.Draw();
  // Marks the viewports for restoring, so the second draw has to write them again from what the
  // list saved.
  drawing.Driver().Restore.Mask = RestoreMask::Viewports;
  drawing.List.Draw();

  const sim::WorkTrace work = drawing.Run();
  EXPECT_EQ(work.Commands.Count<hw::SfClipViewportPointers>(), 2u);
  for (const sim::TracedDraw& draw : work.Draws) {
    const auto transform = FloatsAt<hw::SfClipViewportPointers, hw::SfClipViewport>;
    EXPECT_THAT(transform(draw, 0),
                ElementsAre(960, -540, 0.5f, 960, 540, 0.25f, 0, 0, -31808.0f / 960, 31808.0f / 960,
                            -32228.0f / 540, 32228.0f / 540, 0, 1919, 0, 1079));
    EXPECT_THAT(transform(draw, 1),
                ElementsAre(32, 50, 1, 42, 150, 0, 0, 0, -32726.0f / 32, 32726.0f / 32,
                            -32618.0f / 50, 32618.0f / 50, 10, 73, 100, 199));
    EXPECT_THAT(transform(draw, 2),
                ElementsAre(0, -8, -1, 8, 16, 1, 0, 0, -1, 1, -1, 1, 8, 7, 8, 23));
    EXPECT_THAT(transform(draw, 15), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, -1, 1, -1, 1, 0, 0, 0, 0));

    const auto depthRange = FloatsAt<hw::CcViewportPointers, hw::CcViewport>;
    EXPECT_THAT(depthRange(draw, 0), ElementsAre(0.25f, 0.75f));
    EXPECT_THAT(depthRange(draw, 15), ElementsAre(0, 1));
  }
}

TEST(Viewports, TheDriversOwnPassesTakeOnlyTheSlotsThatTheyUse) {
  Drawing drawing;
  CommandList& list = drawing.Driver();
  list.MakeCurrent(list.InternalState);
  drawing.List.SetViewports({{0, 0, 8, 8, 0, 1}});
  // One transform of 16 floats and one depth range of 2 floats, where a full set would take
  // sixteen of each.
  EXPECT_EQ(list.Streams.DynamicState.Current().Used, 64u + 8);
}

TEST(Viewports, MoreThanSixteenAreRefusedAndChangeNothing) {
  Drawing drawing;
  const std::array<Viewport, 17> viewports{};
  const std::array<Rect, 17> rects{};
  const sim::Trace written = drawing.Written([&] {
    drawing.List.Call(ListDdi::RsSetViewports, 17, viewports.data());
    drawing.List.Call(ListDdi::RsSetScissorRects, 17, rects.data());
  });
  EXPECT_TRUE(written.empty());
  EXPECT_THAT(drawing.List.TakeErrors(), ElementsAre(E_INVALIDARG, E_INVALIDARG));
  // The saved state has to stay untouched too, or a later restore could bring in what was refused.
  const RestoreState& saved = drawing.Driver().Restore;
  EXPECT_EQ(saved.ViewportCount + saved.ScissorCount, 0u);
  EXPECT_EQ(saved.Mask, RestoreMask::None);
}

TEST(Scissors, AreWrittenByTheNextDraw) {
  const Words nothingPasses{0x3FFF3FFF, 0};
  // The maximum is inclusive and has y in the high half: 30 and 40 become 29 and 39, or 0x1D and
  // 0x27. Coordinates are clamped to 0 to 16383. A rectangle that is empty, reversed or wholly
  // outside gets a minimum above its maximum, since an inclusive pair cannot otherwise express
  // that no pixel passes.
  const std::pair<Rect, Words> cases[] = {
      {{1, 2, 30, 40}, {0x00020001, 0x0027001D}},
      {{-5, -5, 20000, 1}, {0, 0x00003FFF}},
      {{16383, 0, 16390, 1}, {0x3FFF, 0x3FFF}},
      {{16384, 0, 16390, 1}, nothingPasses},
      {{4, 0, 4, 9}, nothingPasses},
      {{0, 9, 4, 8}, nothingPasses},
      {{-5, 0, 0, 9}, nothingPasses},
      {{0, -5, 9, 0}, nothingPasses},
  };
  std::vector<Rect> rects;
  for (const auto& entry : cases) rects.push_back(entry.first);

  Drawing drawing;
  drawing.List.SetPipeline(drawing.Graphics());
  EXPECT_TRUE(drawing.Written([&] { drawing.List.SetScissors(rects); }).empty());
  drawing.List.Draw();
  drawing.List.Draw();
  // Unlike the rectangles above, which wait for a draw, an empty list writes one command at once.
  EXPECT_EQ(drawing.Written([&] { drawing.List.SetScissors({}); }).size(), 1u);
  drawing.List.Draw();

  const sim::WorkTrace work = drawing.Run();
  EXPECT_EQ(work.Commands.Count<hw::ScissorPointers>(), 2u);
  for (uint32_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ScissorAt(work.Draws.at(0), i), cases[i].second) << i;
  EXPECT_EQ(ScissorAt(work.Draws.at(0), 15), (Words{0, 0}));
  EXPECT_EQ(ScissorAt(work.Draws.at(2), 0), (Words{0, 0}));
}

TEST(Scissors, FollowTheSizeOfTheTargets) {
  Drawing drawing;
  const auto color = sim::Resource::Committed(
      drawing.Device,
      sim::TextureArgs(Format::R8G8B8A8Unorm, 512, 64, ResourceFlags::RenderTarget, 2));
  const auto depth =
      sim::Resource::Committed(drawing.Device, sim::DepthBufferArgs(Format::D32Float, 16, 8));
  const sim::DescriptorHeap colorViews(drawing.Device, DescriptorHeapType::RenderTarget, 3);
  const sim::DescriptorHeap depthViews(drawing.Device, DescriptorHeapType::DepthStencil, 2);
  RenderTargetViewDesc noColor = RtvDesc(color);
  DepthStencilViewDesc noDepth = DsvDesc(depth);
  noColor.hResource = noDepth.hResource = {};
  const auto mip0 = colorViews.Write(0, RtvDesc(color));
  const auto mip1 = colorViews.Write(1, RtvDesc(color, {.Mip = 1}));

  std::vector<uint32_t> expectedMaxima;
  const auto drawExpecting = [&](uint32_t maxX, uint32_t maxY) {
    drawing.List.Draw();
    expectedMaxima.push_back(maxY << 16 | maxX);
  };
  drawing.List.SetPipeline(drawing.Graphics());
  // This rectangle is cut to the smallest bound target: 512 x 64 gives 299, 63, the second mip of
  // 256 x 32 gives 255, 31, and the 16 x 8 depth buffer gives 15, 7. Views without a resource set
  // no limit.
  drawing.List.SetScissors({{0, 0, 300, 300}});
  drawExpecting(299, 299);
  drawing.List.SetTargets({mip0});
  drawExpecting(299, 63);
  drawing.List.SetTargets({colorViews.Write(2, noColor), mip1});
  drawExpecting(255, 31);
  drawing.List.SetTargets({mip0}, depthViews.Write(0, DsvDesc(depth)));
  drawExpecting(15, 7);
  drawing.List.SetTargets({mip0}, depthViews.Write(1, noDepth));
  drawExpecting(299, 63);
  drawing.List.SetTargets({});
  drawExpecting(299, 299);
  drawing.List.SetPipeline(drawing.Graphics({.Pixel = Program(5, {.DisablesScissorClamp = true})}));
  drawing.List.SetTargets({mip1});
  drawExpecting(299, 299);

  std::vector<uint32_t> maxima;
  for (const sim::TracedDraw& draw : drawing.Run().Draws) maxima.push_back(ScissorAt(draw, 0)[1]);
  EXPECT_EQ(maxima, expectedMaxima);
}

TEST(CoarseShading, TheListsRateIsWrittenWhenItChanges) {
  // Bits 2 and 3 of a rate choose the low half of the word, bits 0 and 1 the high half: 6 is
  // 0b0110 and gives 0x1900 and 0x0200. The rates 2 and 11 share a word outside this pattern.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {5, 0x01001900}, {5, 0x01001900}, {10, 0x02001A00}, {1, 0x01001880}, {4, 0x00801900},
      {6, 0x02001900}, {9, 0x01001A00}, {0, 0x00801880},  {2, 0x00001800}, {11, 0x00001800}};
  Drawing drawing;
  drawing.List.SetPipeline(drawing.Graphics());
  const sim::Trace written = drawing.Written([&] {
    for (const auto& entry : cases) {
      drawing.List.Check(ListDdi::RSSetShadingRate, CoarsePixelSize(entry.first), nullptr);
      drawing.List.Draw();
    }
  });
  // Two of the ten calls write nothing: the second 5 repeats the first, and 11 leads to the same
  // words as the 2 before it.
  EXPECT_EQ(written.Count<hw::CpsPointers>(), std::size(cases) - 2);
  const sim::WorkTrace work = drawing.Run();
  for (uint32_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ShadingStateAt(work.Draws.at(i), 15), (Words{cases[i].second, 0})) << i;
}

TEST(CoarseShading, ViewportsTakeUpAPendingRequest) {
  Drawing drawing;
  drawing.List.SetPipeline(drawing.Graphics());
  const auto pointersWritten = [&] {
    return drawing.Written([&] { drawing.List.SetViewports({}); }).Count<hw::CpsPointers>();
  };
  const auto arm = [](const sim::ExtensionCall& call) {
    const auto owner = std::make_shared<sim::ExtensionCall>(call);
    PendingExtension::Arm(owner, *owner);
    return owner;
  };

  // Both requests carry 17 where the served one carries 2, and one has another function number.
  // They write nothing and stay pending.
  for (const uint32_t function : {7, 10004}) {
    const auto unserved = arm(sim::ExtensionCall(function, 2048).Set(32, uint32_t{17}));
    EXPECT_EQ(pointersWritten(), 0u);
    EXPECT_TRUE(PendingExtension::Current());
  }
  const auto served = arm(sim::ExtensionCall(10004, 2048)
                              .Set(32, uint32_t{2})
                              .Set(60, ExtensionShadingRate{4, 1, 1, 1, 1})
                              .Set(124, ExtensionShadingRate{2, 1.999f, 2, 17, 4}));
  EXPECT_EQ(pointersWritten(), 1u);
  EXPECT_EQ(pointersWritten(), 0u);
  drawing.List.Draw();

  // Handed over directly, without being armed. It yields the same word as the list's rate 5 in the
  // test above, here read from the last slot.
  const auto uniform = sim::ExtensionCall(4, 52).Set(32, ExtensionShadingRate{1, 2, 2, 0, 0});
  EXPECT_TRUE(EmitCoarsePixelShadingState(drawing.Driver(), {nullptr, uniform}));
  drawing.List.Draw();

  const sim::WorkTrace work = drawing.Run();
  EXPECT_EQ(ShadingStateAt(work.Draws.at(0), 0), (Words{0, 0}));
  EXPECT_EQ(ShadingStateAt(work.Draws.at(0), 1), (Words{0x010028FF, 0x02000080}));
  EXPECT_EQ(ShadingStateAt(work.Draws.at(1), 15), (Words{0x01001900, 0}));
}

}  // namespace
}  // namespace TORVA::test
