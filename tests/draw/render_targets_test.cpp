/*
 * Checks how render targets and depth views turn into commands and into the state that draws see.
 * TargetDrawing creates textures and writes their views into two descriptor heaps, and its Bind
 * answers just the commands that one change of targets wrote. Tests of exact commands look at that
 * answer, some of them after editing a stored descriptor or switching on an adapter workaround.
 * The others record draws, run the list and read the surfaces and buffers that each draw found.
 * Several binds in one test depend on those before them, because the list remembers what it has
 * already written.
 */
#include <gmock/gmock.h>

#include <bit>
#include <deque>

#include "sim/runtime/descriptors.h"
#include "tests/support/drawing.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

// Makes targets whose views lie one after another.
class TargetDrawing : public Drawing {
 public:
  using Drawing::Drawing;
  using Handle = D3D12DDI_CPU_DESCRIPTOR_HANDLE;

  // Makes a texture of the given width and answers the handle of its new view. Different widths
  // let a test recognise a target later by its surface state.
  Handle Color(uint32_t width = 256) {
    const sim::Resource& texture = Add(sim::RenderTargetArgs(Format::R8G8B8A8Unorm, width, 256));
    return m_colorViews.Write(m_colorCount++, RtvDesc(texture));
  }
  Handle Depth(Format format, uint32_t samples = 1) {
    const sim::Resource& texture =
        Add(sim::Multisampled(sim::DepthBufferArgs(format, 64, 64), samples));
    return m_depthViews.Write(m_depthCount++, DsvDesc(texture));
  }

  // Sets the targets and answers what that call alone wrote. The default depth handle means that
  // there is no depth view.
  sim::Trace Bind(const std::vector<Handle>& colors, Handle depth = {}) {
    return Written([&] { List.SetTargets(colors, depth); });
  }

 private:
  const sim::Resource& Add(const ResourceArgs& args) {
    return m_textures.emplace_back(sim::Resource::Committed(Device, args));
  }

  // A deque grows without moving its elements, so the references that Add answers stay valid as
  // more textures are made.
  std::deque<sim::Resource> m_textures;
  // Each heap has room for 8 views and the counts never go back, so one test can make at most 8
  // targets of each kind.
  sim::DescriptorHeap m_colorViews{Device, DescriptorHeapType::RenderTarget, 8};
  sim::DescriptorHeap m_depthViews{Device, DescriptorHeapType::DepthStencil, 8};
  uint32_t m_colorCount = 0, m_depthCount = 0;
};

// Leaves out the commands that give a list its first heaps.
sim::Trace FromTablePointer(const sim::Trace& trace) {
  return trace.Slice(trace.IndexOf<hw::BindingTablePointers>());
}

// Descriptors are read when the targets are set. Overwriting them afterwards must change neither a
// later draw nor a restore of the depth state, which has to come from what the list kept.
TEST(RenderTargets, ReachThePixelStageAndOutliveTheirDescriptorsInARestore) {
  TargetDrawing drawing;
  const std::vector colors{drawing.Color(16), drawing.Color(32), drawing.Color(48)};
  const auto depth = drawing.Depth(Format::D24UnormS8Uint);
  const auto depthView = LoadDescriptor<DepthStencilViewDescriptor>(depth);
  drawing.List.SetPipeline(drawing.Graphics({.Samples = {4, 0}}));

  drawing.List.SetTargets({colors[2], colors[0]});
  drawing.List.Draw();
  // With the flag set, the entry takes one handle and finds the three views behind it, which works
  // because Color writes its views one after another.
  drawing.List.Check(ListDdi::OMSetRenderTargets, 3, colors.data(), true, &depth);
  drawing.List.Draw();
  StoreDescriptor(colors[1], RenderTargetViewDescriptor());
  StoreDescriptor(depth, DepthStencilViewDescriptor());
  // Marking the depth state as due makes the next draw write it again, at a time when its
  // descriptor has already been cleared.
  drawing.Driver().Restore.Mask = RestoreMask::DepthStencil;
  drawing.List.Draw();

  const sim::WorkTrace work = drawing.Run();
  // Collects the widths, less 1, of the first eight surfaces in the pixel stage's table. Targets
  // of 16, 32 and 48 texels read as 15, 31 and 47, and entries without a target as 0.
  const auto widths = [](const sim::TracedDraw& draw) {
    std::vector<uint32_t> all;
    for (uint32_t entry = 0; entry < 8; ++entry)
      all.push_back(draw.State.Surface(hw::Stage::Pixel, entry).Get(hw::SurfaceState::WidthMinus1));
    return all;
  };
  // The three are the null buffer of the first bind, the view's buffer of the second, and the
  // restored one.
  EXPECT_EQ(work.Commands.Count<hw::DepthBuffer>(), 3u);
  EXPECT_THAT(widths(work.Draws.at(0)), ElementsAre(47, 15, 0, 0, 0, 0, 0, 0));
  for (const sim::TracedDraw& draw : {work.Draws.at(1), work.Draws.at(2)}) {
    EXPECT_THAT(widths(draw), ElementsAre(15, 31, 47, 0, 0, 0, 0, 0));
    EXPECT_EQ(WordsOf(draw.State.Get<hw::DepthBuffer>()), WordsOf(depthView.Depth));
    EXPECT_EQ(WordsOf(draw.State.Get<hw::StencilBuffer>()), WordsOf(depthView.Stencil));
    EXPECT_EQ(WordsOf(draw.State.Get<hw::HierDepthBuffer>()), WordsOf(depthView.HierDepth));
    // The null target of a pipeline with four samples is the heap's third surface.
    EXPECT_EQ(draw.State.Read<hw::SurfaceState>(draw.State.Bases.SurfaceStates + 128),
              draw.State.Surface(hw::Stage::Pixel, 8));
    EXPECT_NE(draw.State.Surface(hw::Stage::Pixel, 8), draw.State.Surface(hw::Stage::Pixel, 9));
  }
}

TEST(RenderTargets, WithoutADepthViewTheBuffersAreNullAndInternalPassesKeepTheirs) {
  TargetDrawing drawing;
  CommandList& list = drawing.Driver();
  // Both parts are marked as due beforehand to show that setting targets settles them: afterwards
  // their bits are gone and the scissors are due instead.
  list.Restore.Mask = RestoreMask::RenderTargets | RestoreMask::DepthStencil;
  EXPECT_EQ(FromTablePointer(drawing.Bind({})).Commands(),
            (Commands{{0x782A0000, 0},
                      {0x78050006, 0xE1000000, 0, 0, 0, 0, 0, 0},
                      {0x78060006, 0xE0000000, 0, 0, 0, 0, 0, 0},
                      {0x78070003, 0, 0, 0, 0}}));
  EXPECT_EQ(list.Restore.Mask, RestoreMask::Scissors);

  const auto depth = drawing.Depth(Format::D32Float);
  // While the internal state is current, the depth handle is ignored and just a new binding table
  // is written, at 0x20 behind the first one at 0.
  list.MakeCurrent(list.InternalState);
  EXPECT_EQ(drawing.Bind({}, depth).Commands(), (Commands{{0x782A0000, 0x20}}));
}

TEST(RenderTargets, TheDepthClearValueComesFromTheViewOrFromMemory) {
  for (const Format format : {Format::D32Float, Format::D24UnormS8Uint}) {
    TargetDrawing drawing({.Info = CompressionInfo()});
    const auto depth = drawing.Depth(format);
    auto view = LoadDescriptor<DepthStencilViewDescriptor>(depth);
    const sim::Resource area = sim::Buffer(drawing.Device, 256);
    const std::span<float> words = area.Contents<float>();
    // The place of the value depends on the format: D32Float reads the float at byte 0 and
    // D24UnormS8Uint the one at byte 20, so two different numbers show which was used.
    words[0] = 0.25f;
    words[5] = 0.75f;
    drawing.List.SetPipeline(drawing.Graphics());

    view.ClearValueAddress = 0;
    view.OptimizedClearValue.DepthStencil.Depth = 0.5f;
    StoreDescriptor(depth, view);
    EXPECT_EQ(FromTablePointer(drawing.Bind({}, depth))[1].Dwords,
              (Words{0x78040001, 0x3F000000, 1}));

    view.ClearValueAddress = area.Address();
    view.Depth.Set(view.Depth.HizEnable);
    // The compressed view comes last on purpose, since the draw below uses what the final bind
    // left behind.
    for (const bool compressed : {false, true}) {
      view.Depth.SetCompressed(compressed);
      StoreDescriptor(depth, view);
      EXPECT_EQ(drawing.Bind({}, depth).Count<hw::StoreDataImm>(), size_t{compressed});
    }
    drawing.List.Draw();

    const sim::WorkTrace work = drawing.Run();
    EXPECT_EQ(work.Draws.at(0).State.Get<hw::ClearParams>().Get(hw::ClearParams::DepthValue),
              format == Format::D32Float ? 0.25f : 0.75f);
    // Float 33 lies at byte 132, or 0x84, where binding the compressed view stores a 1.
    EXPECT_EQ(std::bit_cast<uint32_t>(words[33]), 1u);
    // The copy must stay directly between these two commands, which differ in their lowest bit.
    const size_t copy = work.Commands.IndexOf<hw::CopyMemMem>();
    EXPECT_EQ(work.Commands[copy - 1].Dwords, Words{0x02800101});
    EXPECT_EQ(work.Commands[copy + 1].Dwords, Words{0x02800100});
  }
}

// A lossless target gets two stores relative to its clear colour address: a 1 at 0x84 and the
// first dword of its surface state at 0x40. The address is made up, which is fine because the
// commands are compared and not run.
TEST(RenderTargets, ACompressedTargetIsMarkedAsWritten) {
  TargetDrawing drawing;
  const auto color = drawing.Color();
  auto view = LoadDescriptor<RenderTargetViewDescriptor>(color);
  view.ClearColorAddress = 0x5000;
  for (const hw::AuxMode mode : {hw::AuxMode::CompressionControl, hw::AuxMode::Lossless}) {
    view.State.Set(view.State.AuxiliaryMode, mode);
    StoreDescriptor(color, view);
    const Commands marks{{0x10000002, 0x5084, 0, 1}, {0x10000002, 0x5040, 0, view.State.Dwords[0]}};
    EXPECT_EQ(drawing.Bind({color}).Only<hw::StoreDataImm>().Commands(),
              mode == hw::AuxMode::Lossless ? marks : Commands{});
  }
}

// One workaround asks for a write after each depth state and the other for a write when a stencil
// buffer comes or goes. They add up, so a change under both gives two writes.
TEST(RenderTargets, SomeAdaptersWriteToMemoryBehindTheStencilBuffer) {
  for (const bool always : {false, true}) {
    TargetDrawing drawing({.Info = InfoWith([&](AdapterInfo& info) {
                             info.Workarounds.WriteAfterDepthState = always;
                             info.Workarounds.WriteOnStencilTypeChange = true;
                           })});
    const GpuAddress scratch = drawing.Device.Driver().ConstantPage.ScratchAddress();
    const Words write{0x7A000004, 0x4000, Low32(scratch), High32(scratch), 0, 0};
    const auto stencil = drawing.Depth(Format::D24UnormS8Uint);
    // The first bind does not count as a change and neither does a repeated one. Going from a
    // stencil buffer to none does, and D32Float then has no stencil either.
    const std::pair<TargetDrawing::Handle, bool> changesType[] = {
        {stencil, false}, {stencil, false}, {{}, true}, {drawing.Depth(Format::D32Float), false}};
    for (const auto& [depth, changes] : changesType) {
      const sim::Trace written = drawing.Bind({}, depth);
      // The slice runs from behind the stencil buffer to before the last command, so the writes
      // must lie exactly there.
      EXPECT_EQ(
          written.Slice(written.IndexOf<hw::StencilBuffer>() + 1, written.size() - 1).Commands(),
          Commands(always + changes, write));
    }
  }
}

// The register is loaded when the wanted mode differs from the one last loaded, so the order of
// these binds matters. Multisampled 16-bit depth does not ask for the mode, and a bind without
// depth leaves it on, which is why the next D16 view loads nothing.
TEST(RenderTargets, SomeAdaptersAreToldOfSingleSampled16BitDepth) {
  TargetDrawing drawing(
      {.Info = InfoWith([](AdapterInfo& info) { info.Workarounds.D16DepthMode = true; })});
  const auto loads = [&](TargetDrawing::Handle depth) {
    return drawing.Bind({}, depth).Only<hw::LoadRegisterImm>().Commands();
  };
  EXPECT_EQ(loads(drawing.Depth(Format::D16Unorm, 4)), Commands{});
  EXPECT_EQ(loads(drawing.Depth(Format::D16Unorm)), (Commands{{0x11000001, 0x7010, 0x02000200}}));
  EXPECT_EQ(loads({}), Commands{});
  EXPECT_EQ(loads(drawing.Depth(Format::D16Unorm)), Commands{});
  EXPECT_EQ(loads(drawing.Depth(Format::D32Float)), (Commands{{0x11000001, 0x7010, 0x02000000}}));
}

TEST(RenderTargets, ThePreambleLoadsWhatTheQueuesHaveNot) {
  TargetDrawing drawing(
      {.Info = InfoWith([](AdapterInfo& info) { info.Workarounds.RenderTargetPreamble = true; })});
  Device& device = drawing.Device.Driver();
  // The first bind also writes the commands for the list's first heaps, which would otherwise
  // stand in front of the table pointer checked below.
  drawing.Bind({});
  EXPECT_TRUE(drawing.Bind({})[0].Is<hw::BindingTablePointers>());
  device.RenderTargetLayoutFlag = true;
  EXPECT_EQ(drawing.Bind({}).Slice(0, 2).Commands(),
            (Commands{PipeControlDwords(0x00100002), {0x11000001, 0x7010, 0x40004000}}));
  // The device now records that bit 0x4000 is loaded, so the preamble is left out although the
  // flag is still set.
  device.PixelBackendControl = 0x4000;
  EXPECT_TRUE(drawing.Bind({})[0].Is<hw::BindingTablePointers>());
}

// Eight surfaces for each of 200 draws are more than the first heaps hold, as the repeated pool
// command shows. Each draw must still find its own target.
TEST(RenderTargets, StayRightWhileTheirHeapsMove) {
  TargetDrawing drawing;
  const std::array colors{drawing.Color(16), drawing.Color(32), drawing.Color(48)};
  drawing.List.SetPipeline(drawing.Graphics());
  for (uint32_t i = 0; i < 200; ++i) {
    drawing.List.SetTargets(std::vector(8, colors[i % 3]));
    drawing.List.Draw();
  }
  const sim::WorkTrace work = drawing.Run();
  EXPECT_GT(work.Commands.Count<hw::BindingTablePoolAlloc>(), 1u);
  for (uint32_t i = 0; i < 200; ++i) {
    const hw::SurfaceState last = work.Draws.at(i).State.Surface(hw::Stage::Pixel, 7);
    // Draw i used the target i % 3, whose width is 16, 32 or 48, so draw 4 expects 1 * 16 + 15 =
    // 31.
    ASSERT_EQ(last.Get(last.WidthMinus1), i % 3 * 16 + 15) << i;
  }
}

}  // namespace
}  // namespace TORVA::test
