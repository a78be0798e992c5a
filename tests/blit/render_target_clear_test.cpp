/*
 * Executes clears, mainly of render targets, and checks the memory and the traced draws they
 * leave. A Clearing holds the device and the list; a Canvas is made over a resource before the
 * clear, is told afterwards which texels the clear should have written, and then compares. A clear
 * of a target is either fast, which needs the whole target and a suitable color and leaves that
 * color in the target's clear color area, or an ordinary draw with three vertices for each
 * rectangle. Both ways draw once for each slice of the view.
 */
#include <cmath>

#include "base/bytes.h"
#include "blit/fast_clear.h"
#include "tests/blit/clearing.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

constexpr ResourceArgs TargetArray(Format format, uint16_t mips, uint16_t slices) {
  return sim::TextureArgs(format, 64, 40, ResourceFlags::RenderTarget, mips, slices);
}

// Callers pass a value as wide as one texel of the format, from uint16_t for B5G6R5Unorm to four
// words for R32G32B32A32Sint.
template <class Texel>
void ExpectClearedTo(Format format, const FloatColor& color, const Texel& texel) {
  Clearing clearing;
  const auto target = clearing.Create(sim::RenderTargetArgs(format, 5, 3));
  Canvas canvas(target);
  sim::ClearTarget(clearing.List, clearing.View(sim::RtvDesc(target)), color);
  clearing.Execute();
  canvas.Expect({0, 0, 5, 3}, texel);
  EXPECT_TRUE(canvas.IsAsExpected()) << "format " << ToUnderlying(format);
}

TEST(RenderTargetClear, StoresTheColorInEachClassOfFormat) {
  using enum Format;
  // From the high byte down this is alpha, red, green, blue: NaN and -1 become 0, 1 becomes 0xFF,
  // and 0.5 becomes 0x80 because 127.5 rounds up.
  ExpectClearedTo(B8G8R8A8Unorm, {1, 0.5f, -1, NAN}, 0x00FF8000u);
  // Only the color channels take the sRGB curve: 0.5 is 0xBC in red but 0x80 in alpha.
  ExpectClearedTo(R8G8B8A8UnormSrgb, {0.5f, 0, 1, 0.5f}, 0x80FF00BCu);
  // -2 clamps to -1, which is stored as -127, or 0x81.
  ExpectClearedTo(R8G8Snorm, {-2, 0.5f}, uint16_t{0x4081});
  ExpectClearedTo(B5G6R5Unorm, {1, 0, 1}, uint16_t{0xF81F});
  // 2 to the power of -24 is the smallest denormal half float and must not be flushed to zero; 1e6
  // is out of range and becomes infinity, 0x7C00.
  ExpectClearedTo(R16G16B16A16Float, {1, -2.5f, 0x1p-24f, 1e6f}, uint64_t{0x7C000001C1003C00});
  // The format has no sign, so -1 becomes 0. 1 is 0x3C0 in the low eleven bits, 2 is 0x200 in the
  // top ten.
  ExpectClearedTo(R11G11B10Float, {1, -1, 2}, 0x800003C0u);
  ExpectClearedTo(R10G10B10A2Uint, {1.9f, 2, 1023, 3}, 0xFFF00801u);
  // Integers clamp to their range and truncate toward zero, so -2.5 is stored as -2; NaN becomes
  // 0.
  ExpectClearedTo(R32G32B32A32Sint, {3e9f, -3e9f, NAN, -2.5f},
                  ColorWords{0x7FFFFFFF, 0x80000000, 0, 0xFFFFFFFE});
}

TEST(RenderTargetClear, EverySliceDrawsAllRectangles) {
  for (const bool volume : {false, true}) {
    ResourceArgs args = TargetArray(Format::R32Uint, 2, 16);
    if (volume) args.Dimension = ResourceDimension::Texture3D;
    Clearing clearing;
    const auto target = clearing.Create(args);
    Canvas canvas(target);
    const auto view =
        clearing.View(sim::RtvDesc(target, {.Mip = 1, .FirstSlice = 2, .SliceCount = 3}));
    // Mip 1 is 32 x 20 texels. The first rectangle clamps to (0, 0, 3, 4) and the last to (30, 18,
    // 32, 20), while the second starts at the right edge and is dropped. Two rectangles of three
    // vertices make the 6 below.
    sim::ClearTarget(clearing.List, view, {9}, {{-5, -5, 3, 4}, {32, 0, 50, 9}, {30, 18, 99, 99}});

    std::vector<uint32_t> extents;
    for (const sim::TracedDraw& draw : clearing.Run().Draws) {
      EXPECT_EQ(draw.Primitive.Get(draw.Primitive.VertexCount), 6u);
      extents.push_back(TargetOf(draw).Get(hw::SurfaceState::ViewExtentMinus1));
    }
    // A volume's extent shrinks as the draws move through its three slices; an array's stays that
    // of the whole view.
    EXPECT_EQ(extents, (volume ? std::vector{2u, 1u, 0u} : std::vector{2u, 2u, 2u}));
    canvas.Expect({0, 0, 3, 4}, 9u, 1, 2, 3);
    canvas.Expect({30, 18, 32, 20}, 9u, 1, 2, 3);
    EXPECT_TRUE(canvas.IsAsExpected());
  }
}

TEST(RenderTargetClear, CoversEverySampleAndEveryElementOfABuffer) {
  for (const AdapterInfo& info : {sim::DefaultAdapterInfo(), LocalMemoryInfo()}) {
    Clearing clearing({.Info = info});
    const auto target = clearing.Create(sim::Multisampled(TargetArray(Format::R32Uint, 1, 2), 4));
    const auto buffer = sim::Buffer(clearing.Device, 8192, ResourceFlags::RenderTarget);
    Canvas samples(target), elements(buffer);
    sim::ClearTarget(clearing.List,
                     clearing.View(sim::RtvDesc(target, {.FirstSlice = 1, .SliceCount = 1})), {5});
    RenderTargetViewDesc ofBuffer{buffer, Format::R32Uint, ViewDimension::Buffer};
    // Elements 3 to 1002 of 4 bytes each, so the run checked below starts at byte 12.
    ofBuffer.Buffer = {3, 1000};
    sim::ClearTarget(clearing.List, clearing.View(ofBuffer), {6});

    clearing.Execute();
    samples.Expect({0, 0, 64, 40}, 5u, 0, 1);
    elements.ExpectRun(12, 1000, 6u);
    EXPECT_TRUE(samples.IsAsExpected());
    EXPECT_TRUE(elements.IsAsExpected());
  }
}

// Room is made for every rectangle that is not empty as given, also when clamping empties it.
TEST(RenderTargetClear, MakesRoomForTheRectanglesAsGiven) {
  struct Case {
    sim::RectList Rects;
    uint64_t VertexBytes;
    uint32_t VertexCount;
  };
  // A vertex takes 32 bytes, so a rectangle takes 96, and both slices draw from the same vertices.
  // No rectangles means the whole view. In the third case (70, 0, 80, 8) lies outside the 64
  // texels of width but still gets room, while (4, 4, 4, 9) has no width as given and gets none:
  // 192 bytes, 3 vertices.
  const Case cases[] = {
      {{}, 96, 3},
      {{{-10, -10, -5, -5}, {0, 0, 8, 8}}, 192, 3},
      {{{0, 0, 8, 8}, {70, 0, 80, 8}, {4, 4, 4, 9}}, 192, 3},
      {{{-10, -10, -5, -5}}, 96, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.VertexBytes);
    Clearing clearing;
    const auto target = clearing.Create(TargetArray(Format::R32Uint, 1, 2));
    const ChunkList& vertices = clearing.Driver().Streams.Vertices;
    const uint64_t before = vertices.Position().Offset;
    sim::ClearTarget(clearing.List, clearing.View(sim::RtvDesc(target)), {4}, c.Rects);
    EXPECT_EQ(vertices.Position().Offset - before, c.VertexBytes);
    for (const sim::TracedDraw& draw : clearing.Run().Draws)
      EXPECT_EQ(draw.Primitive.Get(draw.Primitive.VertexCount), c.VertexCount);
  }
}

TEST(RenderTargetClear, IsFastOnlyWhenItCanBe) {
  struct Case {
    const char* Name;
    bool Fast;
    FloatColor Color{0.5f, 0, 0, 1};
    TORVA::Format Format = Format::R8G8B8A8Unorm;
    sim::ViewChoice View;
    sim::RectList Rects;
    uint32_t Samples = 1;
    bool Predicated = false;
  };
  // A fast clear takes at most one rectangle, and that must cover all 64 x 40 texels; two that
  // each cover them are still drawn the ordinary way. R11G11B10Float is fast only with zeros here,
  // and -0 counts as zero.
  const Case cases[] = {
      {"whole", true},
      {.Name = "covering rectangle", .Fast = true, .Rects = {{-1, 0, 64, 41}}},
      {.Name = "rectangle", .Fast = false, .Rects = {{1, 0, 64, 40}}},
      {.Name = "two rectangles", .Fast = false, .Rects = {{0, 0, 64, 40}, {0, 0, 64, 40}}},
      {.Name = "one slice", .Fast = false, .View = {.SliceCount = 1}},
      {.Name = "second mip", .Fast = false, .View = {.Mip = 1}},
      {.Name = "predicated", .Fast = false, .Predicated = true},
      {"packed", false, {0.5f}, Format::R11G11B10Float},
      {"packed NaN", false, {NAN}, Format::R11G11B10Float},
      {"packed zeros", true, {-0.0f}, Format::R11G11B10Float},
      {"small", true, {1}, Format::R16Float},
      {.Name = "multisampled", .Fast = true, .Samples = 4},
      {.Name = "small multisampled", .Fast = false, .Format = Format::R16Float, .Samples = 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The workaround is on for every case but decides only the last: R16Float is fast with one
    // sample and not with four.
    Clearing clearing(Compressing(
        [](AdapterInfo& info) { info.Workarounds.NoFastClearOfSmallMultisampledFormats = true; }));
    // Targets with one sample get a second mip for the "second mip" case. Multisampled textures
    // can have only one.
    const auto target = clearing.Create(
        sim::Multisampled(TargetArray(c.Format, c.Samples == 1 ? 2 : 1, 2), c.Samples));
    clearing.Driver().Draw.PredicationActive = c.Predicated;
    sim::ClearTarget(clearing.List, clearing.View(sim::RtvDesc(target, c.View)), c.Color, c.Rects);

    const sim::TracedDraw draw = clearing.Run().Draws.at(0);
    EXPECT_EQ(IsFastClear(draw), c.Fast);
    EXPECT_TRUE(draw.Primitive.Get(draw.Primitive.PredicateEnable));
    // Word 32 of the area tells the two ways apart as well: a fast clear leaves this marker there,
    // an ordinary one leaves 0.
    EXPECT_EQ(clearing.Area(target)[32], c.Fast ? 0xFEEDCAFE : 0);
    EXPECT_EQ(TargetOf(draw).Get(hw::SurfaceState::ClearAddress),
              c.View.Mip ? clearing.Device.Driver().ConstantPage.OnesAddress()
                         : target.Driver().ClearColor.GpuVa);
  }
}

TEST(RenderTargetClear, FastClearStoresItsColorAndTakesConsecutiveSlots) {
  Clearing clearing(WithImmediateBarriers(Compressing()));
  const auto target = clearing.Create(TargetArray(Format::R16G16Uint, 1, 3));
  const auto view = clearing.View(sim::RtvDesc(target));
  Canvas canvas(target);
  // Slots wrap after 31, so three slices starting at 30 take 30, 31 and 0. They show as 0x1E, 0x1F
  // and 0 from bit 12 of the words below. The list's own first slot stays 30.
  clearing.Driver().Blit.FirstBindingSlot = 30;
  sim::ClearTarget(clearing.List, view, {3.9f, 7, -1, INFINITY});
  EXPECT_EQ(clearing.Driver().Blit.FirstBindingSlot, 30u);

  const sim::WorkTrace work = clearing.Run();
  // The color is stored as integers, truncated and clamped, in all four channels, though the
  // format keeps only red and green.
  EXPECT_THAT(clearing.Area(target).first(4), ElementsAre(3, 7, 0, 0xFFFFFFFF));
  EXPECT_EQ(clearing.Area(target)[16], LoadUnaligned<uint32_t>(view.Address));
  std::vector<uint32_t> dispatchWords;
  for (const hw::Ps& ps : work.Commands.All<hw::Ps>()) dispatchWords.push_back(ps.Dwords[6]);
  EXPECT_THAT(dispatchWords, ElementsAre(0x1FA1E102, 0x1FA1F102, 0x1FA00102));

  const sim::Trace after = work.Commands.Slice(work.Commands.IndexOf<hw::Primitive>());
  EXPECT_THAT(FlushWords(after.Only<hw::PipeControl>().Slice(0, 2)),
              ElementsAre(0x10105000, 0x40006000));
  canvas.Expect({0, 0, 64, 40}, 0x00070003u, 0, 0, 3);
  EXPECT_TRUE(canvas.IsAsExpected());
}

TEST(FastClearDraw, TakesSliceRangesAndAuxiliaryViews) {
  Clearing clearing;
  CommandList& list = clearing.Driver();
  // The draw is called directly here, without a clear around it, so the test selects the pipeline
  // itself.
  list.SelectPipeline(PipelineKind::Blit);
  const sim::Trace empty = WrittenBy(list.Batch(), [&] {
    Emit3DFastClear(list, {FastClearOf::RenderTarget, nullptr});
  });
  EXPECT_THAT(empty.Names(), testing::Each("PIPE_CONTROL"));

  hw::SurfaceState volume(hw::SurfaceType::Texture3D);
  volume.Set(volume.AddressesAuxSurface);
  // The ranges name slices 1, 2 and 7, each with a draw of its own. The slice stands from bit 18
  // of dword 4, so 7 gives 0x1C0000; the 0x80 in the first state is the one further slice left in
  // its range.
  const SliceRange ranges[] = {{1, 2}, {7, 1}};
  Emit3DFastClear(list, {FastClearOf::UnorderedAccess, &volume, 0x12345640, ranges, 3});

  Commands states;
  for (const sim::TracedDraw& draw : clearing.Run().Draws) {
    const hw::SurfaceState state = TargetOf(draw);
    states.push_back({state.Dwords[4], state.Dwords[5], state.Dwords[6], state.Dwords[12]});
  }
  EXPECT_EQ(states, (Commands{{0x040080, 0xF03, 5, 0x12345640},
                              {0x080000, 0xF03, 5, 0x12345640},
                              {0x1C0000, 0xF03, 5, 0x12345640}}));
}

TEST(RenderTargetClear, CanResetTheStoredColorBeforeItDraws) {
  DeviceSetup setup = Compressing();
  setup.Config.SelectFeatures = [](AilFeatureSet& features) {
    features.AilInitializeClearColorSurface.OnRenderTargetClear = true;
  };
  Clearing clearing(setup);
  const auto target = clearing.Create(TargetArray(Format::R8G8B8A8Unorm, 1, 1));
  // Ones show which words get reset. The clear of a single texel is not fast and so stores no
  // color itself: the first six words must turn to 0 and the next two stay 1.
  std::ranges::fill(clearing.Area(target), 1);
  sim::ClearTarget(clearing.List, clearing.View(sim::RtvDesc(target)), {}, {{0, 0, 1, 1}});
  // A view without a resource has no stored color to reset, and clearing it must do no harm.
  sim::ClearTarget(clearing.List,
                   clearing.View(RenderTargetViewDesc{.Dimension = ViewDimension::Texture2D}), {});
  clearing.Execute();
  EXPECT_THAT(clearing.Area(target).first(8), ElementsAre(0, 0, 0, 0, 0, 0, 1, 1));
}

// Kernels, dynamic state and constants then lie in the host heaps.
TEST(Clears, WorkWhereTheGpuUsesHostAddresses) {
  AdapterInfo info = HostBackedInfo();
  info.Features.Compression = true;
  Clearing clearing({.Info = info});
  const auto target = clearing.Create(TargetArray(Format::R32Uint, 1, 1));
  const auto texture = clearing.Create(
      sim::TextureArgs(Format::R8G8B8A8Unorm, 256, 256, ResourceFlags::ShaderWritable));
  Canvas canvas(target);
  Canvas control(clearing.Device, texture.Driver().Aux.CompressionControl.GpuVa, 4096);
  clearing.Driver().Blit.FastClearEnabled = true;
  sim::ClearTarget(clearing.List, clearing.View(sim::RtvDesc(target)), {9}, {{1, 2, 30, 20}});
  sim::ClearUint(clearing.List, clearing.View(sim::UavDesc(texture)), texture, {});

  const sim::StateInForce state = clearing.Run().Draws.at(0).State;
  // Found by following the pointer in the traced state, so this also checks that dynamic state is
  // reachable. The viewport spans the target's 64 texels, not just the rectangle.
  const auto viewport = state.PointedAt<hw::SfClipViewportPointers, hw::SfClipViewport>();
  EXPECT_EQ(viewport.Get(viewport.MaxX), 64.0f);
  canvas.Expect({1, 2, 30, 20}, 9u);
  // One control byte stands for 256 bytes of texture: 256 x 256 texels of 4 bytes need 1024.
  control.ExpectRun(0, 1024, uint8_t{0xFF});
  EXPECT_TRUE(canvas.IsAsExpected());
  EXPECT_TRUE(control.IsAsExpected());
}

TEST(Clears, NeedAViewAndAColor) {
  Clearing clearing;
  const auto view = clearing.View(RenderTargetViewDesc{.Dimension = ViewDimension::Texture2D});
  const auto buffer = sim::Buffer(clearing.Device, 64, ResourceFlags::ShaderWritable);
  sim::CommandList& list = clearing.List;
  EXPECT_EQ(Guard([&] { sim::ClearTarget(list, {}, {}); }), E_INVALIDARG);
  EXPECT_EQ(Guard([&] { sim::ClearDepthStencil(list, {}, ClearFlags::Depth, 1); }), E_INVALIDARG);
  EXPECT_EQ(Guard([&] { sim::ClearUint(list, {}, buffer, {}); }), E_INVALIDARG);
  // ClearTarget takes a color by value or reference, so a null one has to go through the list's
  // entry point. The view is a proper one, which leaves the color as the only thing to refuse.
  EXPECT_EQ(Guard([&] { list.Check(ListDdi::ClearRenderTargetView, view, nullptr, 0, nullptr); }),
            E_INVALIDARG);
}

TEST(Clears, AllocateNothingOnceWarm) {
  Clearing clearing(Compressing());
  const auto target = clearing.Create(TargetArray(Format::R8G8B8A8Unorm, 1, 1));
  const auto depth = clearing.Create(sim::DepthBufferArgs(Format::D32Float, 64, 64), 1.0f);
  const auto buffer = sim::Buffer(clearing.Device, MiB, ResourceFlags::UnorderedAccess);
  const auto targetView = clearing.View(sim::RtvDesc(target));
  const auto depthView = clearing.View(sim::DsvDesc(depth));
  const auto bufferView = clearing.View(sim::BufferUavDesc(buffer, Format::R32Uint, {0, 40001}));
  const sim::RectList part{{0, 0, 8, 8}};
  // Covers both ways of clearing the target, whole and in part, and clears the depth buffer to the
  // value it was created with and to another.
  const auto clearAll = [&] {
    sim::ClearTarget(clearing.List, targetView, {});
    sim::ClearTarget(clearing.List, targetView, {}, part);
    sim::ClearDepthStencil(clearing.List, depthView, ClearFlags::Depth, 1);
    sim::ClearDepthStencil(clearing.List, depthView, ClearFlags::Depth, 0);
    sim::ClearUint(clearing.List, bufferView, buffer, {});
  };
  // Only a new chunk needs host memory.
  CommandStreams& streams = clearing.Driver().Streams;
  clearAll();
  // The second round must fit in the chunks at hand, so room is made before the watch starts
  // counting.
  clearing.Driver().Batch().EnsureRoom(16 * KiB);
  streams.DynamicState.EnsureRoom(2 * KiB);

  const HostAllocationWatch watch;
  clearAll();
  EXPECT_EQ(watch.Count(), 0u);
}

}  // namespace
}  // namespace TORVA::test
