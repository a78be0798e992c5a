#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "commandlist/internal_shaders.h"
#include "tests/blit/resolve/resolve_scene.h"

namespace TORVA::test {
namespace {

using sim::Multisampled;
using sim::TextureArgs;

constexpr ResourceFlags Target = ResourceFlags::RenderTarget;
constexpr uint32_t Width = 16, Height = 8, Samples = 4;

// Sample s of a texel holds 8s more than sample 0 in each byte, in an order that changes with the
// texel and the byte, so that neither the first nor the last sample is always the extreme.
uint8_t SampleByte(int64_t x, int64_t y, uint32_t byte, uint32_t sample) {
  const uint32_t rank = (sample + x + 2 * y + byte) % Samples;
  return static_cast<uint8_t>(3 * x + 17 * y + 29 * byte + 8 * rank);
}

uint8_t ResolvedByte(ResolveMode mode, int64_t x, int64_t y, uint32_t byte) {
  const uint8_t lowest = SampleByte(x, y, byte, (Samples * 4 - x - 2 * y - byte) % Samples);
  switch (mode) {
    case ResolveMode::Minimum: return lowest;
    case ResolveMode::Maximum: return lowest + 8 * (Samples - 1);
    default: return lowest + 4 * (Samples - 1);  // The mean of four steps of 8 is exact.
  }
}

struct SampleCase {
  const char* Name;
  Format ViewFormat;
  ResolveMode Mode;
};

class ResolvedPixels : public testing::TestWithParam<SampleCase> {};

TEST_P(ResolvedPixels, CombineTheSamplesInsideTheRectangleOnly) {
  const SampleCase& c = GetParam();
  ResolveScene scene;
  const sim::Resource& source =
      scene.Create(Multisampled(TextureArgs(c.ViewFormat, Width, Height, Target), Samples));
  const sim::Resource& destination = scene.Create(TextureArgs(c.ViewFormat, Width, Height, Target));
  const uint32_t bytes = hw::DescribeFormat(c.ViewFormat).BytesPerElement();
  for (int64_t y = 0; y < Height; ++y) {
    for (int64_t x = 0; x < Width; ++x) {
      for (uint32_t s = 0; s < Samples; ++s) {
        const auto texel = ResolveScene::TexelOf(source, x, y, s);
        for (uint32_t b = 0; b < bytes; ++b) texel[b] = std::byte{SampleByte(x, y, b, s)};
      }
      std::ranges::fill(ResolveScene::TexelOf(destination, x, y), std::byte{0xEE});
    }
  }

  // From (2, 1)-(10, 5) of the source to (5, 3) of the destination.
  sim::ResolveRegion(scene.List, destination, source,
                     {.X = 5,
                      .Y = 3,
                      .SourceRect = Rect{2, 1, 10, 5},
                      .ViewFormat = c.ViewFormat,
                      .Mode = c.Mode});
  scene.Execute();
  for (int64_t y = 0; y < Height; ++y) {
    for (int64_t x = 0; x < Width; ++x) {
      const bool inside = x >= 5 && x < 13 && y >= 3 && y < 7;
      const auto texel = ResolveScene::TexelOf(destination, x, y);
      for (uint32_t b = 0; b < bytes; ++b) {
        const uint8_t expected = inside ? ResolvedByte(c.Mode, x - 3, y - 2, b) : 0xEE;
        ASSERT_EQ(texel[b], std::byte{expected}) << "texel " << x << ", " << y << ", byte " << b;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, ResolvedPixels,
    testing::Values(SampleCase{"Average", Format::R8G8B8A8Unorm, ResolveMode::Average},
                    SampleCase{"Minimum", Format::R8G8B8A8Unorm, ResolveMode::Minimum},
                    SampleCase{"Maximum", Format::R8G8B8A8Unorm, ResolveMode::Maximum},
                    SampleCase{"IntegerMinimum", Format::R8G8B8A8Uint, ResolveMode::Minimum},
                    SampleCase{"IntegerMaximum", Format::R8Uint, ResolveMode::Maximum}),
    [](const auto& info) { return info.param.Name; });

TEST(ResolveSubresource, AveragesTheWholeSourceOrCopiesASingleSample) {
  for (const uint32_t samples : {1u, 4u}) {
    ResolveScene scene;
    const Format format = Format::R8G8B8A8Unorm;
    const sim::Resource& source =
        scene.Create(Multisampled(TextureArgs(format, Width, Height, Target), samples));
    const sim::Resource& destination = scene.Create(TextureArgs(format, Width, Height, Target));
    for (int64_t y = 0; y < Height; ++y) {
      for (int64_t x = 0; x < Width; ++x) {
        for (uint32_t s = 0; s < samples; ++s) {
          std::ranges::fill(ResolveScene::TexelOf(source, x, y, s), std::byte(x + 16 * y + 8 * s));
        }
      }
    }
    sim::ResolveSubresource(scene.List, destination, 0, source, 0, format);
    const sim::WorkTrace work(scene.Execute());
    ASSERT_EQ(work.Draws.size(), 1u);
    EXPECT_EQ(ResolveScene::ProgramOf(work.Draws[0]), samples == 1 ? ShaderIndex::Copy : 35u);
    for (int64_t y = 0; y < Height; ++y) {
      for (int64_t x = 0; x < Width; ++x) {
        const auto mean = static_cast<std::byte>(x + 16 * y + (samples == 1 ? 0 : 12));
        ASSERT_EQ(ResolveScene::TexelOf(destination, x, y)[0], mean) << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace TORVA::test
