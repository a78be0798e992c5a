#include <gtest/gtest.h>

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

}  // namespace
}  // namespace TORVA::test
