/*
 * Checks copies between the 64 KiB tiles of a resource and a linear buffer, both for the bytes
 * moved and for the hardware work recorded. A copy test builds a CopyScene for one kind of queue,
 * creates resources, records its copies and executes the list before it looks at memory or at the
 * trace. Tests that loop over EveryPath make the same copy on a direct list, which draws, and on a
 * compute list, which dispatches. Multisampled tiles are drawn even in a compute scene.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <bit>
#include <span>

#include "blit/kernels/tile_copier.h"
#include "blit/tiles/tile_walk.h"
#include "sim/gpu/rectangle_unit.h"
#include "tests/blit/copy/copy_scene.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

constexpr TileCopyFlags FromBuffer = TileCopyFlags::LinearBufferToSwizzledTiledResource;
constexpr TileCopyFlags ToBuffer = TileCopyFlags::SwizzledTiledResourceToLinearBuffer;

// Start is x, y, z in tiles and then the subresource. Size is a run of NumTiles or, with UseBox
// set, a box of Width x Height x Depth tiles.
struct TileRegion {
  TiledResourceCoordinate Start;
  TileRegionSize Size;
};

// The call gets pointers into the region, so the region must live until it returns; a temporary in
// the argument list does.
void CopyTiles(sim::CommandList& list, const sim::Resource& tiled, const TileRegion& region,
               const sim::Resource& buffer, uint64_t offset, TileCopyFlags flags) {
  list.Check(ListDdi::CopyTiles, tiled, &region.Start, &region.Size, buffer, offset, flags);
}

// A tile of 32-bit texels, as the walk visits it.
struct Tile {
  // The subresource comes third and Z last, unlike in a region's start: {0, 0, 0, 1} is tile (0,
  // 0, 1) of subresource 0 here, but tile (0, 0, 0) of subresource 1 there.
  uint32_t X, Y, Subresource, Z = 0;
};

// Each texel of each tile lies in the buffer at the tile's 64 KiB, a row at a time, a slice at a
// time.
void ExpectTilesInBuffer(CopyScene& scene, const sim::Resource& tiled, std::span<const Tile> tiles,
                         const sim::Resource& buffer, uint64_t offset,
                         const TileShape& shape = {128, 128, 1}) {
  // Tile n must lie n * 64 KiB after the offset, so the list has to be in walking order. Texels
  // are taken as 4 bytes, and the shape must fill a tile: 128 x 128 x 4 = 65536.
  for (size_t n = 0; n < tiles.size(); ++n) {
    const Image image = CopyScene::ImageOf(tiled, tiles[n].Subresource);
    // The strides are odd, so the samples fall on varying places within power-of-two blocks; a 128
    // x 128 tile takes 43 x 19 of them.
    for (uint32_t z = 0; z < shape.Depth; z += 5) {
      for (uint32_t y = 0; y < shape.Height; y += 7) {
        for (uint32_t x = 0; x < shape.Width; x += 3) {
          const GpuAddress texel = image.Address +
                                   uint64_t{tiles[n].Z * shape.Depth + z} * image.Shape.DepthPitch +
                                   uint64_t{tiles[n].Y * shape.Height + y} * image.Shape.RowPitch +
                                   (tiles[n].X * shape.Width + x) * 4;
          // The buffer has no padding between rows or slices. In a 32 x 32 x 16 tile a row is 128
          // bytes and a slice 4096, so texel (1, 2, 3) is at 3 * 4096 + 2 * 128 + 4 = 12548.
          const GpuAddress stored = buffer.Address() + offset + n * TileSize +
                                    ((z * shape.Height + y) * shape.Width + x) * 4;
          // A mismatch ends this helper but not the test that called it, so a later call still
          // reports on its own tiles.
          ASSERT_EQ(LoadUnaligned<uint32_t>(scene.Device.MemoryAt(texel, 4).data()),
                    LoadUnaligned<uint32_t>(scene.Device.MemoryAt(stored, 4).data()))
              << "tile " << n << " at " << x << ", " << y << ", " << z;
        }
      }
    }
  }
}

// A shape counts texels and, in the cases that have one, covers 64 KiB. Bc1Unorm takes 8 bytes for
// a 4 x 4 block, so 512 x 256 texels are 128 x 64 blocks, 65536 bytes. Four samples of 4 bytes
// reduce 128 x 128 to 64 x 64.
TEST(TileCopy, TakesTheStandardShapeOfEachKindOfResource) {
  struct Case {
    const char* Name;
    ResourceArgs Args;
    std::optional<TileShape> Shape;
  };
  ResourceArgs volume = VolumeArgs(Format::R32Float, 64, 64, 32);
  ResourceArgs blockVolume = VolumeArgs(Format::Bc1Unorm, 256, 128, 16);
  ResourceArgs samples = sim::TextureArgs(Format::R32Float, 128, 128);
  samples.SampleCount = 4;
  ResourceArgs wideSamples = sim::TextureArgs(Format::R32G32B32A32Float, 128, 128);
  wideSamples.SampleCount = 2;
  const Case cases[] = {
      {"bytes", sim::TextureArgs(Format::R8Unorm, 256, 256), TileShape{256, 256, 1}},
      {"dwords", sim::TextureArgs(Format::R32Float, 256, 256), TileShape{128, 128, 1}},
      {"wide", sim::TextureArgs(Format::R32G32B32A32Float, 64, 64), TileShape{64, 64, 1}},
      {"narrow blocks", sim::TextureArgs(Format::Bc1Unorm, 512, 256), TileShape{512, 256, 1}},
      {"wide blocks", sim::TextureArgs(Format::Bc7Unorm, 256, 256), TileShape{256, 256, 1}},
      {"volume", volume, TileShape{32, 32, 16}},
      {"block volume", blockVolume, TileShape{128, 64, 16}},
      {"samples", samples, TileShape{64, 64, 1}},
      {"wide samples", wideSamples, std::nullopt},
      {"three dwords", sim::TextureArgs(Format::R32G32B32Float, 64, 64), std::nullopt},
      {"buffer", sim::BufferArgs(TileSize), TileShape{TileSize, 1, 1}},
  };
  CopyScene scene(ComputeList);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::optional<TileShape> shape = StandardTileShape(scene.Create(c.Args).Driver());
    // Asserted first because the lines below read c.Shape, which is empty in the two cases without
    // a shape.
    ASSERT_EQ(shape.has_value(), c.Shape.has_value());
    if (!shape) continue;
    EXPECT_EQ(shape->Width, c.Shape->Width);
    EXPECT_EQ(shape->Height, c.Shape->Height);
    EXPECT_EQ(shape->Depth, c.Shape->Depth);
  }
}

constexpr QueueFlags EveryPath[] = {DirectList, ComputeList};

// Mip 0 is 512 x 256 texels, 4 x 2 tiles, and mip 1 is 256 x 128, 2 x 1 tiles. Without tile (0, 0)
// that leaves 7 + 2 = 9, so the run ends with the resource's last tile.
TEST(TileCopy, ARunOfTilesGoesOnIntoTheNextSubresourceBothWays) {
  for (const QueueFlags queue : EveryPath) {
    SCOPED_TRACE(ToUnderlying(queue));
    CopyScene scene(queue);
    const sim::Resource& tiled = scene.Create(sim::WithLayout(
        sim::TextureArgs(Format::R32Float, 512, 256, {}, 2), TextureLayout::StandardSwizzle));
    const sim::Resource& in = scene.Create(sim::BufferArgs(12 * TileSize));
    const sim::Resource& out = scene.Create(sim::BufferArgs(12 * TileSize));
    // From tile (1, 0) on: the rest of mip 0's 4 x 2 tiles, then mip 1's 2 x 1.
    const TileRegion region{{1, 0, 0, 0}, {.NumTiles = 9}};
    // The first copy fills the tiles and the second reads the same ones, so at the end both
    // buffers must match the resource.
    CopyTiles(scene.List, tiled, region, in, 2 * TileSize, FromBuffer);
    CopyTiles(scene.List, tiled, region, out, TileSize, ToBuffer);
    const sim::WorkTrace work(scene.Execute());
    const Tile tiles[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 0},
                          {2, 1, 0}, {3, 1, 0}, {0, 0, 1}, {1, 0, 1}};
    ExpectTilesInBuffer(scene, tiled, tiles, in, 2 * TileSize);
    ExpectTilesInBuffer(scene, tiled, tiles, out, TileSize);
    if (queue == DirectList) {
      EXPECT_EQ(work.Draws.size(), 18u);
      continue;
    }
    ASSERT_EQ(work.Dispatches.size(), 18u);
    // The Groups fields hold the end of the range, not its length: tile (2, 1) spans x from 2 *
    // 128 = 256 to 384 and y from 128 to 256, in texels of the mip.
    const hw::GpgpuWalker& sixth = work.Dispatches[5].Walker;  // Tile (2, 1).
    EXPECT_THAT(
        (std::array{sixth.Get(sixth.StartX), sixth.Get(sixth.GroupsX), sixth.Get(sixth.StartY),
                    sixth.Get(sixth.GroupsY), sixth.Get(sixth.StartZ), sixth.Get(sixth.GroupsZ)}),
        ElementsAre(256, 384, 128, 256, 0, 1));
    // Five tiles of 65536 / 4 = 16384 texels come before this one. The copy's own offset of two
    // tiles is not included, or this would be 7 * 16384.
    EXPECT_EQ(work.Dispatches[5].Constants[4], 5u * 16384);
  }
}

// The kernels' views count blocks, and one of the second level still finds that level.
TEST(TileCopy, BlocksOfEachLevelAreWhereTheDrawsPutThem) {
  // Index 0 is for the direct list and 1 for the compute list. The comparison at the end depends
  // on both scenes starting with the same contents.
  std::vector<std::byte> bytes[2];
  for (const QueueFlags queue : EveryPath) {
    CopyScene scene(queue);
    const sim::Resource& tiled = scene.Create(sim::WithLayout(
        sim::TextureArgs(Format::Bc1Unorm, 1024, 512, {}, 2), TextureLayout::StandardSwizzle));
    const sim::Resource& in = scene.Create(sim::BufferArgs(4 * TileSize));
    const sim::Resource& out = scene.Create(sim::BufferArgs(4 * TileSize));
    // Mip 0's last three tiles, then the one of mip 1.
    const TileRegion region{{1, 0, 0, 0}, {.NumTiles = 4}};
    // A tile is 512 x 256 texels, so mip 0 has 2 x 2 tiles and mip 1 has one. The resource is read
    // first; the other way round, out would just get back the bytes written from in, not those the
    // resource began with.
    CopyTiles(scene.List, tiled, region, out, 0, ToBuffer);
    CopyTiles(scene.List, tiled, region, in, 0, FromBuffer);
    scene.Execute();
    const SurfaceRecord& surface = tiled.Driver().Main;
    for (const auto& [address, size] :
         {std::pair{surface.GpuVa, surface.LayoutResource->MainSurfaceSize()},
          std::pair{out.Address(), uint64_t{4} * TileSize}}) {
      const std::span<std::byte> memory = scene.Device.MemoryAt(address, size);
      bytes[queue == ComputeList].insert(bytes[queue == ComputeList].end(), memory.begin(),
                                         memory.end());
    }
  }
  EXPECT_TRUE(bytes[0] == bytes[1]);
}

// NumTiles does not matter once UseBox is set: even 100, more than the resource's 4 x 4 tiles,
// must give the box's four.
TEST(TileCopy, ABoxIsWalkedOnceWhateverTheCount) {
  for (const QueueFlags queue : EveryPath) {
    for (const uint32_t count : {1u, 4u, 100u}) {
      SCOPED_TRACE(testing::Message() << ToUnderlying(queue) << ", " << count);
      CopyScene scene(queue);
      const sim::Resource& tiled = scene.Create(sim::WithLayout(
          sim::TextureArgs(Format::R32Uint, 512, 512), TextureLayout::StandardSwizzle));
      const sim::Resource& buffer = scene.Create(sim::BufferArgs(4 * TileSize));
      const TileRegion box{{2, 1, 0, 0},
                           {.NumTiles = count, .UseBox = 1, .Width = 2, .Height = 2, .Depth = 1}};
      CopyTiles(scene.List, tiled, box, buffer, 0, ToBuffer);
      // A box without height is accepted but leaves no work, so the total below stays at the first
      // copy's four tiles.
      const TileRegion empty{{0, 0, 0, 0},
                             {.NumTiles = 1, .UseBox = 1, .Width = 1, .Height = 0, .Depth = 1}};
      CopyTiles(scene.List, tiled, empty, buffer, 0, FromBuffer);
      const sim::WorkTrace work(scene.Execute());
      EXPECT_EQ(work.Dispatches.size() + work.Draws.size(), 4u);
      const Tile tiles[] = {{2, 1, 0}, {3, 1, 0}, {2, 2, 0}, {3, 2, 0}};
      ExpectTilesInBuffer(scene, tiled, tiles, buffer, 0);
    }
  }
}

// A tile is 32 x 32 x 16 texels, so the volume has 2 x 2 x 2 of them. The run from (0, 1, 0)
// finishes that layer after two tiles and goes on at (0, 0, 1).
TEST(TileCopy, AVolumeKeepsItsSlicesInsideEachTile) {
  for (const QueueFlags queue : EveryPath) {
    SCOPED_TRACE(ToUnderlying(queue));
    CopyScene scene(queue);
    const sim::Resource& tiled = scene.Create(
        sim::WithLayout(VolumeArgs(Format::R32Uint, 64, 64, 32), TextureLayout::StandardSwizzle));
    const sim::Resource& in = scene.Create(sim::BufferArgs(8 * TileSize));
    const sim::Resource& out = scene.Create(sim::BufferArgs(8 * TileSize));
    const TileRegion region{{0, 1, 0, 0}, {.NumTiles = 4}};
    CopyTiles(scene.List, tiled, region, in, 0, FromBuffer);
    CopyTiles(scene.List, tiled, region, out, 0, ToBuffer);
    const sim::WorkTrace work(scene.Execute());
    const Tile tiles[] = {{0, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 1}};
    ExpectTilesInBuffer(scene, tiled, tiles, in, 0, {32, 32, 16});
    ExpectTilesInBuffer(scene, tiled, tiles, out, 0, {32, 32, 16});
    // A draw covers one slice, so two copies of four tiles of 16 slices make 128.
    EXPECT_EQ(work.Draws.size(), queue == DirectList ? 2u * 4 * 16 : 0u);
  }
}

// The masks leave the other bits of each packet free to change. The raster mask covers bits 22 and
// 23, which must hold 2; the other two want a single bit set.
TEST(TileCopy, DrawsInTheApiRasterModeWithAShortOrderIndependentKernel) {
  for (const TileCopyFlags flags : {FromBuffer, ToBuffer}) {
    SCOPED_TRACE(ToUnderlying(flags));
    CopyScene scene(DirectList);
    const sim::Resource& tiled = scene.Create(sim::WithLayout(
        sim::TextureArgs(Format::R32Uint, 256, 256), TextureLayout::StandardSwizzle));
    const sim::Resource& buffer = scene.Create(sim::BufferArgs(TileSize));
    CopyTiles(scene.List, tiled, {{}, {.NumTiles = 1}}, buffer, 0, flags);
    const sim::WorkTrace work(scene.Execute());
    ASSERT_EQ(work.Draws.size(), 1u);
    const sim::StateInForce& state = work.Draws[0].State;
    EXPECT_EQ(state.Get<hw::Raster>().Dwords[1] & 0x00C0'0000, 0x0080'0000u);
    EXPECT_EQ(state.Get<hw::PsExtra>().Dwords[1] & 0x0000'0200, 0x0000'0200u);
    EXPECT_EQ(state.Get<hw::Ps>().Dwords[6] & 0x0020'0000, 0x0020'0000u);
  }
}

// The buffer's tile is the linear surface that the layout library lays out for one tile.
TEST(TileCopy, DrawsTheBufferTileAsTheLinearLayoutOfOneTile) {
  for (const TileCopyFlags flags : {FromBuffer, ToBuffer}) {
    SCOPED_TRACE(ToUnderlying(flags));
    CopyScene scene(DirectList);
    const sim::Resource& tiled = scene.Create(sim::WithLayout(
        sim::TextureArgs(Format::R16Uint, 512, 256), TextureLayout::StandardSwizzle));
    const sim::Resource& buffer = scene.Create(sim::BufferArgs(2 * TileSize));
    CopyTiles(scene.List, tiled, {{1, 0, 0, 0}, {.NumTiles = 1}}, buffer, TileSize, flags);
    const sim::WorkTrace work(scene.Execute());
    ASSERT_EQ(work.Draws.size(), 1u);
    // Surface 0 is the one drawn to and surface 1 the one read, so the buffer's place depends on
    // the direction.
    const hw::SurfaceState linear =
        work.Draws[0].State.Surface(hw::Stage::Pixel, flags == ToBuffer ? 0 : 1);
    // 256 x 128 texels of 16 bits at a pitch of 512 bytes; its cache control, slice pitch and
    // mip tail those of the library's layout.
    EXPECT_THAT(
        std::span(linear.Dwords).first(8),
        ElementsAre(0x24354000, 0x82000020, 0x007F00FF, 0x000001FF, 0, 0x00000F00, 0, 0x09770000));
    // The tile's offset goes into the surface address, not into the surface's size. Sizes above
    // are stored less one: 0x007F00FF is 128 rows of 256 texels, and 0x1FF a pitch of 512.
    EXPECT_EQ(linear.Get(linear.Address), buffer.Address() + TileSize);
  }
}

// The positions and attributes of a draw's rectangle: x, y, then u, v for each of its vertices.
std::vector<float> RectangleOf(const sim::TracedDraw& draw) {
  // Three vertices define the rectangle and the fourth corner is implied. Of a vertex's eight
  // dwords, 0 and 1 are the position and 4 and 5 the attributes, which makes twelve floats in all.
  const hw::VertexBuffer buffer = draw.State.VertexBuffer(0);
  const std::vector<uint32_t> dwords =
      draw.State.ReadDwords(buffer.Get(buffer.Address), 3 * 8 * sizeof(uint32_t));
  std::vector<float> values;
  for (size_t vertex = 0; vertex < 3; ++vertex) {
    for (const size_t field : {0, 1, 4, 5})
      values.push_back(std::bit_cast<float>(dwords[vertex * 8 + field]));
  }
  return values;
}

// The entry of the internal shader table that a draw ran.
uint32_t ShaderOf(const sim::TracedDraw& draw) {
  const auto ps = draw.State.Get<hw::Ps>();
  return sim::ProgramAt(draw.State, ps.Get(ps.KernelStart)).Identity;
}

bool SameBytes(CopyScene& scene, GpuAddress a, GpuAddress b, size_t size) {
  const std::span<std::byte> first = scene.Device.MemoryAt(a, size);
  const std::span<std::byte> second = scene.Device.MemoryAt(b, size);
  return std::ranges::equal(first, second);
}

// The buffer holds all samples of a tile: each row of it the samples of each texel side by side.
TEST(TileCopy, DrawsEverySampleOfAMultisampledTileBothWays) {
  // A tile is 64 x 64 texels here, so the texture has 2 x 2. The second copy reads back what the
  // first wrote, which must reproduce the input. The draws are then examined singly, because a
  // round trip hides a mistake made alike in both directions.
  CopyScene scene(ComputeList);
  const sim::Resource& tiled =
      scene.Create(sim::Multisampled(sim::RenderTargetArgs(Format::R32Uint, 128, 128), 4));
  const sim::Resource& in = scene.Create(sim::BufferArgs(2 * TileSize));
  const sim::Resource& out = scene.Create(sim::BufferArgs(2 * TileSize));
  const TileRegion second{{1, 0, 0, 0}, {.NumTiles = 1}};
  CopyTiles(scene.List, tiled, second, in, TileSize, FromBuffer);
  CopyTiles(scene.List, tiled, second, out, 0, ToBuffer);
  const sim::WorkTrace work(scene.Execute());
  EXPECT_TRUE(SameBytes(scene, out.Address(), in.Address() + TileSize, TileSize));

  ASSERT_EQ(work.Draws.size(), 2u);
  EXPECT_TRUE(work.Dispatches.empty());
  for (size_t n = 0; n < 2; ++n) {
    const bool toTiled = n == 0;
    SCOPED_TRACE(toTiled ? "from the buffer" : "to the buffer");
    const sim::TracedDraw& draw = work.Draws[n];
    // 64 x 64 texels of four samples: 256 dwords a row, at a pitch of 1024 bytes.
    const hw::SurfaceState linear = draw.State.Surface(hw::Stage::Pixel, toTiled ? 1 : 0);
    EXPECT_THAT(
        std::span(linear.Dwords).first(8),
        ElementsAre(0x235D4000, 0x82000010, 0x003F00FF, 0x000003FF, 0, 0x00000F00, 0, 0x09770000));
    EXPECT_EQ(linear.Get(linear.Address), toTiled ? in.Address() + TileSize : out.Address());
    // On this side the surface is the whole resource, 128 x 128 texels from its first byte, and
    // the rectangle's coordinates pick the tile. On the buffer side the address does.
    const hw::SurfaceState samples = draw.State.Surface(hw::Stage::Pixel, toTiled ? 0 : 1);
    EXPECT_EQ(samples.Dwords[0], 0x235D7000u);
    EXPECT_EQ(samples.Dwords[2], 0x007F007Fu);
    EXPECT_EQ(samples.Get(samples.Address), tiled.Address());
    // Drawing to the tiled resource sets four samples, stored as the exponent 2 from bit 1 up;
    // drawing to the buffer uses one, exponent 0.
    EXPECT_EQ(draw.State.Get<hw::Multisample>().Dwords[1], toTiled ? 2u << 1 : 0u);
    EXPECT_EQ(ShaderOf(draw), toTiled ? 24u : 20u);
    // The vertices are bottom right, bottom left and top left. Both rectangles count texels, not
    // samples: drawing to the tile covers x from 64 to 128 and reads from 0 to 64, and drawing to
    // the buffer swaps the two ranges.
    const std::vector<float> onTiled{128, 64, 64, 64, 64, 64, 0, 64, 64, 0, 0, 0};
    const std::vector<float> onBuffer{64, 64, 128, 64, 0, 64, 64, 64, 0, 0, 64, 0};
    EXPECT_EQ(RectangleOf(draw), toTiled ? onTiled : onBuffer);
  }
}

// Each tile of a tiled buffer is drawn as a buffer surface of its own 64 KiB.
void ExpectBufferTileDraws(const sim::WorkTrace& work, const sim::Resource& tiled,
                           const sim::Resource& in, const sim::Resource& out) {
  // The two tiles of the copy from in come before the two of the copy to out, so n < 2 gives the
  // direction and n % 2 the tile.
  ASSERT_EQ(work.Draws.size(), 4u);
  const std::vector<float> whole{65536, 1, 65536, 1, 0, 1, 0, 1, 0, 0, 0, 0};
  const std::vector<float> last{100, 1, 100, 1, 0, 1, 0, 1, 0, 0, 0, 0};
  // The size less one, its low 7 bits at the bottom and the rest from bit 16: 0x1FF * 128 + 0x7F =
  // 65535 for a whole tile, 0x63 = 99 for the last 100 bytes. The buffer's side keeps a whole tile
  // in both cases.
  const uint32_t entries[] = {0x01FF007F, 0x0000'0063, 0x01FF007F, 0x0000'0063};
  for (size_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    const bool toTiled = n < 2;
    const sim::TracedDraw& draw = work.Draws[n];
    const hw::SurfaceState onTiled = draw.State.Surface(hw::Stage::Pixel, toTiled ? 0 : 1);
    const hw::SurfaceState onBuffer = draw.State.Surface(hw::Stage::Pixel, toTiled ? 1 : 0);
    for (const hw::SurfaceState& state : {onTiled, onBuffer}) {
      EXPECT_EQ(state.Dwords[0], 0x850D4000u);  // A buffer of R8_UINT.
    }
    EXPECT_EQ(onTiled.Dwords[2], entries[n]);
    EXPECT_EQ(onBuffer.Dwords[2], 0x01FF007Fu);
    EXPECT_EQ(onTiled.Get(onTiled.Address), tiled.Address() + (2 + n % 2) * TileSize);
    EXPECT_EQ(onBuffer.Get(onBuffer.Address),
              (toTiled ? in.Address() + TileSize : out.Address()) + n % 2 * TileSize);
    EXPECT_EQ(draw.Primitive.Dwords[0], 0x7B000108u);
    EXPECT_EQ(ShaderOf(draw), 12u);
    EXPECT_EQ(RectangleOf(draw), n % 2 ? last : whole);
  }
}

// A tiled buffer is copied as bytes, the last tile ending with the buffer.
TEST(TileCopy, CopiesATiledBufferAsBytesOnBothPaths) {
  for (const QueueFlags queue : EveryPath) {
    SCOPED_TRACE(ToUnderlying(queue));
    CopyScene scene(queue);
    const sim::Resource& tiled = scene.Create(sim::BufferArgs(3 * TileSize + 100));
    const sim::Resource& in = scene.Create(sim::BufferArgs(3 * TileSize));
    const sim::Resource& out = scene.Create(sim::BufferArgs(3 * TileSize));
    // The tiled buffer has three whole tiles and a fourth of 100 bytes, so two from tile 2 reach
    // the short one.
    const TileRegion lastTwo{{2, 0, 0, 0}, {.NumTiles = 2}};
    CopyTiles(scene.List, tiled, lastTwo, in, TileSize, FromBuffer);
    CopyTiles(scene.List, tiled, lastTwo, out, 0, ToBuffer);
    const sim::WorkTrace work(scene.Execute());
    // The last tile holds only the buffer's last 100 bytes.
    EXPECT_TRUE(
        SameBytes(scene, tiled.Address() + 2 * TileSize, in.Address() + TileSize, TileSize + 100));
    EXPECT_TRUE(SameBytes(scene, out.Address(), in.Address() + TileSize, TileSize + 100));
    // The rest of the last tile must differ, which shows that it was not copied in full. This
    // relies on the two buffers starting with different contents there.
    EXPECT_FALSE(SameBytes(scene, out.Address() + TileSize + 100, in.Address() + 2 * TileSize + 100,
                           TileSize - 100));
    EXPECT_EQ(work.Dispatches.size(), queue == ComputeList ? 4u : 0u);
    if (queue == DirectList) ExpectBufferTileDraws(work, tiled, in, out);
  }
}

TEST(TileCopy, RefusesWhatItCannotCopyAndRecordsNothing) {
  CopyScene scene(ComputeList);
  const sim::Resource& tiled = scene.Create(sim::TextureArgs(Format::R32Float, 256, 256));
  const sim::Resource& odd = scene.Create(sim::TextureArgs(Format::R32G32B32Float, 64, 64));
  const sim::Resource& buffer = scene.Create(sim::BufferArgs(4 * TileSize));
  const TileRegion region{{}, {.NumTiles = 1}};
  scene.List.Call(ListDdi::CopyTiles, tiled, &region.Start, &region.Size, buffer, 0,
                  TileCopyFlags::NoHazard);
  scene.List.Call(ListDdi::CopyTiles, odd, &region.Start, &region.Size, buffer, 0, ToBuffer);
  // The kernels' view of the buffer begins at a whole element.
  scene.List.Call(ListDdi::CopyTiles, tiled, &region.Start, &region.Size, buffer, 6, ToBuffer);
  // Regions that leave the resource's 2 x 2 tiles.
  for (const TileRegion& beyond :
       {TileRegion{{1, 1, 0, 0}, {.NumTiles = 2}}, TileRegion{{0, 0, 0, 1}, {.NumTiles = 1}},
        TileRegion{{1, 0, 0, 0}, {.NumTiles = 2, .UseBox = 1, .Width = 2, .Height = 1, .Depth = 1}},
        TileRegion{{0, 1, 0, 0}, {.NumTiles = 2, .UseBox = 1, .Width = 1, .Height = 2, .Depth = 1}},
        TileRegion{{0, 0, 0, 0},
                   {.NumTiles = 2, .UseBox = 1, .Width = 1, .Height = 1, .Depth = 2}}}) {
    // The run from (1, 1) has one tile left, subresource 1 does not exist, and the boxes leave the
    // resource in x, y and z in turn. Each box holds two tiles, as its NumTiles says, so the count
    // is not at fault.
    scene.List.Call(ListDdi::CopyTiles, tiled, &beyond.Start, &beyond.Size, buffer, 0, ToBuffer);
  }
  // All four tiles from an offset are more than the buffer holds.
  const TileRegion all{{}, {.NumTiles = 4}};
  // Four tiles fill the buffer exactly, so even an offset of one element is too much. Five tiles
  // lie past the buffer's end, where an unsigned size less the offset would wrap to a huge value.
  for (const uint64_t offset : {uint64_t{4}, uint64_t{TileSize}, uint64_t{5} * TileSize}) {
    scene.List.Call(ListDdi::CopyTiles, tiled, &all.Start, &all.Size, buffer, offset, ToBuffer);
  }
  // One error for each refused call: three single ones, five regions and three offsets.
  EXPECT_EQ(scene.List.TakeErrors(), std::vector(11, E_INVALIDARG));
  EXPECT_EQ(scene.Finish().Count<hw::GpgpuWalker>(), 0u);
}

TEST(TileCopy, SurvivesEveryFailure) {
  DeviceSetup setup;
  setup.Info.Features.ComputeEngine = true;
  SweepFailures(setup,
                [](TestDevice& device) {
                  // Resources and lists are made inside the swept body, so failures in creating
                  // them are covered along with those in recording.
                  const auto tiled = sim::Resource::Committed(
                      device, sim::TextureArgs(Format::R8Uint, 256, 256, {}, 2));
                  const auto buffer =
                      sim::Resource::Committed(device, sim::BufferArgs(2 * TileSize));
                  for (const QueueFlags queue : EveryPath) {
                    sim::CommandList list(device, {.Queue = queue});
                    CopyTiles(list, tiled, {{}, {.NumTiles = 2}}, buffer, 0, ToBuffer);
                  }
                },
                {.Errors = {E_OUTOFMEMORY, E_FAIL},
                 .Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
}

}  // namespace
}  // namespace TORVA::test
