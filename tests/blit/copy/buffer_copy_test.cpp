/*
 * Checks buffer copies by the bytes they move and by the commands they become: rectangles drawn on
 * direct lists, blits on copy lists. CopyScene records and runs the copies, and DrawnExtents
 * reduces a trace to the surfaces drawn to, so tables can state how a size is cut up. Other tests
 * cover offsets beyond 32 bits, extension records passed as a copy source, refused handles and
 * formats, and host allocations. Copies recorded through the sim functions need their expected
 * result stated by hand where the bytes matter.
 */
#include <gtest/gtest.h>

#include "sim/runtime/extension.h"
#include "tests/blit/copy/copy_scene.h"
#include "tests/support/host_allocations.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using Extents = std::vector<std::array<uint32_t, 3>>;

// The width, rows and pitch of each surface that was drawn to.
Extents DrawnExtents(const sim::Trace& trace) {
  // One entry per draw, in drawing order. The hardware fields hold each value less one. Width
  // counts elements while pitch counts bytes, so {1, 4, 16} is four rows of one 16-byte element.
  Extents extents;
  for (const sim::TracedDraw& draw : sim::WorkTrace(trace).Draws) {
    const hw::SurfaceState target = draw.State.Surface(hw::Stage::Pixel, 0);
    extents.push_back({target.Get(target.WidthMinus1) + 1, target.Get(target.HeightMinus1) + 1,
                       target.Get(target.PitchMinus1) + 1});
  }
  return extents;
}

TEST(BufferCopy, MovesExactlyItsBytesOnEveryKindOfList) {
  // Destination offset, source offset and size. The sizes sit around the limits of a single
  // command, such as 28673 and 65537, and the offsets mix aligned with odd ones.
  const std::array<uint32_t, 3> cases[] = {
      {0, 0, 1},        {16, 3, 100},  {80, 32, 100},    {7, 7, 3},     {64, 128, 96},
      {63, 1, 28673},   {0, 0, 60000}, {1, 0, 65536},    {0, 5, 65537}, {16, 48, 1048592},
      {3, 16, 1048579}, {33, 33, 4},   {4095, 4097, 127}};
  for (const QueueFlags queue : EveryList) {
    for (const auto& [toOffset, fromOffset, size] : cases) {
      SCOPED_TRACE(testing::Message() << ToUnderlying(queue) << ": " << size << " bytes");
      CopyScene scene(queue);
      // The destination reaches 64 bytes past the copied range, while the source ends exactly with
      // it.
      const sim::Resource& to = scene.Create(sim::BufferArgs(toOffset + size + 64));
      const sim::Resource& from = scene.Create(sim::BufferArgs(fromOffset + size));
      scene.CopyBuffer(to, toOffset, from, fromOffset, size);
      EXPECT_EQ(BlitCount(scene.ExecuteAndCheck()) != 0, queue == CopyList);
    }
  }
}

TEST(BufferCopy, ResourceCopyTakesTheWholeBuffer) {
  for (const QueueFlags queue : EveryList) {
    CopyScene scene(queue);
    const sim::Resource& to = scene.Create(sim::BufferArgs(70001));
    scene.CopyResource(to, scene.Create(sim::BufferArgs(70001)));
    // Three blits fit pieces of up to 28672 bytes: 70001 = 2 * 28672 + 12657.
    EXPECT_EQ(BlitCount(scene.ExecuteAndCheck()), queue == CopyList ? 3 : 0);
  }
}

TEST(BufferCopy, IsDrawnAsAFewRectangles) {
  // A size that is a multiple of 16 is drawn in 16-byte elements: 96 = 4 * 16 + 32, and 1048576 is
  // four rows of 16384. Other sizes use single bytes: 100 is 4 rows of 25, and 65537 is 4 rows of
  // 16384 and one byte more.
  const std::pair<uint32_t, Extents> cases[] = {{100, {{25, 4, 25}}},
                                                {96, {{1, 4, 16}, {2, 1, 32}}},
                                                {65537, {{16384, 4, 16384}, {1, 1, 1}}},
                                                {1048579, {{16384, 64, 16384}, {3, 1, 3}}},
                                                {1048576, {{16384, 4, 262144}}}};
  for (const auto& [size, extents] : cases) {
    CopyScene scene;
    const sim::Resource& buffer = scene.Create(sim::BufferArgs(3 * MiB));
    // Source and destination share the buffer but never overlap: the largest copy ends at byte
    // 1048579, before the source starts at 1536000.
    scene.CopyBuffer(buffer, 0, buffer, 1500 * KiB, size);
    const sim::Trace trace = scene.ExecuteAndCheck();
    EXPECT_EQ(DrawnExtents(trace), extents) << size;
    EXPECT_EQ(trace.Last<hw::Ps>().Dwords[6], 0x1FA00002u);
    EXPECT_EQ(trace.Last<hw::Primitive>().Dwords[0], 0x7B000108u);
  }
}

TEST(BufferCopy, BlitterCommands) {
  CopyScene scene(CopyList);
  const sim::Resource& to = scene.Create(sim::BufferArgs(256));
  const sim::Resource& from = scene.Create(sim::BufferArgs(256));
  const GpuAddress a = to.Address(), b = from.Address();
  // Done before Mark, so that the commands compared start with the copies.
  scene.Driver().SelectPipeline(PipelineKind::CopyEngine);
  scene.Mark();
  scene.CopyBuffer(to, 16, from, 3, 100);
  // Writes bytes 80 to 179, partly over the 16 to 115 of the copy before, so the result depends on
  // their order.
  scene.CopyBuffer(to, 80, from, 32, 100);
  scene.CopyBuffer(to, 8, to, 8, 100);

  const Words flush{0x13040003, 0, 0, 0, 0}, linear{0x11000001, 0x22200, 0x00030000};
  // Destination offset 80 is given as address a + 64 and column 16, and 16 + 100 = 116 gives the
  // right edge 0x74. Source offset 3 is not a multiple of 16 and takes the slower command, while
  // 32 takes the fast copy. The copy of a range onto itself becomes a block copy with the same
  // address on both sides.
  EXPECT_EQ(
      scene.ExecuteAndCheck().Slice(0, 8).Commands(),
      (Commands{
          linear,
          {0x54C00008, 0x00CC0000, 16, 0x10074, Low32(a), High32(a), 3, 0, Low32(b), High32(b)},
          flush,
          {0x50800008, 0, 16, 0x10074, Low32(a + 64), High32(a), 32, 0, Low32(b), High32(b)},
          flush,
          {0x13000003, 0, 0, 0, 0},
          linear,
          {0x5040000A, 0x3FFFF, 0, 0x10064, Low32(a + 8), High32(a), 0, 0, 0x3FFFF, Low32(a + 8),
           High32(a), 0}}));
}

TEST(BufferCopy, OffsetsAndSizesHave64Bits) {
  constexpr uint64_t Far = 4 * GiB + 4096;
  for (const QueueFlags queue : {DirectList, CopyList}) {
    CopyScene scene(queue);
    const sim::Resource huge = sim::Buffer(scene.Device, Far + 64 * KiB);
    // An offset cut to 32 bits would turn Far into 4096. Watching the range there as well as the
    // one at Far exposes a write that lands 4 GiB too low.
    scene.Watch(huge.Address() + 4096, 8192);
    scene.Watch(huge.Address() + Far, 8192);
    const Image small = scene.Staging(Format::R8G8B8A8Uint, 8, 8);
    const Image far = CopyScene::ImageOf(huge, small.Shape, Far + 512);
    scene.Copy(far, small, small.Whole());
    scene.Copy(scene.StagingLike(small), far, Box{1, 1, 0, 7, 7, 1});
    scene.CopyBuffer(huge, Far + 1, huge, Far + 4000, 500);
    scene.ExecuteAndCheck();

    // Recorded only, since running it would commit the memory.
    scene.List.Reset();
    const sim::Resource other = sim::Buffer(scene.Device, Far);
    sim::CopyBuffer(scene.List, {huge}, {other}, Far);
    const sim::Trace trace = scene.Finish();
    // A rectangle of 16384 by 16384 elements of 16 bytes covers exactly 4 GiB, which leaves 4096
    // bytes for a second draw.
    EXPECT_EQ(trace.Count<hw::Primitive>(), queue == DirectList ? 2 : 0);
    // 149796 blits of 28672 bytes leave 20480 for the last one.
    EXPECT_EQ(trace.Count<hw::FastCopyBlt>(), queue == CopyList ? 149797 : 0);
  }
}

TEST(BufferCopy, AsTextureRegionTakesWholeCacheLinesWide) {
  // The middle part starts on a 64-byte line of the destination and is drawn in 16-byte elements,
  // with bytes before and after it. For 200 bytes at offset 32, 32 bytes reach the line at 64,
  // then 128 go as 4 rows of 32, and 40 remain. The 100 bytes at offset 5 go as one row of bytes.
  const struct {
    uint32_t To, From, Size;
    Extents Drawn;
  } cases[] = {{5, 9, 100, {{100, 1, 100}}},
               {32, 0, 200, {{32, 1, 32}, {40, 1, 40}, {2, 4, 32}}},
               {64, 3, 192, {{3, 4, 48}}},
               {0, 0, 2 * MiB + 16, {{16, 1, 16}, {16384, 8, 262144}}},
               {1, 7, MiB + 300, {{63, 1, 63}, {45, 1, 45}, {16384, 4, 262144}, {3, 4, 48}}},
               {0, 64, 0x1FD8000 + 10, {{16384, 124, 262144}, {13824, 4, 221184}, {10, 1, 10}}}};
  for (const auto& [toOffset, fromOffset, size, drawn] : cases) {
    CopyScene scene;
    const sim::Resource& to = scene.Create(sim::BufferArgs(toOffset + size));
    const sim::Resource& from = scene.Create(sim::BufferArgs(fromOffset + size));
    sim::CopyTexture(scene.List, sim::Subresource(to), sim::Subresource(from),
                     Box{.Left = fromOffset, .Right = fromOffset + size}, toOffset);
    // The copy was recorded past the scene's own helpers, so the scene must be told what to expect
    // before the list runs.
    scene.ExpectMoved(to.Address() + toOffset, from.Address() + fromOffset, size);
    EXPECT_EQ(DrawnExtents(scene.ExecuteAndCheck()), drawn) << size;
  }
}

TEST(BufferCopy, AnExtensionSourceIsAnsweredAndNotCopied) {
  CopyScene scene;
  const sim::Resource& to = scene.Create(sim::BufferArgs(64));
  const sim::ExtensionChannel channel(scene.Device);
  // The record is written to the heap first, then the heap is named as the source of an ordinary
  // copy. The answer is read back from the heap, so it is there as soon as the call returns,
  // before the list runs.
  const auto copy = [&](Bytes record) {
    channel.Write(record);
    scene.List.Call(ListDdi::CopyBufferRegion, {to}, {channel.Buffer()}, 40);
    return channel.Result();
  };
  // The value at offset 32 of the record ends up in the driver's blit state.
  EXPECT_EQ(copy(sim::ExtensionCall(20009, 40).Set(32, uint64_t{77})), S_OK);
  EXPECT_EQ(scene.Driver().Blit.ExtensionValue, 77u);
  // This failure is an answer to the caller, not an error of the list, which stays without errors.
  // A record with another tag gets the reverse: no answer, but a list error.
  EXPECT_EQ(copy(sim::ExtensionCall(20008, 40)), E_OUTOFMEMORY);
  EXPECT_EQ(scene.List.TakeErrors(), std::vector<HRESULT>{});
  EXPECT_EQ(copy(sim::ExtensionCall(20009, 40, "FU99")), sim::ExtensionCall::Unanswered);
  EXPECT_EQ(scene.List.TakeErrors(), std::vector{E_INVALIDARG});

  // A heap too short for its record is refused, and nothing in it is written.
  const sim::ExtensionChannel partial(scene.Device, 24), header(scene.Device, 32),
      payload(scene.Device, 36);
  // 24 bytes cut into the record's first 32. 32 bytes are enough for call 20008, and 36 cut
  // through the 8-byte value at offset 32. Hence one answer and two errors, and the stored value
  // stays 77.
  partial.Write(sim::ExtensionCall(20008, 32));
  header.Write(sim::ExtensionCall(20008, 32));
  payload.Write(sim::ExtensionCall(20009, 40).Set(32, uint64_t{78}));
  for (const sim::ExtensionChannel* heap : {&partial, &header, &payload}) {
    // Only 4 bytes are asked for, yet the 32-byte record is answered: the length of the copy does
    // not limit how much of it is read.
    scene.List.Call(ListDdi::CopyBufferRegion, {to}, {heap->Buffer()}, 4);
  }
  EXPECT_EQ(header.Result(), E_OUTOFMEMORY);
  EXPECT_EQ(payload.Result(), sim::ExtensionCall::Unanswered);
  EXPECT_EQ(scene.List.TakeErrors(), std::vector(2, E_INVALIDARG));
  EXPECT_EQ(scene.Driver().Blit.ExtensionValue, 77u);
  EXPECT_EQ(scene.ExecuteAndCheck().Count<hw::Primitive>(), 0u);
}

TEST(BufferCopy, ImmediateBarriersBracketTheDraw) {
  CopyScene scene(DirectList, WithImmediateBarriers({.Info = InfoWith([](AdapterInfo& info) {
                                                       info.Workarounds.BracketInvalidations = true;
                                                       info.Workarounds.BlitScratchWrite = true;
                                                     })}));
  const sim::Resource& buffer = scene.Create(sim::BufferArgs(256));
  scene.CopyBuffer(buffer, 0, buffer, 128, 1);  // Sets up the heaps.
  // Captures the second copy alone, without the one-time setup of the first.
  const sim::Trace written = WrittenBy(scene.Driver().Batch(PipelineKind::Blit),
                                       [&] { scene.CopyBuffer(buffer, 0, buffer, 128, 100); });

  // Four commands of 3, 6, 6 and 3 dwords, 72 bytes in all. The first and last write the same
  // register and differ only in bit 0x4000, which is set before the two flushes and cleared after
  // them.
  const Commands bracket{{0x11000001, 0x20D8, 0x40004000},
                         PipeControlDwords(0x10101000),
                         PipeControlDwords(0x404, 0x7A000404),
                         {0x11000001, 0x20D8, 0x40000000}};
  EXPECT_EQ(written.Slice(0, 4).Commands(), bracket);
  EXPECT_EQ(written.Slice(written.size() - 4).Commands(), bracket);
  // The two brackets are the 2 * 72. A command added to or dropped from the copy changes the
  // total, even where no other check looks.
  EXPECT_EQ(written.Dwords().size() * 4, 2 * 72 + 776 + 160 + 24 + 76 + 4u);
  EXPECT_EQ(scene.Driver().Restore.Mask, RestoreMask::AllButDepthStencil);
  scene.ExecuteAndCheck();
}

TEST(CopyDdis, RefuseNullHandlesAndCountTheirWork) {
  CopyScene scene;
  const sim::Resource& buffer = scene.Create(sim::BufferArgs(256));
  const CopyLocation named{buffer}, unnamed{};
  // Each of the four calls leaves out one side, and each must report its own error.
  scene.List.Call(ListDdi::CopyBufferRegion, {}, {buffer}, 4);
  scene.List.Call(ListDdi::AtomicCopyBuffer, {buffer}, {}, 4);
  scene.List.Call(ListDdi::ResourceCopy, buffer, {});
  scene.List.Call(ListDdi::CopyTextureRegion, &named, {}, 0, 0, 0, &unnamed, {}, nullptr);
  EXPECT_EQ(scene.List.TakeErrors(), std::vector(4, E_INVALIDARG));
  // A copy of no bytes and a call with no buffer to write are both accepted, but neither counts as
  // work.
  scene.CopyBuffer(buffer, 0, buffer, 128, 0);
  scene.List.Check(ListDdi::WriteBufferImmediate, 1, nullptr, nullptr);
  EXPECT_EQ(scene.Driver().Work.Copies, 0u);

  // A handle that is not null but leads to an empty area. Such copies raise no error and are
  // counted, though they draw nothing.
  DdiHandleArea destroyed{};
  sim::CopyBuffer(scene.List, {buffer}, {{&destroyed}}, 4);
  sim::CopyResource(scene.List, {&destroyed}, buffer);
  sim::CopyTexture(scene.List, sim::Subresource(buffer), sim::Subresource({&destroyed}));
  EXPECT_EQ(scene.Driver().Work.Copies, 3u);
  scene.List.Check(ListDdi::AtomicCopyBuffer, {buffer}, {buffer}, 16);
  // The atomic copy adds two to the count.
  EXPECT_EQ(scene.Driver().Work.Copies, 5u);
  EXPECT_EQ(scene.ExecuteAndCheck().Count<hw::Primitive>(), 0u);
}

// A format whose elements no copy kernel takes is refused before anything is recorded.
TEST(CopyDdis, OnAComputeListRefuseAFormatThatNoKernelCopies) {
  CopyScene scene(ComputeList);
  const sim::Resource& texture = scene.Create(sim::TextureArgs(Format::R1Unorm, 64, 8));
  const sim::Resource& other = scene.Create(sim::TextureArgs(Format::R1Unorm, 64, 8));
  scene.List.Call(ListDdi::ResourceCopy, texture, other);
  const sim::TexturePlace to = sim::Subresource(texture), from = sim::Subresource(other);
  scene.List.Call(ListDdi::CopyTextureRegion, &to.Location, to.Tag(), 0, 0, 0, &from.Location,
                  from.Tag(), nullptr);
  EXPECT_EQ(scene.List.TakeErrors(), std::vector(2, E_INVALIDARG));
  // Refused for their format, the copies are counted all the same, unlike those with null handles.
  EXPECT_EQ(scene.Driver().Work.Copies, 2u);
  EXPECT_EQ(scene.Finish().Count<hw::GpgpuWalker>(), 0u);
}

TEST(CopyDdis, AWarmCopyAllocatesNothing) {
  for (const QueueFlags queue : EveryList) {
    CopyScene scene(queue);
    const sim::Resource& buffer = scene.Create(sim::BufferArgs(256));
    const ResourceArgs args = sim::TextureArgs(Format::R8Unorm, 16, 16, {}, 2);
    const sim::Resource &a = scene.Create(args), &b = scene.Create(args);
    // Records one copy of each kind, from the same resources every time, so that later rounds need
    // nothing new.
    const auto record = [&] {
      sim::CopyBuffer(scene.List, {buffer}, {buffer, 128}, 100);
      sim::CopyTexture(scene.List, sim::Subresource(a), sim::Subresource(b), Box{.Right = 4});
      sim::CopyResource(scene.List, a, b);
    };
    // Until a new chunk of each stream has room for another round.
    size_t fewest = SIZE_MAX;
    // A round that happens to open a new chunk allocates, so the lowest count of eight is kept. A
    // copy that allocates every time can never bring it to 0.
    for (int round = 0; round < 8; ++round) {
      const HostAllocationWatch watch;
      record();
      fewest = std::min(fewest, watch.Count());
    }
    EXPECT_EQ(fewest, 0u);
  }
}

}  // namespace
}  // namespace TORVA::test
