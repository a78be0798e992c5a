/*
 * Checks clears of buffers and textures through unordered access views, from the bytes they leave
 * down to single packets. A typical test makes a Clearing, which holds the device and the list,
 * lays a Canvas over the target before the clear runs, and executes the list. The Canvas is told
 * what should change, and IsAsExpected then also catches writes elsewhere under it. The fast clear
 * tests set the list's blit state before recording, because the path is chosen then, not when the
 * list runs.
 */
#include <thread>

#include "base/bytes.h"
#include "blit/fast_clear.h"
#include "descriptor/surface_encoding.h"
#include "tests/blit/clearing.h"
#include "tests/support/drawing.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

constexpr ResourceFlags Writable = ResourceFlags::ShaderWritable;
constexpr ColorWords SomeWords{0x12345678, 0x9ABCDEF0, 3, 4};

// FirstDword and Dwords are the range the view should come to: structured element 2 of 12 bytes
// starts at dword 6, and seven elements are 21 dwords. Draws depends on the start too: 40000
// dwords take one draw from dword 4 but two from dword 1024.
TEST(BufferClear, ChangesExactlyItsElements) {
  const struct {
    const char* Name;
    TORVA::Format Format;
    BufferElements Elements;
    BufferViewFlags Flags;
    uint32_t FirstDword, Dwords, Draws;
  } cases[] = {
      {"wide", Format::R32Uint, {4, 40000}, {}, 4, 40000, 1},
      {"half as wide", Format::R32Float, {3, 40002}, {}, 3, 40002, 2},
      {"strips", Format::R32Uint, {1, 40001}, {}, 1, 40001, 3},
      {"split", Format::R32Uint, {1024, 40000}, {}, 1024, 40000, 2},
      {"split, not wide", Format::R32Sint, {1024, 40001}, {}, 1024, 40001, 2},
      {"raw", Format::R32Typeless, {1024, 600000}, BufferViewFlags::Raw, 1024, 600000, 3},
      {"structured", Format::Unknown, {2, 7, 12}, {}, 6, 21, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Clearing clearing;
    // The 8 KiB past the view are under the canvas too, so a clear that runs on shows.
    const auto buffer =
        sim::Buffer(clearing.Device, 4 * (c.FirstDword + c.Dwords) + 8192, Writable);
    Canvas canvas(buffer);
    const auto view = clearing.View(sim::BufferUavDesc(buffer, c.Format, c.Elements, c.Flags));
    sim::ClearUint(clearing.List, view, buffer, SomeWords);

    EXPECT_EQ(clearing.Run().Draws.size(), c.Draws);
    // ClearUint stores the bits unconverted, so the float format expects the same word as the
    // integer ones.
    canvas.ExpectRun(4 * c.FirstDword, c.Dwords, SomeWords[0]);
    EXPECT_TRUE(canvas.IsAsExpected());
  }
}

// Rectangles count elements from the view's start and are cut to its single row. The first becomes
// 0 to 5, the second is empty, the third lies in row 1, and the last becomes 100 to 20000.
TEST(BufferClear, RectanglesEndWithTheView) {
  Clearing clearing;
  const auto buffer = sim::Buffer(clearing.Device, 256 * KiB, Writable);
  Canvas canvas(buffer);
  const auto view = clearing.View(sim::BufferUavDesc(buffer, Format::R16Uint, {10, 20000}));
  sim::ClearFloat(clearing.List, view, buffer, {513.9f},
                  {{-9, 0, 5, 1}, {7, 0, 7, 1}, {8, 1, 9, 2}, {100, -3, INT32_MAX, 9}});

  EXPECT_EQ(clearing.Run().Draws.size(), 3u);
  // The view starts at element 10 of 2 bytes, so its element 100 is at byte 2 * 110 = 220 with
  // 19900 left to the end. 513.9 is cut to 513, not rounded.
  canvas.ExpectRun(20, 5, uint16_t{513});
  canvas.ExpectRun(220, 19900, uint16_t{513});
  EXPECT_TRUE(canvas.IsAsExpected());
}

TEST(BufferClear, ReachesElementsThatNoFloatNames) {
  // 16777217 is the first whole number that a 32-bit float cannot hold; rounded to 16777216, it
  // would start the clear one byte early.
  constexpr int32_t Far = (1 << 24) + 1;
  Clearing clearing;
  const auto buffer = sim::Buffer(clearing.Device, Far + 8191, Writable);
  // The window begins 64 bytes before the target, so the neighbours on both sides of the two
  // cleared bytes are checked.
  Canvas canvas(clearing.Device, buffer.Address() + Far - 64, 128);
  const auto view = clearing.View(sim::BufferUavDesc(buffer, Format::R8Uint, {0, Far + 64}));
  sim::ClearUint(clearing.List, view, buffer, {7}, {{Far, 0, Far + 2, 1}});

  clearing.Execute();
  canvas.ExpectRun(64, 2, uint8_t{7});
  EXPECT_TRUE(canvas.IsAsExpected());
}

TEST(TextureClear, KeepsToItsMipSlicesAndRectangles) {
  for (const auto dimension :
       {ResourceDimension::Texture1D, ResourceDimension::Texture2D, ResourceDimension::Texture3D}) {
    const int32_t height = dimension == ResourceDimension::Texture1D ? 1 : 10;
    ResourceArgs args =
        sim::TextureArgs(Format::R8G8B8A8Unorm, 50, height == 1 ? 1 : 21, Writable, 3, 12);
    args.Dimension = dimension;
    Clearing clearing;
    const auto texture = clearing.Create(args);
    Canvas canvas(texture);
    const auto view =
        clearing.View(sim::UavDesc(texture, {.Mip = 1, .FirstSlice = 2, .SliceCount = 3}));
    sim::ClearUint(clearing.List, view, texture, {1, 2, 3, 4});
    sim::ClearFloat(clearing.List, view, texture, {1, 0, 0.5f, 2}, {{20, 0, 90, 90}});

    const sim::WorkTrace work = clearing.Run();
    // Painted in the order of the clears, since the second overlaps the first. Red is the lowest
    // byte, 0.5 becomes 0x80 and 2 is held to 0xFF. The rectangle's right edge of 90 is cut to mip
    // 1's width, 50 / 2 = 25.
    canvas.Expect({0, 0, 25, height}, 0x04030201u, 1, 2, 3);
    canvas.Expect({20, 0, 25, height}, 0xFF8000FFu, 1, 2, 3);
    EXPECT_TRUE(canvas.IsAsExpected());
    ASSERT_EQ(work.Draws.size(), 6u);
    const bool isArray = dimension != ResourceDimension::Texture3D;
    // The volume gives its full depth of 12 less one, although mip 1 has only six slices.
    EXPECT_EQ(TargetOf(work.Draws[2]).Get(hw::SurfaceState::DepthMinus1), isArray ? 0x7FEu : 11u);
  }
}

TEST(TextureClear, ManyPiecesMakeSeveralDraws) {
  Clearing clearing;
  const auto texture = clearing.Create(sim::TextureArgs(Format::R8Uint, 64, 1, Writable, 1, 65));
  Canvas canvas(texture);
  sim::RectList rects;
  // Clearing alternate texels keeps the rectangles from being joined, and the gaps show a write
  // that is too wide.
  for (int32_t x = 0; x < 64; x += 2) {
    canvas.Expect(rects.emplace_back(Rect{x, 0, x + 1, 1}), uint8_t{7}, 0, 0, 65);
  }
  sim::ClearUint(clearing.List, clearing.View(sim::UavDesc(texture)), texture, {7}, rects);

  const sim::Trace ran = clearing.Execute();
  // 32 rectangles on 65 slices make 2080 primitives, which share just two writes of the shader
  // packet.
  EXPECT_EQ(ran.Count<hw::Primitive>(), 2080u);
  EXPECT_EQ(ran.Count<hw::Ps>(), 2u);
  EXPECT_TRUE(canvas.IsAsExpected());
}

TEST(TextureClear, WritesTheseCommands) {
  Clearing clearing(WithImmediateBarriers(
      {.Info = InfoWith([](AdapterInfo& info) { info.Workarounds.BlitScratchWrite = true; })}));
  const auto texture = clearing.Create(sim::TextureArgs(Format::R32Float, 40, 30, Writable));
  sim::ClearUint(clearing.List, clearing.View(sim::UavDesc(texture)), texture, SomeWords);
  EXPECT_EQ(ToUnderlying(clearing.Driver().Restore.Mask), 0x7Du);

  const sim::WorkTrace work = clearing.Run();
  const sim::TracedDraw& draw = work.Draws.at(0);
  const auto ps = draw.State.Get<hw::Ps>();
  EXPECT_EQ(ps.Dwords[6], 0x1FA00002u);
  EXPECT_EQ(ps.Dwords[7], 0x00020000u);
  EXPECT_EQ(draw.State.Get<hw::PsExtra>().Dwords[1], 0x80000300u);
  EXPECT_THAT(draw.Primitive.Dwords, ElementsAre(0x7B000108, 0, 3, 0, 1, 0, 0, 0, 0, 0));
  const auto viewport = draw.State.PointedAt<hw::SfClipViewportPointers, hw::SfClipViewport>();
  EXPECT_EQ(viewport.Get(viewport.MaxX), 40.0f);
  EXPECT_EQ(viewport.Get(viewport.MaxY), 30.0f);

  // Flushes ahead of the first pixel shader packet are cut off; the + 2 below keeps VfStatistics
  // and the packet after it.
  const sim::Trace own = work.Commands.Slice(work.Commands.IndexOf<hw::Ps>());
  EXPECT_THAT(FlushWords(own.Slice(0, own.IndexOf<hw::VfStatistics>() + 2)),
              ElementsAre(0x4000, 0x200'00107001));
}

TEST(AuxSurfaceFill, SetsEveryBitWhateverTheValues) {
  Clearing clearing(WithImmediateBarriers());
  const auto map = CreateFeedbackMap(clearing);
  const Resource& driver = map.Driver();
  const uint64_t size = FeedbackBytes(map);
  ASSERT_NE(size, 0u);
  Canvas canvas = FeedbackCanvas(clearing, map, size);

  hw::SurfaceState view = BuildResourceSurfaceState(&driver);
  // Selected before the capture begins, so that the pipeline switch is not among the flushes
  // compared below.
  clearing.Driver().SelectPipeline(PipelineKind::Blit);
  const sim::Trace written = WrittenBy(clearing.Driver().Batch(), [&] {
    // The values are zero and the rectangle is one texel, yet the whole map must become 0xFF, so
    // neither has an effect. The descriptor is a local passed by pointer and must outlive the
    // call.
    sim::ClearFloat(clearing.List, {reinterpret_cast<std::byte*>(&view)}, map, {}, {{0, 0, 1, 1}});
  });
  const std::vector<uint64_t> flushes = FlushWords(written);
  EXPECT_EQ(flushes.at(0), 0x200'00100000u);
  EXPECT_EQ(flushes.at(1), 0x200'12101000u);
  EXPECT_EQ(flushes.back(), 0x10103001u);

  EXPECT_EQ(TargetOf(clearing.Run().Draws.at(0)).Dwords[6], 0u);
  canvas.ExpectRun(64, size, uint8_t{0xFF});
  EXPECT_TRUE(canvas.IsAsExpected());
}

// The trace tells them apart: a kernel clear has no draws, and a 3D fast clear starts with a draw
// that IsFastClear accepts.
enum class ClearPath { Drawn, Kernel, Fast3D };

TEST(UnorderedAccessFastClear, IsTakenOnlyWhenItCanServe) {
  using enum ClearPath;
  constexpr uint32_t One = 0x3F800000;
  struct Case {
    const char* Name;
    ClearPath Path;
    uint32_t Hint = 0;
    ColorWords Values{};
    TORVA::Format Format = Format::R8G8B8A8Unorm;
    uint16_t Mips = 1;
    uint32_t Slices = 2;
    sim::RectList Rects;
    // Inside Case this switch hides the enumerator Kernel; in the table below, .Path = Kernel
    // means the enumerator again.
    bool Kernel = true, With3D = true, Disabled = false, Compression = true;
  };
  // An alpha of 7 in an 8-bit format keeps the kernel out, which leaves the 3D fast clear if that
  // is allowed and a plain draw if not. A rectangle that covers the texture counts as none, while
  // one from x = 1 misses column 0 and forces a draw.
  const Case cases[] = {
      {"zeros", Kernel},
      {.Name = "ones", .Path = Kernel, .Values = {One, One, One, One}},
      {.Name = "wide format",
       .Path = Kernel,
       .Values = SomeWords,
       .Format = Format::R32G32B32A32Uint},
      {.Name = "covering rectangle", .Path = Kernel, .Rects = {{-5, -5, 4096, 4096}}},
      {.Name = "no form", .Path = Fast3D, .Values = {0, 0, 0, 7}},
      {.Name = "no form, no 3D", .Path = Drawn, .Values = {0, 0, 0, 7}, .With3D = false},
      {.Name = "no kernel", .Path = Fast3D, .Kernel = false},
      {.Name = "packed zeros", .Path = Kernel, .Format = Format::R11G11B10Float},
      {.Name = "packed",
       .Path = Drawn,
       .Hint = 9,
       .Values = {0, 0, 0, 1},
       .Format = Format::R11G11B10Float},
      {.Name = "rectangle", .Path = Drawn, .Hint = 9, .Rects = {{1, 0, 256, 256}}},
      {.Name = "disabled", .Path = Drawn, .Hint = 9, .Disabled = true},
      {.Name = "one slice", .Path = Drawn, .Hint = 10, .Slices = 1},
      {.Name = "mips", .Path = Drawn, .Hint = 10, .Mips = 2},
      {.Name = "uncompressed", .Path = Drawn, .Hint = 10, .Compression = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Clearing clearing(c.Compression ? Compressing() : DeviceSetup());
    BlitState& blit = clearing.Driver().Blit;
    blit.FastClearEnabled = c.Kernel;
    blit.FastClearDisabled = c.Disabled;
    blit.Options = FlagsIf(c.With3D, BlitOptions::FastClearWith3D);
    const auto texture = clearing.Create(sim::TextureArgs(c.Format, 256, 256, Writable, c.Mips, 2));
    const auto view = clearing.View(sim::UavDesc(texture, {.SliceCount = c.Slices}));
    sim::ClearUint(clearing.List, view, texture, c.Values, c.Rects);
    EXPECT_EQ(ToUnderlying(blit.PostClearHint), c.Hint);

    const sim::WorkTrace work = clearing.Run();
    EXPECT_EQ(work.Draws.empty() ? Kernel : IsFastClear(work.Draws[0]) ? Fast3D : Drawn, c.Path);
    // The comparison converts to 1 or 0: one dispatch for a kernel clear, none for the others.
    EXPECT_EQ(work.Dispatches.size(), c.Path == Kernel);
    if (c.Path == Drawn) continue;
    // A fast clear leaves its four values here as given, followed at dword 16 by the first dword
    // of the view's descriptor.
    const std::span<uint32_t> area = clearing.Area(texture);
    EXPECT_TRUE(std::ranges::equal(area.first(4), c.Values));
    EXPECT_EQ(area[16], LoadUnaligned<uint32_t>(view.Address));
    EXPECT_EQ(area[32], 1u);
    if (c.Path == Kernel) continue;
    EXPECT_EQ(TargetOf(work.Draws[1]).Get(hw::SurfaceState::Format),
              hw::SurfaceFormat::R8G8B8A8Uint);
  }
}

TEST(UnorderedAccessFastClear, KernelMarksTheControlSurfaceAndLeavesTheApplicationItsState) {
  Drawing drawing(WithImmediateBarriers(Compressing()));
  const auto texture = sim::Resource::Committed(
      drawing.Device, sim::TextureArgs(Format::R8G8B8A8Unorm, 128, 152, Writable));
  const Resource& driver = texture.Driver();
  const sim::DescriptorHeap views(drawing.Device, DescriptorHeapType::CbvSrvUav, 1);
  Canvas control(drawing.Device, driver.Aux.CompressionControl.GpuVa, 4096);

  // The application dispatches before and after the clear without setting its pipeline again, so
  // the clear has to put the state back. Its own dispatch is the middle one of the three.
  drawing.List.SetPipeline(drawing.Compute());
  drawing.List.Dispatch();
  drawing.Driver().Blit.FastClearEnabled = true;
  const sim::Trace written = drawing.Written(
      [&] {
        sim::ClearFloat(drawing.List, views.Write(0, sim::UavDesc(texture)), texture, {1, 1, 1, 1});
      },
      PipelineKind::Compute);
  drawing.List.Dispatch();

  // The last two copies are the first two with their registers swapped: two values are set aside
  // and later put back.
  EXPECT_EQ(written.Only<hw::LoadRegisterReg>().Commands(),
            (Commands{{0x15000001, 0x2290, 0x2618},
                      {0x15000001, 0x2294, 0x261C},
                      {0x15000001, 0x2618, 0x2290},
                      {0x15000001, 0x261C, 0x2294}}));
  EXPECT_THAT(FlushWords(written), ElementsAre(0x200'10105000, 0x100400, 0x100000, 0x200'10104020,
                                               0x40006000, 0x100000));
  EXPECT_THAT(written.Only<hw::StoreDataImm>()[3].Entries<hw::StoreDataImm>(),
              ElementsAre(0xFFFFFFFF, 0, 0, 0));

  const sim::WorkTrace work = drawing.Run();
  ASSERT_EQ(work.Dispatches.size(), 3u);
  const hw::GpgpuWalker& walker = work.Dispatches[1].Walker;
  EXPECT_TRUE(walker.Get(walker.PredicateEnable));
  EXPECT_EQ(walker.Get(walker.GroupsX), 3u);
  // The texture's 128 x 152 x 4 = 77824 bytes come to 256 for each of the 304 control bytes. The
  // canvas spans 4096, so writing further shows.
  control.ExpectRun(0, 304, uint8_t{0xFF});
  EXPECT_TRUE(control.IsAsExpected());
  EXPECT_EQ(work.Dispatches[2].Descriptor, work.Dispatches[0].Descriptor);
  EXPECT_EQ(work.Dispatches[2].State.Get<hw::MediaVfeState>(),
            work.Dispatches[0].State.Get<hw::MediaVfeState>());
}

TEST(UnorderedAccessFastClear, SurvivesEveryFailure) {
  SweepFailures(Compressing(),
                [](TestDevice& device) {
                  const auto texture = sim::Resource::Committed(
                      device, sim::TextureArgs(Format::R8G8B8A8Unorm, 256, 256, Writable));
                  const sim::DescriptorHeap views(device, DescriptorHeapType::CbvSrvUav, 1);
                  const auto view = views.Write(0, sim::UavDesc(texture));
                  sim::CommandList list(device);
                  list.Driver().Blit.FastClearEnabled = true;
                  sim::ClearUint(list, view, texture, {});
                  sim::ClearUint(list, view, texture, SomeWords);
                },
                {.Errors = {E_OUTOFMEMORY, E_FAIL},
                 .Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
}

TEST(UnorderedAccessClear, NeedsAResource) {
  Clearing clearing(
      {.Info = InfoWith([](AdapterInfo& info) { info.Features.ComputeEngine = true; })},
      {.Queue = QueueFlags::Compute});
  const auto buffer = sim::Buffer(clearing.Device, 64, Writable);
  const auto view = clearing.View(sim::BufferUavDesc(buffer, Format::R32Uint, {0, 16}));
  // The view itself is valid, so the refusal comes from the empty resource.
  EXPECT_EQ(Guard([&] { sim::ClearUint(clearing.List, view, {}, {}); }), E_INVALIDARG);
  EXPECT_EQ(Guard([&] { sim::ClearFloat(clearing.List, view, {}, {}); }), E_INVALIDARG);
  EXPECT_FALSE(clearing.Driver().Work.HasWork());
}

TEST(UnorderedAccessClear, ListsOnSeveralThreadsShareOneShader) {
  Clearing clearing;
  const auto buffer = sim::Buffer(clearing.Device, 64, Writable);
  const auto view = clearing.View(sim::BufferUavDesc(buffer, Format::R32Uint, {0, 16}));
  sim::CommandList other(clearing.Device);
  {
    // Each list is used by one thread, but the device is shared, so both clears may ask for the
    // internal shader at once.
    const std::jthread thread([&] { sim::ClearUint(other, view, buffer, {1}); });
    sim::ClearUint(clearing.List, view, buffer, {2});
  }
  // The jthread was joined at the end of the block, so nothing else is using this list any more.
  other.Close();
  // Equal packets mean that both lists run the same kernel, not a copy each.
  EXPECT_EQ(clearing.Execute().First<hw::Ps>(), clearing.Queue().Execute(other).First<hw::Ps>());
}

}  // namespace
}  // namespace TORVA::test
