/*
 * Checks when copies on a copy list go to the blitter, when they fall back to draws, and which
 * command dwords the blitter receives. A test creates resources in a CopyScene, records copies,
 * then runs them with ExecuteAndCheck, whose trace it searches for blits and draws. Copies that
 * are only to be recorded end in Finish instead. Expected commands are written out as raw dwords,
 * with addresses filled in from the resources.
 */
#include <gtest/gtest.h>

#include "blit/blitter/sequences.h"
#include "tests/blit/copy/copy_scene.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

constexpr ResourceArgs PlainTexture = sim::TextureArgs(Format::R8G8B8A8Unorm, 32, 16);

ResourceArgs Laid(TextureLayout layout) { return sim::WithLayout(PlainTexture, layout); }

ResourceArgs Flagged(ResourceFlags flags) {
  ResourceArgs args = PlainTexture;
  args.Flags = flags;
  return args;
}

TEST(Blitter, EachFailedConditionFallsBackToDraws) {
  using sim::TextureArgs;
  // Starting from two like textures, the rows change formats, layouts, flags or the adapter, and
  // give the expected route separately for a copy of a region and of the whole resource. The two
  // can differ: a plain texture on an adapter with compression is blitted only as a whole, a depth
  // buffer only by region.
  const AdapterInfo plain = sim::DefaultAdapterInfo();
  const AdapterInfo converts =
      InfoWith([](auto& gpu) { gpu.Features.BlitterConvertsLayouts = true; });
  const ResourceArgs depth = sim::DepthBufferArgs(Format::D32Float, 32, 16);
  const ResourceArgs stencil = sim::DepthBufferArgs(Format::D24UnormS8Uint, 32, 16);
  const ResourceArgs planar = TextureArgs(Format::Nv12, 32, 16);
  // 4096 texels of 4 bytes make the pitch of 16384, and 8192 make 32768. The first is still
  // blitted as a whole resource, the second in neither way.
  const ResourceArgs wide = TextureArgs(Format::R32Uint, 4096, 4);
  const ResourceArgs wider = TextureArgs(Format::R32Uint, 8192, 4);
  const ResourceArgs swizzled = Laid(TextureLayout::StandardSwizzle);
  const struct {
    const char* Name;
    ResourceArgs To, From;
    AdapterInfo Info;
    bool RegionBlits, ResourceBlits;
  } cases[] = {
      {"alike", PlainTexture, PlainTexture, plain, true, true},
      {"tiled to linear", Laid(TextureLayout::RowMajor), PlainTexture, plain, true, true},
      {"formats", TextureArgs(Format::R8G8B8A8Uint, 32, 16), PlainTexture, plain, false, false},
      {"pitch of 16384", wide, wide, plain, false, true},
      {"pitch of 32768", wider, wider, plain, false, false},
      {"depth", depth, depth, plain, true, false},
      {"stencil", stencil, stencil, plain, false, false},
      {"planar", planar, planar, plain, false, false},
      {"X tiles", Laid(TextureLayout::TiledX), PlainTexture, plain, false, false},
      {"unordered", Flagged(ResourceFlags::UnorderedAccess), PlainTexture, plain, true, false},
      {"swizzle", swizzled, Laid(TextureLayout::UndefinedSwizzle), plain, false, false},
      {"converted swizzle", swizzled, Laid(TextureLayout::UndefinedSwizzle), converts, true, true},
      {"other geometry", Laid(TextureLayout::UndefinedSwizzle), PlainTexture, plain, true, false},
      {"masks", Flagged(ResourceFlags::DenyShaderResource), PlainTexture, CompressionInfo(), false,
       false},
      {"part of a compressed one", PlainTexture, PlainTexture, CompressionInfo(), false, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    for (const bool whole : {false, true}) {
      CopyScene scene(CopyList, {.Info = test.Info});
      const sim::Resource &to = scene.Create(test.To), &from = scene.Create(test.From);
      // The region is 8 by 2 texels, taken from (2, 1) and put at (4, 2), so neither side starts
      // at the origin.
      whole ? scene.CopyResource(to, from)
            : scene.Copy(scene.ImageOf(to), scene.ImageOf(from), Box{2, 1, 0, 10, 3, 1}, 4, 2);
      const sim::Trace trace = scene.ExecuteAndCheck();
      const bool blits = whole ? test.ResourceBlits : test.RegionBlits;
      // Exactly one of the two kinds of work must appear; a copy shared between blits and draws
      // fails one of these checks.
      EXPECT_EQ(BlitCount(trace) != 0, blits) << whole;
      EXPECT_EQ(trace.Count<hw::Primitive>() != 0, !blits) << whole;
    }
  }
}

TEST(Blitter, LeavesToDrawsWhatItCannotAddress) {
  CopyScene scene(CopyList);
  const Image a = scene.ImageOf(scene.Create(PlainTexture));
  const Image b = scene.ImageOf(scene.Create(PlainTexture));
  scene.Copy(a, b);
  scene.Copy(scene.StagingLike(a), a, a.Whole());

  const sim::Resource& buffer = scene.Create(sim::BufferArgs(300));
  // Describes the buffer's bytes as one row of 300 R8Uint texels, starting at the buffer's own
  // address.
  const Image plain{sim::Subresource(buffer), buffer.Address(), {Format::R8Uint, 300}};
  scene.Copy(scene.Staging(Format::R8Uint, 64, 1), plain, Box{.Left = 201, .Right = 250}, 3);
  scene.Copy(plain, scene.Staging(Format::R8Uint, 64, 2), Box{5, 1, 0, 60, 2, 1}, 100);
  EXPECT_EQ(BlitCount(scene.ExecuteAndCheck()), 0u);

  // A reserved buffer serves once as the source of a region copy and once as the destination of a
  // whole copy. The list is only finished here, not run.
  const sim::Resource reserved = sim::Resource::Reserved(scene.Device, sim::BufferArgs(300));
  scene.List.Reset();
  sim::CopyBuffer(scene.List, {buffer}, {reserved}, 4);
  sim::CopyResource(scene.List, reserved, buffer);
  EXPECT_EQ(BlitCount(scene.Finish()), 0u);
}

TEST(Blitter, TakesNoPartInAProtectedSession) {
  CopyScene scene(CopyList,
                  {.Info = InfoWith([](auto& gpu) { gpu.Features.ProtectedContent = true; })});
  const sim::Resource& buffer = scene.Create(sim::BufferArgs(300));
  DdiHandleArea session{};
  // The session has to be set on the list before the copy is recorded. The ranges, 0 to 49 and 200
  // to 249, do not overlap, so the copy itself is an ordinary one.
  scene.List.Check(ListDdi::SetProtectedResourceSession, {&session});
  scene.CopyBuffer(buffer, 0, buffer, 200, 50);
  EXPECT_EQ(BlitCount(scene.ExecuteAndCheck()), 0u);
}

TEST(Blitter, BlockCopyCommands) {
  CopyScene scene(CopyList);
  const Image to = scene.ImageOf(scene.Create(VolumeArgs(Format::Bc1Unorm, 80, 32, 8)));
  const Image from = scene.ImageOf(scene.Create(
      sim::WithLayout(VolumeArgs(Format::Bc1Unorm, 16, 16, 4), TextureLayout::RowMajor)));
  // Bc1 blocks cover 4 by 4 texels, so the commands count in blocks: the source corner (4, 8)
  // becomes (1, 2), or 0x20001. The destination (12, 16) becomes (3, 4), or 0x40003, and ends at
  // (5, 6), or 0x60005.
  scene.Copy(to, from, Box{4, 8, 1, 12, 16, 3}, 12, 16, 5);

  const auto slice = [&](uint32_t z) {
    // Each slice is a blit of its own whose addresses step by whole slices, starting at 5 in the
    // destination and 1 in the source. A source slice is 4 rows of blocks at a pitch of 128 bytes,
    // hence 512.
    const GpuAddress a = to.Address + (5 + z) * 2048, b = from.Address + (1 + z) * 512;
    return Words{0x5058000A, 0x4000003F, 0x40003, 0x60005,  Low32(a),  High32(a),
                 0,          0x20001,    0x7F,    Low32(b), High32(b), 0};
  };
  const sim::Trace trace = scene.ExecuteAndCheck();
  // Two commands come ahead of the first blit and belong to the comparison, so the slice starts
  // before it.
  const size_t first = trace.IndexOf<hw::BlockCopyBlt>();
  EXPECT_EQ(
      trace.Slice(first - 2, first + 2).Commands(),
      (Commands{{0x13000003, 0, 0, 0, 0}, {0x11000001, 0x22200, 0x00030002}, slice(0), slice(1)}));
}

TEST(Blitter, FootprintCopiesOfEveryElementSize) {
  // The first dword shows which command was chosen. Elements that start at a multiple of 16 bytes
  // take the fast copy, 0x50800008: R32Uint at 4 starts at byte 16, at 3 only at byte 12. Elements
  // of 8 and 12 bytes are copied as several 4-byte ones, so ten R32G32B32Uint texels become 30
  // columns, 0x1E.
  const struct {
    TORVA::Format Format;
    uint32_t Left, X;
    Words Head;  // Dwords 0 to 3 of the first blit.
  } cases[] = {{Format::R32Uint, 3, 0, {0x54F00008, 0x03CC0100, 0x10000, 0x3000A}},
               {Format::R32Uint, 4, 8, {0x50800008, 0x03000100, 0x10008, 0x30012}},
               {Format::R32G32B32Uint, 4, 0, {0x50800008, 0x03000100, 0x10000, 0x3001E}},
               {Format::R32G32B32Uint, 1, 2, {0x54F00008, 0x03CC0100, 0x10006, 0x30024}},
               {Format::R32G32Uint, 1, 0, {0x54F00008, 0x03CC0100, 0x10000, 0x30014}},
               {Format::R32G32B32A32Uint, 1, 0, {0x50800008, 0x05000200, 0x10000, 0x3000A}},
               {Format::B5G5R5A1Unorm, 1, 0, {0x54C00008, 0x02CC0100, 0x10000, 0x3000A}},
               {Format::B5G6R5Unorm, 1, 0, {0x54C00008, 0x01CC0100, 0x10000, 0x3000A}}};
  for (const auto& [format, left, x, head] : cases) {
    CopyScene scene(CopyList);
    const Image from = scene.Staging(format, 20, 4, 4);
    scene.Copy(scene.StagingLike(from), from, Box{left, 2, 1, left + 10, 4, 3}, x, 1, 2);
    const sim::Trace blits = scene.ExecuteAndCheck().Only<hw::FastCopyBlt, hw::SourceCopyBlt>();
    // The box is two slices deep, and each slice takes one blit.
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(Words(blits[0].Dwords.begin(), blits[0].Dwords.begin() + 4), head);
  }
}

TEST(Blitter, AuxiliaryAreasFollowAWholeCopy) {
  // A region that covers the whole texture must carry the auxiliary areas along just as a resource
  // copy does.
  for (const bool asRegion : {false, true}) {
    CopyScene scene(CopyList, {.Info = CompressionInfo()});
    const sim::Resource &to = scene.Create(PlainTexture), &from = scene.Create(PlainTexture);
    const Resource &a = to.Driver(), &b = from.Driver();
    const std::pair<const SurfaceRecord*, const SurfaceRecord*> areas[] = {
        {&a.ClearColor, &b.ClearColor}, {&a.Aux.CompressionControl, &b.Aux.CompressionControl}};
    Commands expected;
    for (const auto& [x, y] : areas) {
      scene.Watch(x->GpuVa, x->Size);
      scene.Watch(y->GpuVa, y->Size);
      scene.ExpectMoved(x->GpuVa, y->GpuVa, x->Size);
      // The area is copied as a column one byte wide at a pitch of 1: 0x10000001 is 0x1000 rows by
      // 1 byte, so 4096 bytes. The clear colour goes first, then the control surface, with a flush
      // after each.
      expected.push_back({0x50800008, 1, 0, 0x10000001, Low32(x->GpuVa), High32(x->GpuVa), 0, 1,
                          Low32(y->GpuVa), High32(y->GpuVa)});
      expected.push_back({0x13000003, 0, 0, 0, 0});
    }
    asRegion ? scene.Copy(scene.ImageOf(to), scene.ImageOf(from), scene.ImageOf(from).Whole())
             : scene.CopyResource(to, from);
    const sim::Trace trace = scene.ExecuteAndCheck();
    const size_t first = trace.IndexOf<hw::FastCopyBlt>();
    EXPECT_EQ(trace.Slice(first, first + 4).Commands(), expected);
  }
}

TEST(Blitter, MoreRowsThanACommandCountsTakeSeveral) {
  CopyScene scene(CopyList);
  // Five slices of 16384 rows make 81920 rows, which the copy treats as one tall surface: 32768 +
  // 32768 + 16384.
  const ResourceArgs args = sim::TextureArgs(Format::R8Uint, 4, 16384, {}, 1, 5);
  const sim::Resource &to = scene.Create(args), &from = scene.Create(args);
  scene.CopyResource(to, from);

  SurfaceRecord a, b;
  a.GpuVa = scene.Create(sim::BufferArgs(80000)).Address();
  b.GpuVa = scene.Create(sim::BufferArgs(80000)).Address();
  // At one byte per row this needs 70000 rows: twice 32768, then 4464.
  a.Size = 70000;
  EmitByteCopyBlit(scene.Driver().Batch(), a, b);
  scene.ExpectMoved(a.GpuVa, b.GpuVa, a.Size);

  Words rows;
  for (const auto& blit : scene.ExecuteAndCheck().All<hw::FastCopyBlt>()) {
    rows.push_back(blit.Get(blit.DestinationBottom));
  }
  EXPECT_EQ(rows, (Words{32768, 32768, 16384, 32768, 32768, 4464}));
}

}  // namespace
}  // namespace TORVA::test
