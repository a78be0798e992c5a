/*
 * Records texture and buffer copies on simulated command lists, then checks the memory they leave
 * and the commands they took. The parameterised tests send each TextureCase through
 * CheckEverywhere, which builds a fresh CopyScene for each pairing of list kind and compression,
 * records copies between two equal resources and runs them last. The single tests after them each
 * pin one rule, such as refused locations, strips or draw sizes. Copies made with the scene's own
 * methods need no further expectation here, while one recorded directly on scene.List has its move
 * stated with ExpectMoved or must move nothing.
 */
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "sim/runtime/extension.h"
#include "tests/blit/copy/copy_scene.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using sim::TextureArgs;

constexpr Format Rgba = Format::R8G8B8A8Unorm;
constexpr ResourceFlags DepthFlag = ResourceFlags::DepthStencil;

struct TextureCase {
  // Also becomes the name of the test, so it has to be unique and made of letters and digits.
  const char* Name;
  ResourceArgs Args;
};

// The numbers are width and height, then mips and slices after the flags. Bc1 goes down its 7 mips
// from 64 by 36 to 1 by 1, so the last ones are smaller than a 4 by 4 block.
const TextureCase TextureCases[] = {
    {"Plain", TextureArgs(Rgba, 64, 24, {}, 4)},
    {"OddSize", TextureArgs(Format::R16Float, 37, 19, {}, 3)},
    {"Bytes", TextureArgs(Format::R8Unorm, 96, 8, {}, 3)},
    {"Wide", TextureArgs(Format::R32G32B32A32Float, 9, 9)},
    {"RowMajor", sim::WithLayout(TextureArgs(Rgba, 40, 10), TextureLayout::RowMajor)},
    {"Array", TextureArgs(Format::R16G16B16A16Snorm, 16, 16, {}, 2, 3)},
    {"Bc1", TextureArgs(Format::Bc1Unorm, 64, 36, {}, 7, 2)},
    {"Bc7", TextureArgs(Format::Bc7UnormSrgb, 20, 12, {}, 3)},
    {"Packed", TextureArgs(Format::Yuy2, 24, 8)},
    {"Triple", TextureArgs(Format::R32G32B32Float, 21, 9, {}, 2, 2)},
    {"TripleInStrips", TextureArgs(Format::R32G32B32Uint, 12001, 3)},
    {"Nv12", TextureArgs(Format::Nv12, 32, 16, {}, 1, 2)},
    {"P010", TextureArgs(Format::P010, 16, 12)},
    {"SeparatePlanes",
     sim::WithLayout(TextureArgs(Format::Nv12, 32, 16), TextureLayout::StandardSwizzle)},
    {"Depth16", TextureArgs(Format::D16Unorm, 24, 8, DepthFlag, 2)},
    {"Depth32", TextureArgs(Format::D32Float, 24, 8, DepthFlag)},
    {"Depth24Stencil", TextureArgs(Format::D24UnormS8Uint, 24, 12, DepthFlag, 2, 2)},
    {"Depth32Stencil", TextureArgs(Format::D32FloatS8X24Uint, 17, 9, DepthFlag)},
    {"Line", LineArgs(Rgba, 100, 3, 3)},
    {"Volume", VolumeArgs(Rgba, 12, 10, 6, 3)},
    {"BlockVolume", VolumeArgs(Format::Bc3Unorm, 16, 8, 4, 2)},
    {"TiledVolume",
     sim::WithLayout(VolumeArgs(Rgba, 12, 10, 6, 2), TextureLayout::UndefinedSwizzle)},
};

class TextureCopy : public testing::TestWithParam<TextureCase> {
 protected:
  // On each kind of list, with and without compression.
  template <class Record>
  void CheckEverywhere(Record record) {
    for (const QueueFlags queue : EveryList) {
      for (const bool compressed : {false, true}) {
        SCOPED_TRACE(testing::Message() << "queue " << ToUnderlying(queue) << ", " << compressed);
        CopyScene scene(queue,
                        {.Info = compressed ? CompressionInfo() : sim::DefaultAdapterInfo()});
        // Made in a statement of its own, because two Create calls among the arguments of one call
        // would run in an unspecified order. The reference is used after the second Create, so the
        // scene must not move its resources.
        const sim::Resource& first = scene.Create(GetParam().Args);
        record(scene, first, scene.Create(GetParam().Args));
        scene.ExecuteAndCheck();
      }
    }
  }
};

TEST_P(TextureCopy, WholeSubresourcesMakeTheRoundTrip) {
  CheckEverywhere([](CopyScene& scene, const sim::Resource& first, const sim::Resource& second) {
    for (uint32_t i = 0; i < scene.SubresourceCount(first); ++i) {
      const Image a = scene.ImageOf(first, i), b = scene.ImageOf(second, i);
      // The destination comes first. Data goes from a staging footprint into the first texture,
      // then to the second, then out to a larger footprint.
      scene.Copy(a, scene.StagingLike(a));
      scene.Copy(b, a);
      // Larger than what arrives, which must not spill into the rest.
      scene.Copy(
          scene.Staging(b.Shape.Format, b.Shape.Width + 4, b.Shape.Height + 4, b.Shape.Depth), b);
    }
  });
}

TEST_P(TextureCopy, BoxesMakeTheRoundTrip) {
  CheckEverywhere([](CopyScene& scene, const sim::Resource& first, const sim::Resource& second) {
    for (uint32_t i = 0; i < scene.SubresourceCount(first); ++i) {
      const Image a = scene.ImageOf(first, i), b = scene.ImageOf(second, i);
      const hw::FormatDesc& format = hw::DescribeFormat(a.Shape.Format);
      // Offsets have to fall on block boundaries. An extent of one block or less gives 0, since
      // starting one block in would leave an empty box.
      const auto step = [](uint32_t extent, uint32_t block) { return extent > block ? block : 0; };
      const uint32_t x = step(a.Shape.Width, format.BlockWidth());
      const uint32_t y = step(a.Shape.Height, format.BlockHeight());
      const uint32_t z = step(a.Shape.Depth, 1);
      // For the top mip of Bc7, 20 by 12 in 4 by 4 blocks, this is (4, 4) to (20, 12), and near is
      // (0, 0) to (16, 8).
      const Box far{x, y, z, a.Shape.Width, a.Shape.Height, a.Shape.Depth};
      const Box near{0, 0, 0, far.Width(), far.Height(), far.Depth()};

      scene.Copy(a, scene.StagingLike(a), far);
      // Moves the near box so that it ends exactly at the far corner: 4 + 16 = 20 and 4 + 8 = 12.
      scene.Copy(b, a, near, x, y, z);
      const Image staged = scene.StagingLike(b);
      // This copy and the next each move the box along different axes, so an offset applied to the
      // wrong axis shows up in the contents.
      scene.Copy(staged, b, far, x, 0, z);
      scene.Copy(scene.StagingLike(b), staged, far, 0, y, 0);
      scene.Copy(a, b, b.Whole());
    }
  });
}

TEST_P(TextureCopy, ResourceCopyTakesEverySubresource) {
  CheckEverywhere([](CopyScene& scene, const sim::Resource& first, const sim::Resource& second) {
    scene.CopyResource(second, first);
  });
}

INSTANTIATE_TEST_SUITE_P(All, TextureCopy, testing::ValuesIn(TextureCases),
                         [](const auto& info) { return info.param.Name; });

TEST(PlanarCopy, ThreePlanesStayInsideTheirResource) {
  // The planes fill the allocation exactly, so one more row would be outside it.
  const ResourceArgs args = TextureArgs(Format::Opaque420, 128, 256);
  CopyScene scene;
  const sim::Resource &to = scene.Create(args), &from = scene.Create(args);
  // Left out of the copy, so nothing may change in it.
  scene.Create(args);
  sim::CopyResource(scene.List, to, from);
  // The copy bypasses the scene's own CopyResource, so the move is stated here, as one run over
  // the planes.
  scene.ExpectMoved(to.Address(), from.Address(), 64 * KiB);
  scene.ExecuteAndCheck();
}

TEST(TextureRegion, BlocksAndPlainElementsOfOneSizeConvert) {
  CopyScene scene;
  // A Bc1 block and an R32G32 element are both 8 bytes, and 32 by 16 texels make 8 by 4 blocks,
  // the size of the plain texture.
  const Image blocks = scene.ImageOf(scene.Create(TextureArgs(Format::Bc1Unorm, 32, 16)));
  const Image plain = scene.ImageOf(scene.Create(TextureArgs(Format::R32G32Uint, 8, 4)));
  // The box is 16 by 8 texels from (8, 4), so blocks (2, 1) to (6, 3) land on the elements of the
  // same coordinates.
  scene.Copy(plain, blocks, Box{8, 4, 0, 24, 12, 1}, 2, 1);
  // Going back, each element becomes a block: 3 elements cover 12 texels from 20, which ends
  // exactly at the right edge, 32.
  scene.Copy(blocks, plain, Box{0, 0, 0, 3, 1, 1}, 20, 12);
  scene.ExecuteAndCheck();
}

TEST(TextureRegion, WideFootprintsAreCopiedInStrips) {
  for (const Format format : {Format::R8Uint, Format::R32Uint}) {
    CopyScene scene;
    const Image from = scene.Staging(format, 40010, 1);
    scene.Copy(scene.StagingLike(from), from, Box{.Left = 3, .Right = 40003}, 7);
    // The box is 40000 texels wide. Direct3D 12 limits a 2D texture to 16384, so two strips would
    // reach only 32768 and three are needed.
    EXPECT_EQ(scene.ExecuteAndCheck().Count<hw::Primitive>(), 3u);
  }
}

TEST(TextureRegion, EmptyBoxesRecordNothingAndUnusableLocationsAreRefused) {
  for (const QueueFlags queue : {DirectList, CopyList}) {
    CopyScene scene(queue);
    const Image a = scene.Staging(Rgba, 8, 8), b = scene.StagingLike(a);
    // Zero width, left beyond right, top beyond bottom and zero depth. In the second, a width of 4
    // - 5 in unsigned 32-bit arithmetic would wrap to 4294967295 instead of being empty.
    for (const Box box : {Box{4, 0, 0, 4, 8, 1}, Box{5, 0, 0, 4, 8, 1}, Box{0, 3, 0, 4, 2, 1},
                          Box{0, 0, 1, 4, 8, 1}}) {
      sim::CopyTexture(scene.List, a.Place, b.Place, box);
    }
    // Three formats that a footprint may not have, then a usable format with two slices and a row
    // pitch of 0.
    for (const PlacedFootprint unusable :
         {PlacedFootprint{Format{134}, 8, 8, 1, 256},
          PlacedFootprint{Format::R1Unorm, 8, 8, 1, 256},
          PlacedFootprint{Format::P208, 8, 8, 1, 256}, PlacedFootprint{Rgba, 8, 8, 2, 0}}) {
      const CopyLocationTag tag{CopyLocationKind::Footprint, &unusable};
      const Box box{.Right = 1};
      scene.List.Call(ListDdi::CopyTextureRegion, &a.Place.Location, tag, 0, 0, 0,
                      &b.Place.Location, b.Place.Tag(), &box);
      // One error for one call. Taking the errors must also empty the list, or the next round
      // would find two.
      EXPECT_EQ(scene.List.TakeErrors(), std::vector{E_INVALIDARG});
    }
    const sim::Resource& depth = scene.Create(sim::DepthBufferArgs(Format::D32Float, 8, 8));
    // D32Float has no stencil plane, so with a single mip and slice, subresource 1 does not exist.
    const CopyLocation first{depth, 0}, missingStencil{depth, 1};
    const Box one{.Right = 1};
    scene.List.Call(ListDdi::CopyTextureRegion, &missingStencil, {}, 0, 0, 0, &first, {}, &one);
    EXPECT_EQ(scene.List.TakeErrors(), std::vector{E_INVALIDARG});

    const sim::Trace trace = scene.ExecuteAndCheck();
    // The sum covers both ways of copying, draws on the direct list and blits on the copy list.
    EXPECT_EQ(trace.Count<hw::Primitive>() + BlitCount(trace), 0u);
  }
}

TEST(TextureRegion, AnArmedExtensionMakesOneCopyTakeBytes) {
  CopyScene scene;
  const Image a = scene.Staging(Rgba, 7, 2), b = scene.StagingLike(a);
  const sim::ExtensionChannel channel(scene.Device);
  channel.Send(sim::ExtensionCall(10014, 48));
  // Seven texels of 4 bytes would be 28 bytes, but the armed copy takes the box in bytes and moves
  // 7.
  sim::CopyTexture(scene.List, a.Place, b.Place, Box{.Right = 7});
  scene.ExpectMoved(a.Address, b.Address, 7);
  // An ordinary copy again, in the second row so that it leaves the first one's result alone. It
  // fails if the extension is still armed.
  scene.Copy(a, b, Box{0, 1, 0, 7, 2, 1}, 0, 1);
  scene.ExecuteAndCheck();
}

TEST(MultisampledCopy, TakesEverySampleAndIsDrawnEvenOnAComputeList) {
  const AdapterInfo info = InfoWith(
      [](AdapterInfo& gpu) { gpu.Features.Compression = gpu.Features.ComputeEngine = true; });
  for (const QueueFlags queue : {DirectList, QueueFlags::Compute}) {
    CopyScene scene(queue, {.Info = info});
    const ResourceArgs args = sim::Multisampled(sim::RenderTargetArgs(Rgba, 16, 8), 4);
    const sim::Resource& to = scene.Create(args);
    scene.CopyResource(to, scene.Create(args));
    const sim::Trace trace = queue == DirectList ? scene.ExecuteAndCheck() : scene.Finish();
    // The sample count is stored as its logarithm from bit 1 up, and 4 samples are 2 to the power
    // of 2.
    EXPECT_EQ(trace.Last<hw::Multisample>().Dwords[1], 2u << 1);
    EXPECT_EQ(trace.Count<hw::Primitive>(), 1u);
  }
}

// The number of pieces in each draw, which ends by switching the statistics back on.
std::vector<size_t> PiecesPerDraw(const sim::Trace& trace) {
  // Starts with one open count, so back() is valid from the first command.
  std::vector<size_t> counts{0};
  for (const sim::TracedCommand& command : trace) {
    counts.back() += command.Is<hw::Primitive>();
    // A switch with no primitive before it ends no draw, so it opens no new count.
    if (command.Dwords[0] == 0x680B0001 && counts.back() != 0) counts.push_back(0);
  }
  // Drops the count that was opened after the last draw.
  counts.pop_back();
  return counts;
}

TEST(ManyPieces, AreSplitIntoDrawsWhoseTablesFitOneChunk) {
  // The counts add up to one piece per slice of each mip: 2048 + 1024 = 3072 = 2038 + 1034, and 3
  // * 700 = 2100 = 2037 + 63.
  const std::pair<ResourceArgs, std::vector<size_t>> cases[] = {
      {VolumeArgs(Format::R8Uint, 2, 2, 2048, 2), {2038, 1034}},
      {TextureArgs(Format::R8Uint, 4, 4, {}, 3, 700), {2037, 63}}};
  for (const auto& [args, pieces] : cases) {
    CopyScene scene;
    const sim::Resource& to = scene.Create(args);
    scene.CopyResource(to, scene.Create(args));
    EXPECT_EQ(PiecesPerDraw(scene.ExecuteAndCheck()), pieces);
  }

  CopyScene scene;
  const Image from = scene.Staging(Format::R8Uint, 2, 1, 2100);
  // The box takes slices 10 to 2100, which are 2090 = 2038 + 52 pieces, and puts them at slice 5.
  scene.Copy(scene.StagingLike(from), from, Box{0, 0, 10, 2, 1, 2100}, 0, 0, 5);
  EXPECT_EQ(PiecesPerDraw(scene.ExecuteAndCheck()), (std::vector<size_t>{2038, 52}));
}

TEST(CompressedCopy, RecordsItsFormatInTheClearColorArea) {
  DeviceSetup setup{.Info = CompressionInfo()};
  setup.Config.SelectFeatures = [](AilFeatureSet& features) {
    features.AilInitializeClearColorSurface.OnRegionCopy = true;
    features.AilInitializeClearColorSurface.OnResourceCopy = true;
  };
  for (const bool whole : {false, true}) {
    CopyScene scene(DirectList, setup);
    const ResourceArgs args = sim::RenderTargetArgs(Format::R16G16Float, 16, 16);
    const sim::Resource &to = scene.Create(args), &from = scene.Create(args);
    const GpuAddress area = to.Driver().ClearColor.GpuVa;
    const std::span<std::byte> bytes = scene.Device.MemoryAt(area, 136);
    // A pattern that the driver would not write, so that words it leaves alone can be told from
    // zeroes.
    std::ranges::fill(bytes, std::byte{0xEE});
    whole ? scene.CopyResource(to, from) : scene.Copy(scene.ImageOf(to), scene.ImageOf(from));

    const sim::Trace trace = scene.ExecuteAndCheck();
    const auto words = LoadUnaligned<std::array<uint32_t, 34>>(bytes.data());
    EXPECT_EQ(Words(words.begin(), words.begin() + 7), (Words{0, 0, 0, 0, 0, 0, 0xEEEEEEEE}));
    // The resource's own float format. The copy's render target below is R16G16_UINT, and the two
    // words differ only in bits 18 to 22.
    EXPECT_EQ(words[16], 0x23417000u);
    EXPECT_EQ(words[33], 1u);

    const hw::SurfaceState target =
        sim::WorkTrace(trace).Draws.at(0).State.Surface(hw::Stage::Pixel, 0);
    const GpuAddress control = to.Driver().Aux.CompressionControl.GpuVa;
    EXPECT_EQ(target.Dwords[0], 0x233D7000u);  // R16G16_UINT, and not widened.
    EXPECT_EQ(target.Dwords[6], 5u);
    // Both addresses are split into low and high halves. The flag 0x400 shares a word with the low
    // half of the first, which needs those address bits to be zero.
    EXPECT_EQ(Words(target.Dwords + 10, target.Dwords + 14),
              (Words{Low32(control) | 0x400, High32(control), Low32(area), High32(area)}));
  }
}

}  // namespace
}  // namespace TORVA::test
