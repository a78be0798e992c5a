/*
 * Clears and discards depth and color targets on a simulated device, and checks the commands
 * recorded, the contents left and the clear value stored beside each resource. A test usually
 * makes a Clearing, creates a resource and a view, records its work and then calls Execute, since
 * memory and the clear-value area show the result only after that. DepthWork shortens a trace to
 * letters, so that tests can state which route a clear took: a HiZ operation, a draw, or a resolve
 * before a draw. Canvas holds the expected pixels, and WrittenBy isolates what one call adds to a
 * batch. The last test repeats such work while calls fail.
 */
#include "blit/depth_stencil_clear.h"

#include <cmath>

#include "sim/runtime/barriers.h"
#include "tests/blit/clearing.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

constexpr ClearFlags DepthAndStencil = ClearFlags::Depth | ClearFlags::Stencil;

// The size is fixed at 64 by 40, and the full rectangles and the packed extents in the expected
// commands below depend on it.
constexpr ResourceArgs DepthArray(Format format, uint16_t mips = 1, uint16_t slices = 1) {
  return sim::TextureArgs(format, 64, 40, ResourceFlags::DepthStencil, mips, slices);
}

// One letter for each HiZ clear, HiZ resolve and draw, in order.
std::string DepthWork(const sim::Trace& trace) {
  std::string work;
  for (const sim::TracedCommand& command : trace.Only<hw::WmHzOp, hw::Primitive>()) {
    if (command.Is<hw::Primitive>()) {
      work += 'D';
    } else if (const auto op = command.As<hw::WmHzOp>(); op != hw::WmHzOp()) {
      // A HiZ operation equal to a default one only closes a pass and gets no letter. Of the
      // others, those without the resolve bit count as clears.
      work += op.Get(op.HizResolve) ? 'R' : 'H';
    }
  }
  return work;
}

TEST(DepthStencilClear, DrawnClearChangesOnlyWhatItNames) {
  Clearing clearing;
  const auto buffer = clearing.Create(DepthArray(Format::D24UnormS8Uint, 2, 4));
  // The stencil plane has a surface of its own, so it needs its own canvas.
  Canvas depth(buffer), stencil(clearing.Device, buffer.Driver().Stencil);
  // Mip 1 is 32 by 20, and only slices 1 and 2 of the four belong to the view, so the neighbouring
  // slices and mip 0 must keep their contents.
  const auto view =
      clearing.View(sim::DsvDesc(buffer, {.Mip = 1, .FirstSlice = 1, .SliceCount = 2}));
  sim::ClearDepthStencil(clearing.List, view, DepthAndStencil, 0.5f, 7);
  // The first rectangle is clipped to (0, 0) to (3, 2) and the second is empty. The stencil value
  // 8 must have no effect, because only depth is named.
  sim::ClearDepthStencil(clearing.List, view, ClearFlags::Depth, 1, 8,
                         {{-5, -5, 3, 2}, {4, 4, 4, 9}});
  // Clipped to the last 2 by 2 texels, from (30, 18) to (32, 20). Here it is the depth of 0 that
  // must be ignored.
  sim::ClearDepthStencil(clearing.List, view, ClearFlags::Stencil, 0, 9, {{30, 18, 99, 99}});
  EXPECT_EQ(ToUnderlying(clearing.Driver().Restore.Mask), 0x7Fu);

  const sim::Trace ran = clearing.Execute();
  EXPECT_THAT(ran.First<hw::WmDepthStencil>().Dwords,
              ElementsAre(0x784E0002, 0x0100000D, 0x00FF0000, 0x700));
  EXPECT_EQ(ran.Count<hw::ClearParams>(), 0u);
  // Expectations are laid down in the order of the clears, so the smaller ones override this. Half
  // of 0xFFFFFF is 8388607.5, which rounds up to 0x800000.
  depth.Expect({0, 0, 32, 20}, 0x800000u, 1, 1, 2);
  depth.Expect({0, 0, 3, 2}, 0xFFFFFFu, 1, 1, 2);
  stencil.Expect({0, 0, 32, 20}, uint8_t{7}, 1, 1, 2);
  stencil.Expect({30, 18, 32, 20}, uint8_t{9}, 1, 1, 2);
  EXPECT_TRUE(depth.IsAsExpected());
  EXPECT_TRUE(stencil.IsAsExpected());
}

TEST(DepthStencilClear, MakesRoomForTheRectanglesAsGiven) {
  struct Case {
    sim::RectList Rects;
    // By how much the clear must advance the vertex stream.
    uint64_t VertexBytes;
    // Of each draw that the clear records.
    uint32_t VertexCount;
  };
  // A rectangle takes 48 bytes, and no rectangles means one for the whole view. Room is reckoned
  // before clipping: a rectangle outside the view still takes its share, while an empty one takes
  // none, so the last case needs 2 * 48 = 96 bytes for its three.
  const Case cases[] = {
      {{}, 48, 3},
      {{{-10, -10, -5, -5}, {0, 0, 8, 8}}, 96, 3},
      {{{0, 0, 8, 8}, {70, 0, 80, 8}, {4, 4, 4, 9}}, 96, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.VertexBytes);
    Clearing clearing;
    const auto buffer = clearing.Create(DepthArray(Format::D32Float));
    const ChunkList& vertices = clearing.Driver().Streams.Vertices;
    // Read before the clear, as only the growth is compared. The subtraction holds while both
    // positions lie in the same chunk.
    const uint64_t before = vertices.Position().Offset;
    sim::ClearDepthStencil(clearing.List, clearing.View(sim::DsvDesc(buffer)), ClearFlags::Depth,
                           0.25f, 0, c.Rects);
    EXPECT_EQ(vertices.Position().Offset - before, c.VertexBytes);
    for (const sim::TracedDraw& draw : clearing.Run().Draws)
      EXPECT_EQ(draw.Primitive.Get(draw.Primitive.VertexCount), c.VertexCount);
  }
}

TEST(DepthStencilClear, DrawsEverySample) {
  // Two samples expect the mask 0xF, not 0x3, so the mask is not simply one bit for each sample.
  for (const auto& [samples, mask] : {std::pair{1u, 0x1u}, {2u, 0xFu}, {16u, 0xFFFFu}}) {
    Clearing clearing(
        {.Info = InfoWith([](AdapterInfo& info) { info.Workarounds.D16DepthMode = true; })});
    const auto buffer = clearing.Create(sim::Multisampled(DepthArray(Format::D16Unorm), samples));
    Canvas depth(buffer);
    // The stencil flag is passed although D16 has no stencil plane, and the clear must still write
    // the depth. 1 becomes 0xFFFF.
    sim::ClearDepthStencil(clearing.List, clearing.View(sim::DsvDesc(buffer)), DepthAndStencil, 1,
                           1);
    // With the workaround on, the mode is set for the multisampled buffers and stays off for the
    // single-sampled one.
    EXPECT_EQ(clearing.Driver().Targets.D16Mode, samples != 1);

    EXPECT_EQ(clearing.Execute().First<hw::SampleMask>().Dwords[1], mask);
    depth.Expect({0, 0, 64, 40}, uint16_t{0xFFFF});
    EXPECT_TRUE(depth.IsAsExpected());
  }
}

TEST(DepthStencilClear, ChoosesBetweenHizAndDraws) {
  struct Step {
    float Depth;
    sim::RectList Rects;
    ClearFlags Flags = ClearFlags::Depth;
  };
  const Rect part{0, 0, 8, 8}, all{0, 0, 64, 40};
  // The buffer is created with a clear value of 1. A full clear to that value goes through HiZ,
  // even when only stencil is named, but a single partial rectangle or two full ones do not. NaN
  // equals nothing, so it is drawn. In the last case both leading clears to 0 take a resolve and a
  // draw, 1 takes HiZ, and the 0 after it is drawn without a resolve.
  const std::pair<std::vector<Step>, std::string> cases[] = {
      {{{1}}, "H"},
      {{{1, {all}}}, "H"},
      {{{1, {}, ClearFlags::Stencil}}, "H"},
      {{{0, {}, ClearFlags::Stencil}}, "D"},
      {{{NAN}}, "RD"},
      {{{1, {part}}}, "D"},
      {{{1, {all, all}}}, "RD"},
      {{{0}, {0}, {1}, {0}}, "RDRDHD"},
  };
  for (const auto& [steps, expected] : cases) {
    Clearing clearing(Compressing());
    const auto buffer = clearing.Create(DepthArray(Format::D32FloatS8X24Uint), 1.0f);
    const auto view = clearing.View(sim::DsvDesc(buffer));
    // The steps share one list and one buffer, so each starts from the state that the one before
    // it left.
    for (const Step& step : steps)
      sim::ClearDepthStencil(clearing.List, view, step.Flags, step.Depth, 0, step.Rects);
    EXPECT_EQ(DepthWork(clearing.Execute()), expected);
  }
}

TEST(HizClear, StoresTheDepthInEachFormAndClearsWithIt) {
  // The bits of 0.5f.
  constexpr uint32_t Half = 0x3F000000;
  const struct {
    // Qualified, because the member of the same name hides the type inside the struct.
    TORVA::Format Format;
    // Words 0, 4 and 5 of the clear-value area. For D24, 0.5 is stored as the integer 0x800000 in
    // the first two and as a float in the third. For D16 the first is the float and the second
    // 0x8000, since 32767.5 rounds up.
    uint32_t Value, Encoded, AsFloat;
  } cases[] = {{Format::D32Float, Half, Half, 0},
               {Format::D24UnormS8Uint, 0x800000, 0x800000, Half},
               {Format::D16Unorm, Half, 0x8000, 0}};
  for (const auto& c : cases) {
    Clearing clearing(Compressing());
    const auto buffer = clearing.Create(DepthArray(c.Format, 1, 2), 0.5f);
    Canvas depth(buffer);
    sim::ClearDepthStencil(clearing.List, clearing.View(sim::DsvDesc(buffer)), ClearFlags::Depth,
                           0.5f);
    // Only bit 1, where a drawn clear sets the seven lowest bits.
    EXPECT_EQ(ToUnderlying(clearing.Driver().Restore.Mask), 2u);

    const sim::Trace ran = clearing.Execute();
    EXPECT_THAT(clearing.Area(buffer).first(6),
                ElementsAre(c.Value, 0, 0, 0, c.Encoded, c.AsFloat));
    EXPECT_EQ(clearing.Area(buffer)[33], 1u);
    // The pipeline gets the float for each format, however the area encodes it.
    EXPECT_EQ(ran.Only<hw::ClearParams>().Commands(), (Commands{{0x78040001, Half, 1}}));
    // The fourth word packs the far corner as height and width: 0x28 is 40 and 0x40 is 64.
    const std::vector<uint32_t> clear{0x78520003, 0x42000000, 0, 0x00280040, 1};
    // One clear for each of the two slices, then a single operation that closes them.
    EXPECT_EQ(ran.Only<hw::WmHzOp>().Commands(),
              (Commands{clear, clear, {0x78520003, 0, 0, 0, 0xFFFF}}));
    // The first no-op after the HiZ work. The command before it is the closing operation, and six
    // no-ops, each a zero word, must follow that.
    const size_t end = ran.IndexOf<hw::Noop>(ran.IndexOf<hw::WmHzOp>());
    EXPECT_EQ(ran.Slice(end - 1, end + 6).Dwords(),
              (std::vector<uint32_t>{0x78520003, 0, 0, 0, 0xFFFF, 0, 0, 0, 0, 0, 0}));
    // Unlike the resolve pass's store of the flag, this one keeps its padding.
    const GpuAddress flag = buffer.Driver().ClearColor.GpuVa + 132;
    const size_t store = ran.IndexOf<hw::StoreDataImm>(end);
    EXPECT_EQ(ran.Slice(store, store + 2).Dwords(),
              (std::vector<uint32_t>{0x10000002, Low32(flag), High32(flag), 1, 0}));

    // The canvas compares elements of the value's type, so D16 needs a 16-bit one.
    if (c.Format == Format::D16Unorm) {
      depth.Expect({0, 0, 64, 40}, uint16_t(c.Encoded), 0, 0, 2);
    } else {
      depth.Expect({0, 0, 64, 40}, c.Encoded, 0, 0, 2);
    }
    EXPECT_TRUE(depth.IsAsExpected());
  }
}

TEST(HizClear, ObeysThePredicate) {
  Clearing clearing(Compressing());
  const auto buffer = clearing.Create(DepthArray(Format::D24UnormS8Uint), 1.0f);
  const Canvas depth(buffer);
  // The GPU's predicate is made false, while the flag on the next line tells the list that
  // predication is in force.
  clearing.Driver().Emit<hw::LoadRegisterImm>(hw::Register::PredicateResult, 0u);
  clearing.Driver().Draw.PredicationActive = true;
  const auto view = clearing.View(sim::DsvDesc(buffer));
  sim::ClearDepthStencil(clearing.List, view, DepthAndStencil, 1);
  sim::ClearDepthStencil(clearing.List, view, DepthAndStencil, 0);

  EXPECT_EQ(DepthWork(clearing.Execute()), "");
  // Both clears were recorded, the first for HiZ and the second as a draw, and the predicate
  // skipped them on the GPU.
  EXPECT_EQ(DepthWork(clearing.Queue().Skipped()), "HD");
  // The stored clear value must obey the predicate too, or it would no longer match the contents.
  EXPECT_THAT(clearing.Area(buffer).first(6), testing::Each(0u));
  EXPECT_TRUE(depth.IsAsExpected());
}

TEST(HizClear, TellsThePipelineOfTheBoundViewsNewValue) {
  Clearing clearing(Compressing());
  const auto buffer = clearing.Create(DepthArray(Format::D32Float), 1.0f);
  const auto view = clearing.View(sim::DsvDesc(buffer));
  // Looks only at the graphics batch, so commands that the clear puts in other batches do not
  // count.
  const auto clear = [&] {
    return WrittenBy(clearing.Driver().Batch(PipelineKind::Graphics),
                     [&] { sim::ClearDepthStencil(clearing.List, view, ClearFlags::Depth, 1); })
        .Only<hw::ClearParams>()
        .Commands();
  };
  EXPECT_EQ(clear(), Commands());
  // Binds the view as the depth target, with no render targets. From here a clear has to pass its
  // value, 1.0f or 0x3F800000, to the pipeline as well.
  clearing.List.Check(ListDdi::OMSetRenderTargets, 0, nullptr, false, &view);
  EXPECT_EQ(clear(), (Commands{{0x78040001, 0x3F800000, 1}}));
  clearing.List.Check(ListDdi::OMSetRenderTargets, 0, nullptr, false, nullptr);
  EXPECT_EQ(clear(), Commands());
}

TEST(HizClear, TakesRectanglesAndAValueWithoutAnArea) {
  Clearing clearing(WithImmediateBarriers(Compressing()));
  const auto buffer = clearing.Create(DepthArray(Format::D24UnormS8Uint), 1.0f);
  // A copy of the descriptor, so the changes below do not reach the heap.
  auto view = LoadDescriptor<DepthStencilViewDescriptor>(clearing.View(sim::DsvDesc(buffer)));
  view.ClearValueAddress = 0;
  view.HierDepth.Set(view.HierDepth.WriteThrough);
  // The first is clipped to the full 64 by 40. The second ends at x = 0 and the third has no
  // width, so both drop out. Three clears remain, of which the first and last cover the same area.
  const Rect rects[] = {
      {-5, -5, 99, 99}, {-9, 0, 0, 9}, {3, 3, 3, 9}, {1, 2, 3, 4}, {0, 0, 64, 40}};

  CommandList& list = clearing.Driver();
  const sim::Trace written = WrittenBy(list.Batch(PipelineKind::Blit), [&] {
    EmitDepthStencilClear(list, view, {DepthAndStencil, 0.25f, 0x5A, rects});
  });
  // The stencil value 0x5A sits in bits 16 to 23. Corners are packed with y in the upper half, so
  // (1, 2) becomes 0x00020001. The first clear alone also has bit 25 set, although the third
  // covers the same area.
  EXPECT_EQ(written.Only<hw::WmHzOp>().Commands(),
            (Commands{{0x78520003, 0xC25A0000, 0, 0x00280040, 1},
                      {0x78520003, 0xC05A0000, 0x00020001, 0x00040003, 1},
                      {0x78520003, 0xC05A0000, 0, 0x00280040, 1},
                      {0x78520003, 0, 0, 0, 0xFFFF}}));
  EXPECT_EQ(written.First<hw::ClearParams>(), hw::ClearParams(0.25f));
  EXPECT_THAT(FlushWords(written),
              ElementsAre(0x10105001, 0x6001, 0x6001, 0x6001, 0x2001, 0x40006000));
}

TEST(DepthStencilClear, CanFlushTheTileCacheBeforeItResolvesAPlacedBuffer) {
  DeviceSetup setup = Compressing();
  setup.Config.SelectFeatures = [](AilFeatureSet& set) { set.AilInjectTileCacheFlush.Enable(); };
  for (const Format format : {Format::R32G8X24Typeless, Format::D32FloatS8X24Uint}) {
    Clearing clearing(setup);
    const auto heap = sim::Resource::Heap(clearing.Device, MiB);
    const auto buffer = sim::Resource::Placed(heap, 0, DepthArray(format));
    // The view names its format because the first resource is typeless.
    const auto view = clearing.View(sim::DsvDesc(buffer, {.Format = Format::D32FloatS8X24Uint}));
    sim::ClearDepthStencil(clearing.List, view, ClearFlags::Depth, 0.25f);
    // Compares two truths, so it fails both when the typeless buffer lacks this flush and when the
    // typed one has it.
    EXPECT_EQ(FlushWords(clearing.Execute()).at(0) == 0x10105000,
              format == Format::R32G8X24Typeless);
  }
}

TEST(Discard, CoversTheSubresourcesOfItsRegion) {
  const Rect rect{0, 0, 1, 1};
  // Two mips of three slices make 6 subresources. A count that runs past the end is cut off, and
  // the sum must not overflow: 4 + UINT32_MAX would wrap to 3, yet subresources 4 and 5 are
  // covered. With AllSubresources the count of 3 is ignored. A region with a rectangle discards
  // nothing.
  const std::pair<std::optional<DiscardRegion>, size_t> cases[] = {
      {std::nullopt, 6},
      {DiscardRegion{0, nullptr, AllSubresources, 3}, 6},
      {DiscardRegion{0, nullptr, 0, 100}, 6},
      {DiscardRegion{0, nullptr, 1, 2}, 2},
      {DiscardRegion{0, nullptr, 4, UINT32_MAX}, 2},
      {DiscardRegion{0, nullptr, 6, 1}, 0},
      {DiscardRegion{0, nullptr, 0, 0}, 0},
      {DiscardRegion{1, &rect, 0, 6}, 0},
  };
  for (const auto& [region, count] : cases) {
    Clearing clearing(Compressing());
    const auto depth = clearing.Create(DepthArray(Format::D32Float, 2, 3));
    const auto color = clearing.Create(
        sim::TextureArgs(Format::R8G8B8A8Unorm, 64, 40, ResourceFlags::RenderTarget, 2, 3));
    // Discarding shows up as resolves for depth and as draws for color, so the caller says which
    // letter to count.
    const auto passes = [&](const sim::Resource& resource, char kind) {
      const sim::Trace written = WrittenBy(clearing.Driver().Batch(PipelineKind::Blit), [&] {
        sim::Discard(clearing.List, resource, region ? &*region : nullptr);
      });
      return static_cast<size_t>(std::ranges::count(DepthWork(written), kind));
    };
    EXPECT_EQ(passes(depth, 'R'), count);
    EXPECT_EQ(passes(color, 'D'), count);
    // Each of the two discards counts as work, even where its region covers nothing.
    EXPECT_EQ(clearing.Driver().Work.Copies, 2u);
  }
}

TEST(Discard, ForgetsTheClearValue) {
  Clearing clearing(Compressing());
  const auto depth = clearing.Create(DepthArray(Format::D24UnormS8Uint));
  const auto color = clearing.Create(sim::RenderTargetArgs(Format::R8G8B8A8Unorm, 64, 40));
  // A value other than zero, to show which words the discard resets: four for color and six for
  // depth, with the next one untouched.
  std::ranges::fill(clearing.Area(depth), 7);
  std::ranges::fill(clearing.Area(color), 7);
  sim::Discard(clearing.List, color);
  sim::Discard(clearing.List, depth);
  // A discard without a resource is refused and must not disturb the two before it.
  EXPECT_EQ(Guard([&] { sim::Discard(clearing.List, {}); }), E_INVALIDARG);

  const sim::Trace stores = clearing.Execute().Only<hw::StoreDataImm>();
  EXPECT_EQ(stores[0].Dwords[3], 1u);
  EXPECT_EQ(stores[1].Dwords[3], 0x231D7000u);
  EXPECT_THAT(clearing.Area(color).first(5), ElementsAre(0, 0, 0, 0, 7));
  EXPECT_EQ(clearing.Area(color)[16], 0xE0000000u);
  EXPECT_EQ(clearing.Area(color)[32], 0u);
  EXPECT_THAT(clearing.Area(depth).first(7), ElementsAre(0, 0, 0, 0, 0, 0, 7));
}

TEST(Discard, OfSomeSubresourcesKeepsTheValueThatTheOthersAreClearedTo) {
  // One slice of two, a range from index 2, an empty range, and AllSubresources with a count of 0.
  // Index 2 lies past the end of the color texture, but in the depth buffer it starts the stencil
  // plane. None of these covers the whole resource.
  const DiscardRegion regions[] = {
      {0, nullptr, 1, 1}, {0, nullptr, 2, 2}, {0, nullptr, 0, 0}, {0, nullptr, AllSubresources, 0}};
  for (const DiscardRegion& region : regions) {
    SCOPED_TRACE(&region - regions);
    Clearing clearing(Compressing());
    const auto depth = clearing.Create(DepthArray(Format::D32FloatS8X24Uint, 1, 2), 1.0f);
    const auto color = clearing.Create(
        sim::TextureArgs(Format::R32Uint, 64, 40, ResourceFlags::RenderTarget, 1, 2));
    const auto depthView = clearing.View(sim::DsvDesc(depth));
    sim::ClearTarget(clearing.List, clearing.View(sim::RtvDesc(color)), {9});
    sim::ClearDepthStencil(clearing.List, depthView, ClearFlags::Depth, 1);
    sim::Discard(clearing.List, color, &region);
    sim::Discard(clearing.List, depth, &region);

    clearing.Execute();
    EXPECT_EQ(clearing.Area(color)[0], 9u);
    // Still the format written by the clear. A full discard would leave 0xE0000000 here and 0 in
    // word 32, as the test above shows.
    EXPECT_EQ(clearing.Area(color)[16], 0x335D7000u);
    EXPECT_EQ(clearing.Area(color)[32], 0xFEEDCAFE);
    // The bits of 1.0f, the value that the depth clear stored.
    EXPECT_EQ(clearing.Area(depth)[0], 0x3F800000u);
  }
}

TEST(Discard, ByABarrierSparesTheOtherSubresources) {
  const struct {
    // With a MipCount of 0, Index is a single subresource or AllSubresources. Otherwise it is the
    // first mip of a range, and in the third case that range reaches all three slices.
    uint32_t Index, MipCount;
    TextureBarrierFlags Flags;
    const char* Work;
  } cases[] = {{1, 0, TextureBarrierFlags::Discard, "D"},
               {AllSubresources, 0, TextureBarrierFlags::Discard, "DDD"},
               {0, 1, TextureBarrierFlags::Discard, "DDD"},
               {1, 0, TextureBarrierFlags::None, ""}};
  for (const auto& c : cases) {
    Clearing clearing(Compressing());
    const auto color = clearing.Create(
        sim::TextureArgs(Format::R8G8B8A8Unorm, 64, 40, ResourceFlags::RenderTarget, 1, 3));
    sim::Barrier(clearing.List, {{.Type = BarrierType::Texture,
                                  .AccessAfter = BarrierAccess::RenderTarget,
                                  .hTexture = color,
                                  .IndexOrFirstMip = c.Index,
                                  .MipCount = c.MipCount,
                                  .Flags = c.Flags}});
    EXPECT_EQ(DepthWork(clearing.Execute()), c.Work);
  }
}

TEST(Clears, SurviveEveryFailure) {
  // The work creates its own resources, heaps and list, so each run starts afresh and a failure
  // halfway unwinds whatever had been made.
  SweepFailures(
      Compressing(),
      [](TestDevice& device) {
        const auto depth = sim::Resource::Committed(device, DepthArray(Format::D32Float));
        const auto color =
            sim::Resource::Committed(device, sim::RenderTargetArgs(Format::R16Float, 8, 8));
        const sim::DescriptorHeap depths(device, DescriptorHeapType::DepthStencil, 1);
        const sim::DescriptorHeap targets(device, DescriptorHeapType::RenderTarget, 1);
        // Declared last and so destroyed first, before the heaps and resources that it uses.
        sim::CommandList list(device);
        sim::ClearDepthStencil(list, depths.Write(0, sim::DsvDesc(depth)), ClearFlags::Depth, 1);
        // Uses the descriptor that the line above wrote, this time with a depth of 0.
        sim::ClearDepthStencil(list, depths.Cpu(0), ClearFlags::Depth, 0);
        sim::ClearTarget(list, targets.Write(0, sim::RtvDesc(color)), {}, {{0, 0, 1, 1}});
        sim::Discard(list, color);
        list.Close();
      },
      {.Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
}

}  // namespace
}  // namespace TORVA::test
