// The stand-in layout library, where later checks by bytes and by tiles depend on it.

#include <gmock/gmock.h>

#include "resource/resource.h"
#include "sim/runtime/resource.h"
#include "tests/support/device.h"

namespace TORVA::test {
namespace layout_library {

TEST(LayoutStandIn, GivesEverySubresourceRowsOfItsOwn) {
  // Mips are halved in height and rounded up to 4 rows. In the first case heights of 10, 5 and 2
  // take 12, 8 and 4 rows, so the mips start at 0, 12 and 20 and slice 1 at 24. For blocks, 36
  // texels are 9 rows, rounded to 12. The second plane of P010 has half the height: 9 rows,
  // rounded to 12, after the 20 of the first.
  const struct {
    uint32_t Format, Width, Height, MaxMip, Slices;
    uint32_t Pitch;
    std::vector<uint32_t> FirstRows;  // Of slice 0 and then slice 1, plane by plane, mip by mip.
  } cases[] = {
      {RlmFormat::R32Uint, 33, 10, 2, 2, 256, {0, 12, 20, 24, 36, 44}},
      {0x140, 130, 36, 1, 2, 384, {0, 12, 20, 32}},  // Blocks of 4 x 4 texels in 8 bytes.
      {RlmFormat::P010, 64, 18, 0, 2, 128, {0, 20, 32, 52}},
  };
  TestDevice device;
  LayoutContext& library = device.Driver().Layout();
  for (const auto& expected : cases) {
    const OwnedLayout layout = CreateOwnedLayout(library, {.Type = RlmResourceType::Texture2D,
                                                           .Format = expected.Format,
                                                           .Width = expected.Width,
                                                           .Height = expected.Height,
                                                           .Depth = 1,
                                                           .MaxMipLevel = expected.MaxMip,
                                                           .ArraySize = expected.Slices});
    // The pitch is the divisor below, so a wrong one ends the test instead of producing
    // meaningless rows.
    ASSERT_EQ(layout->Pitch(), expected.Pitch);
    std::vector<uint32_t> rows;
    for (uint32_t slice = 0; slice < expected.Slices; ++slice) {
      // Planes are counted from 1 in the request, unlike slices and mips, which start at 0.
      for (uint32_t plane = 1; plane <= (library.IsPlanar(expected.Format) ? 2 : 1); ++plane) {
        for (uint32_t mip = 0; mip <= expected.MaxMip; ++mip) {
          const RlmOffsetRequest request{.ArrayIndex = slice, .MipLevel = mip, .Plane = plane};
          // All mips share the one pitch, so an offset divided by it gives the row in which the
          // subresource begins.
          rows.push_back(layout->QueryOffset(request).Render.Offset / expected.Pitch);
        }
      }
    }
    EXPECT_EQ(rows, expected.FirstRows);
  }
}

TEST(LayoutStandIn, SendsOneRequestForEachRunOfTiles) {
  TestDevice device;
  const auto resource =
      sim::Resource::Reserved(device, sim::WithLayout(sim::TextureArgs(Format::R32Uint, 512, 256),
                                                      TextureLayout::UndefinedSwizzle));

  // The resource's first tile, the heap's first tile or -1 to unmap, and the count.
  using TileRun = std::array<int64_t, 3>;
  // Base is needed because the two kinds of request differ: a map request carries an offset into
  // the resource, an unmap request a full address.
  struct Received {
    GpuAddress Base;
    std::vector<TileRun> Runs;
  } received{resource.Address()};
  // The callback captures nothing. It reaches the list through the UpdateBuffers pointer of the
  // update, which has to refer to a Received.
  RlmTileClient client{
      .Callback = [](uint64_t, const RlmTileCallbackContext* context, void* buffers) {
        auto& [base, runs] = *static_cast<Received*>(buffers);
        const RlmTileRequest& request = *context->Request;
        const auto tiles = [](uint64_t bytes) { return int64_t(bytes / TileSize); };
        runs.push_back(
            request.Operation == RlmTileRequest::Code::Map
                ? TileRun{tiles(request.Map.Offset), tiles(request.Map.AllocationOffset),
                          tiles(request.Map.Size)}
                : TileRun{tiles(request.Unmap.Address - base), -1, tiles(request.Unmap.Size)});
        return S_OK;
      }};

  // A 64 KiB tile holds 128 x 128 texels of 4 bytes, so the texture is 4 tiles wide and 2 high. A
  // box of 3 x 2 tiles from X = 1 covers tiles 1, 2, 3 and then 5, 6, 7.
  TiledResourceCoordinate start{1, 0};
  const TileRegionSize box{6, true, 3, 2, 1};
  // Four tiles are mapped from heap tile 10 on, one is skipped and one is unmapped. Tiles 1 to 3
  // take 10 to 12, but tile 5 does not adjoin 3 and needs a request of its own, for 13. Tile 6
  // yields no request, and tile 7 is unmapped.
  const TileRangeKind kinds[] = {TileRangeKind::Mapped, TileRangeKind::Skip, TileRangeKind::Null};
  const uint32_t heapStarts[] = {10, 0, 0}, counts[] = {4, 1, 1};
  const RlmTileMemory heap{1};
  const RlmTileUpdate update{{.UpdateBuffers = &received},
                             resource.Driver().Main.LayoutResource,
                             1,
                             &start,
                             &box,
                             3,
                             kinds,
                             heapStarts,
                             counts,
                             0,
                             1,
                             &heap};
  LayoutContext& library = device.Driver().Layout();
  EXPECT_EQ(library.UpdateTileMappings(client, update, nullptr), RlmStatus::Done);
  EXPECT_THAT(received.Runs,
              testing::ElementsAre(TileRun{1, 10, 3}, TileRun{5, 13, 1}, TileRun{7, -1, 1}));

  // From X = 2 a box 3 tiles wide would end at 5, past the 4 tiles of a row. The update is refused
  // rather than wrapped into the next row.
  start.X = 2;
  EXPECT_EQ(library.UpdateTileMappings(client, update, nullptr), RlmStatus::Refused);
}

}  // namespace layout_library
}  // namespace TORVA::test
