#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>

#include "base/result.h"
#include "hw/common_commands.h"
#include "sim/runtime/descriptors.h"
#include "tests/blit/resolve/resolve_scene.h"

namespace TORVA::test {
namespace {

ResourceArgs MapArgs(Format kind, uint32_t width, uint32_t height, uint16_t mips, uint16_t slices) {
  return sim::TextureArgs(kind, width, height, {}, mips, slices);
}

// A decoded texture holds one byte for each region.
ResourceArgs DecodedArgs(uint32_t width, uint32_t height, uint16_t mips, uint16_t slices) {
  return sim::TextureArgs(Format::R8Uint, width, height, {}, mips, slices);
}

struct Level {
  uint32_t Width;
  uint32_t Height;
  uint32_t Mip = 0;
  uint32_t Slice = 0;
};

void Fill(const sim::Resource& texture, const Level& level, uint8_t (*value)(int64_t, int64_t)) {
  for (int64_t y = 0; y < level.Height; ++y) {
    for (int64_t x = 0; x < level.Width; ++x) {
      ResolveScene::TexelOf(texture, x, y, {.Slice = level.Slice, .Mip = level.Mip})[0] =
          std::byte{value(x, y)};
    }
  }
}

void ExpectTexels(const sim::Resource& texture, const Level& level,
                  uint8_t (*value)(int64_t, int64_t)) {
  for (int64_t y = 0; y < level.Height; ++y) {
    for (int64_t x = 0; x < level.Width; ++x) {
      const std::byte texel =
          ResolveScene::TexelOf(texture, x, y, {.Slice = level.Slice, .Mip = level.Mip})[0];
      ASSERT_EQ(texel, std::byte{value(x, y)})
          << "texel " << x << ", " << y << " of mip " << level.Mip << ", slice " << level.Slice;
    }
  }
}

uint8_t UsedPattern(int64_t x, int64_t y) { return (x * 3 + y) % 4 == 0; }
uint8_t OtherUsedPattern(int64_t x, int64_t y) { return (x + y) % 2; }
uint8_t MinMips(int64_t x, int64_t y) { return (x + 2 * y) % 3 == 0 ? 0xFF : (x + y) % 7; }
uint8_t OtherMinMips(int64_t x, int64_t y) { return x == y ? 0xFF : static_cast<uint8_t>(y + 1); }
uint8_t Zero(int64_t, int64_t) { return 0; }

// The three corners of a draw's rectangle: x, y, region width and height, u, v, 0 and the level.
std::array<std::array<float, 8>, 3> VerticesOf(const ResolveScene& scene,
                                               const sim::TracedDraw& draw) {
  const hw::VertexBuffer buffer = draw.State.VertexBuffer(0);
  std::array<std::array<float, 8>, 3> vertices;
  std::memcpy(vertices.data(),
              scene.Device.MemoryAt(buffer.Get(buffer.Address), sizeof vertices).data(),
              sizeof vertices);
  return vertices;
}

struct TranscodeCase {
  const char* Name;
  Format Kind;
  MipRegion Region;
  uint16_t Mips;
  ResolveMode Mode;
  uint32_t Subresource;  // Of the map.
  std::optional<Rect> Area;
  uint32_t Program;
  std::array<float, 8> TopLeft;  // Of the rectangle.
  float Right;
  float Bottom;
  // The oldest arguments that name a mip region choose the map's element size by it.
  DdiVersion Version = NewestDdiVersion;
};

class TranscodeDraw : public testing::TestWithParam<TranscodeCase> {};

TEST_P(TranscodeDraw, ChoosesItsShaderBlockAndRegions) {
  const TranscodeCase& c = GetParam();
  ResolveScene scene({.Version = c.Version});
  const sim::Resource& map =
      scene.Create(MapArgs(c.Kind, 1000, 600, c.Mips, 2), {.FeedbackRegion = c.Region});
  const sim::Resource& texture = scene.Create(DecodedArgs(250, 150, c.Mips, 2));
  const bool encode = c.Mode == ResolveMode::EncodeSamplerFeedback;
  const sim::RegionResolve resolve{.DestinationSubresource = encode ? c.Subresource : 0,
                                   .X = 3,
                                   .Y = 5,
                                   .SourceSubresource = encode ? 0 : c.Subresource,
                                   .SourceRect = c.Area,
                                   .ViewFormat = Format::R8Uint,
                                   .Mode = c.Mode};
  encode ? sim::ResolveRegion(scene.List, map, texture, resolve)
         : sim::ResolveRegion(scene.List, texture, map, resolve);
  EXPECT_EQ(scene.Driver().Restore.Mask, RestoreMask::AllButDepthStencil);
  const sim::WorkTrace work(scene.Execute());
  // A min-mip map's encode clears its slice first.
  ASSERT_EQ(work.Draws.size(), encode && c.Kind == SamplerFeedbackMinMip ? 2u : 1u);
  const sim::TracedDraw& draw = work.Draws.back();
  EXPECT_EQ(ResolveScene::ProgramOf(draw), c.Program);

  const auto vertices = VerticesOf(scene, draw);
  EXPECT_EQ(vertices[2], c.TopLeft);
  EXPECT_EQ(vertices[0][0], c.Right);
  EXPECT_EQ(vertices[0][1], c.Bottom);

  const hw::SurfaceState constants = draw.State.Surface(hw::Stage::Pixel, 4);
  ASSERT_EQ(constants.BufferEntries(), 576u);
  // A raw buffer of 576 bytes, and the map's slice as raw bytes from where that slice begins.
  EXPECT_EQ(constants.Dwords[0], 0x87FD4000u);
  EXPECT_EQ(constants.Dwords[1] & 0x80FF'FFFF, 0x8000'0000u);
  EXPECT_EQ(constants.Dwords[2], 0x0004003Fu);
  EXPECT_EQ(constants.Dwords[7], 0x09770000u);
  const hw::SurfaceState bytes = draw.State.Surface(hw::Stage::Pixel, encode ? 0 : 1);
  const RlmLayout& mapLayout = *map.Driver().Main.LayoutResource;
  // The walks of a min-mip map take its slice from the texture's subresource, here 0.
  const uint32_t slice = c.Kind == SamplerFeedbackMinMip ? 0 : c.Subresource / c.Mips;
  const GpuAddress start = (map.Driver().Aux.CompressionControl.GpuVa & ~GpuAddress{0xFFF}) +
                           slice * uint64_t{mapLayout.QPitch() / 4 * 4} * mapLayout.Pitch() / 256;
  EXPECT_EQ(bytes.Dwords[0] & 0xE7FC'3000, 0x87FC'0000u);
  EXPECT_EQ(bytes.Dwords[3] & 0x3'FFFF, 0u);
  EXPECT_EQ(bytes.Dwords[4] >> 18 & 0x7FF, slice);
  EXPECT_EQ(bytes.Dwords[6] & 0xFFF, 0u);
  EXPECT_EQ(bytes.Dwords[8] | uint64_t{bytes.Dwords[9] & 0xFFFF} << 32, start);
  EXPECT_EQ(bytes.Dwords[10] & 0xFFFF'F000, 0u);
  std::array<uint32_t, 144> words;
  std::memcpy(words.data(), scene.Device.MemoryAt(constants.Get(constants.Address), 576).data(),
              576);
  const bool regionUsed = c.Kind == SamplerFeedbackMipRegionUsed;
  EXPECT_EQ(words[0], c.Region.Width);
  EXPECT_EQ(words[1], c.Region.Height);
  EXPECT_EQ(words[8], regionUsed ? c.Subresource % c.Mips : 0);
  EXPECT_EQ(words[12], 1000u);
  EXPECT_EQ(words[13], 600u);
  EXPECT_EQ(words[16 + 4 * 5], 0x880u);  // 5 spread to bits 7 and 11.
}

constexpr ResolveMode Encode = ResolveMode::EncodeSamplerFeedback;
constexpr ResolveMode Decode = ResolveMode::DecodeSamplerFeedback;

constexpr DdiVersion SizedByRegion{Interface12_70};
constexpr Format RegionUsed = SamplerFeedbackMipRegionUsed, MinMip = SamplerFeedbackMinMip;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    All, TranscodeDraw,
    testing::Values(
        // Mip 2 of 1000 x 600 texels is 16 x 10 regions of 16 x 16, each drawn at its centre.
        // Elements of 64 bits take blocks of 16 x 16 regions there.
        TranscodeCase{"DecodeOfALevel", RegionUsed, {16, 16, 1}, 3, Decode, 2, {}, 303 + 4 * 4,
                      {3, 5, 16, 16, -7.875f, -7.875f, 0, 2}, 19, 15},
        TranscodeCase{"DecodeOfARectangle", RegionUsed, {16, 16, 1}, 1, Decode, 1, Rect{1, 2, 5, 6},
                      303 + 4 * 4, {3, 5, 16, 16, 8.125f, 24.125f, 0, 0}, 7, 9},
        // Elements of 32 bits take blocks of 8 x 16 regions of that size, and pairs of bytes
        // blocks of 16 x 16.
        TranscodeCase{"DecodeOfNarrowRegions", RegionUsed, {8, 16, 1}, 1, Decode, 0, {}, 303 + 4 * 2,
                      {3, 5, 8, 16, -3.875f, -7.875f, 0, 0}, 128, 43, SizedByRegion},
        TranscodeCase{"DecodeOfBytePairs", RegionUsed, {16, 16, 1}, 1, Decode, 0, {}, 303 + 4 * 2,
                      {3, 5, 16, 16, -7.875f, -7.875f, 0, 0}, 66, 43, SizedByRegion},
        TranscodeCase{"DecodeOfSmallRegions", RegionUsed, {4, 4, 1}, 1, Decode, 0, {}, 303,
                      {3, 5, 4, 4, -1.875f, -1.875f, 0, 0}, 253, 155},
        // A min-mip map is read past its last level.
        TranscodeCase{"DecodeOfMinMips", MinMip, {16, 8, 1}, 2, Decode, 2, {}, 279 + 4 * 3,
                      {3, 5, 16, 8, -7.875f, -3.875f, 0, 2}, 66, 80},
        // Encodes draw from the map's first region, whatever the position.
        TranscodeCase{"EncodeOfMinMips", MinMip, {16, 16, 1}, 1, Encode, 2, {}, 229 + 4 * 4,
                      {0, 0, 16, 16, 0, 0, 0, 0}, 63, 38},
        TranscodeCase{"EncodeOfARectangle", RegionUsed, {32, 8, 1}, 1, Encode, 0, Rect{2, 1, 6, 3},
                      253 + 4 * 3, {0, 0, 32, 8, 2, 1, 0, 0}, 4, 2}),
    [](const auto& info) { return info.param.Name; });
// clang-format on

// Creation never lays a map out in elements of 128 bits, but the transcodes have blocks for them.
TEST(Feedback, MapsOfWideElementsTakeTheirOwnBlocks) {
  ResolveScene scene;
  const sim::Resource& map = scene.Create(MapArgs(SamplerFeedbackMipRegionUsed, 256, 256, 1, 1),
                                          {.FeedbackRegion = {16, 16, 1}});
  const sim::Resource& texture = scene.Create(DecodedArgs(16, 16, 1, 1));
  map.Driver().Desc.Format = Format::R32G32B32A32Uint;
  sim::ResolveRegion(scene.List, texture, map, {.Mode = ResolveMode::DecodeSamplerFeedback});
  const sim::WorkTrace work(scene.Execute());
  ASSERT_EQ(work.Draws.size(), 1u);
  EXPECT_EQ(ResolveScene::ProgramOf(work.Draws[0]), 303u + 4 * 5);
  const hw::SurfaceState constants = work.Draws[0].State.Surface(hw::Stage::Pixel, 4);
  std::array<uint32_t, 144> words;
  std::memcpy(words.data(), scene.Device.MemoryAt(constants.Get(constants.Address), 576).data(),
              576);
  EXPECT_EQ((std::array{words[2], words[3], words[4], words[5], words[10], words[11]}),
            (std::array{4u, 4u, 31u, 15u, 7u, 1u}));
  // Bits 0 to 3 of 9, spread from bit 8 on; bit 4 has no place.
  EXPECT_EQ(words[17 + 4 * 25], 0x4100u);
}

// A resource that is no map has no shader. Its decode still flushes, and nothing is refused.
TEST(Feedback, OfAnOrdinaryTextureDrawsNothingButFlushes) {
  ResolveScene scene(WithImmediateBarriers());
  const sim::Resource& texture = scene.Create(DecodedArgs(16, 16, 1, 1));
  const sim::Resource& other = scene.Create(DecodedArgs(16, 16, 1, 1));
  sim::ResolveRegion(scene.List, texture, other, {.Mode = ResolveMode::DecodeSamplerFeedback});
  const sim::Trace trace = scene.Finish();
  EXPECT_TRUE(trace.Only<hw::Primitive>().empty());
  EXPECT_EQ(trace.Only<hw::PipeControl>().Commands(), (Commands{PipeControlDwords(0x10003003)}));
  EXPECT_EQ(scene.Driver().Restore.Mask, RestoreMask::AllButDepthStencil);
}

TEST(Feedback, EncodesRefuseFormatsWithoutARow) {
  ResolveScene scene;
  const sim::Resource& map = scene.Create(MapArgs(SamplerFeedbackMipRegionUsed, 64, 64, 1, 1),
                                          {.FeedbackRegion = {16, 16, 1}});
  const sim::Resource& texture = scene.Create(DecodedArgs(4, 4, 1, 1));
  const auto encode = [&](Format format) {
    return Guard([&] {
      sim::ResolveRegion(scene.List, map, texture,
                         {.ViewFormat = format, .Mode = ResolveMode::EncodeSamplerFeedback});
    });
  };
  EXPECT_EQ(encode(Format{134}), E_INVALIDARG);
  // A rectangle the wrong way round draws nothing either.
  for (const bool encodes : {true, false}) {
    sim::ResolveRegion(scene.List, encodes ? map : texture, encodes ? texture : map,
                       {.SourceRect = Rect{2, 2, 1, 3},
                        .ViewFormat = Format::R8Uint,
                        .Mode = encodes ? ResolveMode::EncodeSamplerFeedback
                                        : ResolveMode::DecodeSamplerFeedback});
  }
  EXPECT_TRUE(scene.Finish().Only<hw::Primitive>().empty());
  // A format of sampler feedback has an empty row, which is drawn with.
  scene.Mark();
  EXPECT_EQ(encode(SamplerFeedbackMipRegionUsed), S_OK);
  EXPECT_EQ(scene.Finish().Only<hw::Primitive>().size(), 1u);
}

TEST(Feedback, ARegionUsedMapSurvivesEncodeAndDecodeOnEveryLevel) {
  ResolveScene scene;
  // 64 x 32 texels in regions of 8 x 8: 8 x 4 regions, then 4 x 2.
  const sim::Resource& map = scene.Create(MapArgs(SamplerFeedbackMipRegionUsed, 64, 32, 2, 1),
                                          {.FeedbackRegion = {8, 8, 1}});
  const sim::Resource& given = scene.Create(DecodedArgs(8, 4, 2, 1));
  const sim::Resource& decoded = scene.Create(DecodedArgs(8, 4, 2, 1));
  Fill(given, {8, 4}, UsedPattern);
  Fill(given, {4, 2, 1}, OtherUsedPattern);
  Fill(decoded, {8, 4}, Zero);

  const ResolveMode encode = ResolveMode::EncodeSamplerFeedback;
  const ResolveMode decode = ResolveMode::DecodeSamplerFeedback;
  sim::ResolveRegion(scene.List, map, given,
                     {.DestinationSubresource = AllSubresources,
                      .SourceSubresource = AllSubresources,
                      .ViewFormat = Format::R8Uint,
                      .Mode = encode});
  sim::ResolveRegion(scene.List, decoded, map,
                     {.DestinationSubresource = AllSubresources,
                      .SourceSubresource = AllSubresources,
                      .ViewFormat = Format::R8G8B8A8Unorm,
                      .Mode = decode});
  const sim::WorkTrace work(scene.Execute());
  EXPECT_EQ(work.Draws.size(), 4u);
  ExpectTexels(decoded, {8, 4}, UsedPattern);
  ExpectTexels(decoded, {4, 2, 1}, OtherUsedPattern);
}

TEST(Feedback, EncodingOneSliceOfAMinMipMapKeepsTheOthers) {
  ResolveScene scene;
  // 64 x 64 texels in regions of 16 x 16: 4 x 4 regions in each of three slices.
  const sim::Resource& map =
      scene.Create(MapArgs(SamplerFeedbackMinMip, 64, 64, 1, 3), {.FeedbackRegion = {16, 16, 1}});
  const sim::Resource& given = scene.Create(DecodedArgs(4, 4, 1, 3));
  const sim::Resource& decoded = scene.Create(DecodedArgs(4, 4, 1, 3));
  for (uint32_t slice = 0; slice < 3; ++slice) Fill(given, {4, 4, 0, slice}, MinMips);

  const auto encodeAll = [&] {
    sim::ResolveRegion(scene.List, map, given,
                       {.SourceSubresource = AllSubresources,
                        .ViewFormat = Format::R8Uint,
                        .Mode = ResolveMode::EncodeSamplerFeedback});
  };
  const auto decodeAll = [&] {
    sim::ResolveRegion(
        scene.List, decoded, map,
        {.DestinationSubresource = AllSubresources, .Mode = ResolveMode::DecodeSamplerFeedback});
  };
  encodeAll();
  decodeAll();
  scene.Execute();
  for (uint32_t slice = 0; slice < 3; ++slice) ExpectTexels(decoded, {4, 4, 0, slice}, MinMips);

  // Only slice 1 is encoded anew.
  Fill(given, {4, 4, 0, 1}, OtherMinMips);
  sim::ResolveRegion(scene.List, map, given,
                     {.SourceSubresource = 1,
                      .ViewFormat = Format::R8Uint,
                      .Mode = ResolveMode::EncodeSamplerFeedback});
  decodeAll();
  scene.Execute();
  ExpectTexels(decoded, {4, 4, 0, 0}, MinMips);
  ExpectTexels(decoded, {4, 4, 0, 1}, OtherMinMips);
  ExpectTexels(decoded, {4, 4, 0, 2}, MinMips);
}

// Once the application has bound heaps, an encode ends by programming its base addresses again:
// as its last command set them, with the surface states where the list keeps them now, or with a
// command that changes none when the list holds no such command.
TEST(Feedback, EncodesProgramTheApplicationsBaseAddressesAgain) {
  ResolveScene scene;
  const sim::Resource& map = scene.Create(MapArgs(SamplerFeedbackMipRegionUsed, 64, 64, 1, 1),
                                          {.FeedbackRegion = {16, 16, 1}});
  const sim::Resource& texture = scene.Create(DecodedArgs(4, 4, 1, 1));
  // What follows the encode's draw.
  const auto encode = [&] {
    scene.Mark();
    sim::ResolveRegion(scene.List, map, texture,
                       {.ViewFormat = Format::R8Uint, .Mode = ResolveMode::EncodeSamplerFeedback});
    const Commands commands = scene.Finish().Commands();
    const auto draw = std::ranges::find_if(
        commands, [](const std::vector<uint32_t>& command) { return command[0] == 0x7B000108; });
    EXPECT_NE(draw, commands.end());
    Commands after;
    std::copy_if(draw, commands.end(), std::back_inserter(after),
                 [](const std::vector<uint32_t>& command) { return command[0] == 0x61010014; });
    return after;
  };
  EXPECT_TRUE(encode().empty());

  sim::DescriptorHeap views(scene.Device, DescriptorHeapType::CbvSrvUav, 4);
  const D3D12DDI_HDESCRIPTORHEAP handle = views;
  scene.Mark();
  scene.List.Check(ListDdi::SetDescriptorHeaps, 1, &handle);
  const Commands bound = scene.Finish().Only<hw::StateBaseAddress>().Commands();
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(bound[0][16] & 0xFFFF'F001, Low32(views.Driver().Store().GpuVa) | 1);
  EXPECT_EQ(encode(), bound);

  std::vector<uint32_t> none(22, 0);
  none[0] = 0x61010014;
  scene.Driver().Mode.BaseAddress = {};
  EXPECT_EQ(encode(), Commands{none});

  // A command that moved the surface states to a place that the list has since left.
  std::vector<uint32_t> moved = none;
  moved[4] = 0x7000'0001;
  moved[20] = 0x1234'5000;
  scene.Driver().Mode.BaseAddress.Cpu = reinterpret_cast<std::byte*>(moved.data());
  const GpuAddress surfaces = scene.Driver().Streams.SurfaceStates.Current().Record.GpuVa;
  std::vector<uint32_t> expected = moved;
  expected[4] = Low32(surfaces) | 1;
  expected[5] = static_cast<uint32_t>(surfaces >> 32);
  EXPECT_EQ(encode(), Commands{expected});
}

}  // namespace
}  // namespace TORVA::test
