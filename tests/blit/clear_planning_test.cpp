/*
 * Checks the decisions taken before a clear or blit is recorded, by calling the planning functions
 * directly on values and hand-filled surface states. No command list or device takes part. Most
 * tests walk a table of inputs with the expected answers beside them, so a new case is usually a
 * new row. The last test looks into the table of internal shaders by index.
 */
#include <cmath>
#include <map>

#include "blit/clear_plan.h"
#include "blit/fast_clear.h"
#include "commandlist/internal_shaders.h"
#include "tests/blit/clearing.h"

namespace TORVA::test {
namespace {

using hw::SurfaceFormat;

TEST(ClearValues, ConvertByTheClassOfTheFormat) {
  using enum SurfaceFormat;
  // Conversion to integers truncates: -2.7 becomes -2, which is 0xFFFFFFFE. NaN gives 0. Signed
  // results clamp to 32 bits, not to the width of the channel, as R8Sint shows. Unsigned ones turn
  // negatives into 0, but a finite value of 2^32 or more wraps: 5e9 - 4294967296 = 705032704. A
  // Unorm format keeps the float's own bits, even the sign of -0.
  const struct {
    SurfaceFormat Format;
    FloatColor Color;
    ColorWords Words;
  } cases[] = {
      {R32G32B32A32Sint, {1.5f, -2.7f, NAN, INFINITY}, {1, 0xFFFFFFFE, 0, 0x7FFFFFFF}},
      {R8Sint, {3e9f, -3e9f, -INFINITY, 0x1p31f}, {0x7FFFFFFF, 0x80000000, 0x80000000, 0x7FFFFFFF}},
      {R32G32B32A32Uint, {1.5f, -2.7f, NAN, INFINITY}, {1, 0, 0, 0xFFFFFFFF}},
      {R10G10B10A2Uint, {5e9f, 0x1p32f, 1e20f, -INFINITY}, {705032704, 0, 0, 0}},
      {R8G8B8A8Unorm, {1, -0.0f, 2, INFINITY}, {0x3F800000, 0x80000000, 0x40000000, 0x7F800000}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertClearValue(c.Color, c.Format), c.Words);

  // 0.5 * 0xFFFFFF is 8388607.5, which rounds up to 0x800000. Values outside 0 to 1 clamp, and NaN
  // counts as 0.
  EXPECT_EQ(DepthToUnorm(0.5f, 24), 0x800000u);
  EXPECT_EQ(DepthToUnorm(1.0f, 24), 0xFFFFFFu);
  EXPECT_EQ(DepthToUnorm(1.5f, 16), 0xFFFFu);
  EXPECT_EQ(DepthToUnorm(-INFINITY, 16), 0u);
  EXPECT_EQ(DepthToUnorm(NAN, 16), 0u);
}

TEST(ClearValues, RawBitsGoThroughAnIntegerFormatOfTheSameShape) {
  const std::map<uint32_t, std::vector<uint32_t>> sources{
      {2, {0, 3, 4}},    {131, {128, 129, 132}}, {135, {133, 139, 140}},
      {203, {199, 201}}, {207, {204, 205, 208}}, {215, {216, 241, 242}},
      {265, {262, 263}}, {269, {266, 267, 270}}, {323, {320, 321, 324}}};
  std::map<uint32_t, std::vector<uint32_t>> found;
  // Walks the whole range of codes and groups those that change by their target. Comparing whole
  // maps therefore also fails when a format outside the table is remapped.
  for (uint32_t code = 0; code < hw::SurfaceFormatCount; ++code) {
    const uint32_t remapped = ToUnderlying(RemapBlitSurfaceFormat(SurfaceFormat{code}));
    if (remapped != code) found[remapped].push_back(code);
  }
  EXPECT_EQ(found, sources);
}

TEST(ClearPlan, WidensAndSplitsWholeBuffers) {
  using enum SurfaceFormat;
  using Pieces = std::vector<ClearPlan::Piece>;
  // 40000 entries of 4 bytes make 10000 wide elements of 16 bytes, split as 312 * 32 + 16. With
  // 40001 entries nothing can be joined, so the split counts single elements: 1248 * 32 + 65. The
  // Raw row counts bytes: 2400000 / 16 = 150000 = 4096 * 32 + 584 * 32 + 240. An address of 0x1010
  // still allows widening, but no split.
  const struct {
    SurfaceFormat Format;
    uint32_t Pitch, Entries, Address, PerWide;
    // Width, height and pitch in bytes come first; the flag is true for the pieces 32 rows high
    // and false for the single row left over. An empty list means that the buffer is not split.
    Pieces Expected;
  } cases[] = {
      {R32Uint, 4, 40000, 0x1010, 4, {}},
      {R32Uint, 4, 40002, 0x1010, 2, {}},
      {R32Uint, 4, 1020, 0x1000, 4, {}},
      {R32Uint, 4, 0x10000000, 0x1000, 4, {}},
      {R32Uint, 4, 40000, 0x1000, 4, {{312, 32, 4992, true}, {16, 1, 256, false}}},
      {R32Uint, 4, 40001, 0x1000, 1, {{1248, 32, 4992, true}, {65, 1, 260, false}}},
      {Raw,
       1,
       2400000,
       0x1000,
       4,
       {{4096, 32, 65536, true}, {584, 32, 9344, true}, {240, 1, 3840, false}}},
      {R16Uint, 2, 4096, 0x1000, 1, {{128, 32, 256, true}}},
      {R32G32B32Uint, 12, 40000, 0x1000, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Entries);
    hw::SurfaceState buffer(hw::SurfaceType::Buffer, c.Format);
    buffer.Set(buffer.PitchMinus1, c.Pitch - 1);
    buffer.Set(buffer.Address, c.Address);
    buffer.SetBufferEntries(c.Entries);

    const ClearPlan plan = PlanInternalClear(buffer, {});
    EXPECT_EQ(plan.ElementsPerWide, c.PerWide);
    EXPECT_EQ(Pieces(plan.Pieces().begin(), plan.Pieces().end()), c.Expected);

    // Naming a rectangle, even one, rules out both widening and splitting.
    const Rect rect{0, 0, 8, 1};
    const ClearPlan partial = PlanInternalClear(buffer, {&rect, 1});
    EXPECT_FALSE(partial.IsWide() || partial.IsSplit());
  }
}

TEST(FastClearExtent, ShrinksByElementSizeTilingAndSamples) {
  using enum SurfaceFormat;
  // With one sample the width follows the element size: 1, 4 and 16 bytes give 4, 16 and 64. In
  // mode 2 each doubling of the element size enlarges height and width in turn. Modes 1 and 3 and
  // the 12-byte format give an empty extent. With more samples the mode no longer matters, and the
  // width is 1000 / 8, 1000 / 2 or 1000.
  const struct {
    SurfaceFormat Format;
    uint32_t SamplesLog2, TiledResourceMode;
    int32_t Width, Height;
  } cases[] = {
      {R8G8B8A8Unorm, 0, 0, 16, 40},
      {R8Unorm, 0, 0, 4, 40},
      {R32G32B32A32Float, 0, 0, 64, 40},
      {R8Unorm, 0, 2, 16, 12},
      {R16Unorm, 0, 2, 16, 20},
      {R32Float, 0, 2, 32, 20},
      {R32G32Float, 0, 2, 32, 40},
      {R32G32B32A32Float, 0, 2, 64, 40},
      {R32G32B32Float, 0, 2, 0, 0},
      {R32Float, 0, 1, 0, 0},
      {R32Float, 0, 3, 0, 0},
      {R32Float, 1, 0, 125, 300},
      {R32Float, 2, 1, 125, 300},
      {R32Float, 3, 0, 500, 300},
      {R32Float, 4, 0, 1000, 300},
      {R32Float, 5, 0, 0, 300},
  };
  for (const auto& c : cases) {
    hw::SurfaceState surface(hw::SurfaceType::Texture2D, c.Format);
    surface.Set(surface.WidthMinus1, 999);
    surface.Set(surface.HeightMinus1, 599);
    surface.Set(surface.SamplesLog2, c.SamplesLog2);
    surface.Set(surface.TiledResourceMode, c.TiledResourceMode);
    // The loop variable is a reference into the array, so the difference of addresses prints the
    // index of the failing row.
    EXPECT_EQ(FastClearExtent(surface).Whole(), (Rect{0, 0, c.Width, c.Height})) << &c - cases;
  }
}

TEST(ViewExtent, CornerTexelsKeepBothEdges) {
  // 17 corner texels span 16 steps: 16 >> 2 = 4 steps, hence 5 texels. An extent of 1 stays 1,
  // while a larger one never drops below its two edges, as level 5 shows.
  EXPECT_EQ((ViewExtent{17, 1}.AtLevel(2, true).Whole()), (Rect{0, 0, 5, 1}));
  EXPECT_EQ((ViewExtent{17, 3}.AtLevel(5, true).Whole()), (Rect{0, 0, 2, 2}));
}

TEST(InternalShaders, EachDrawnEntryHoldsItsOwnProgram) {
  EXPECT_EQ(std::ranges::count_if(InternalShaderTable, [](auto& shader) { return shader.Size; }),
            76);
  // Compares the operation and as many leading parameters as are passed. Parameters beyond those
  // are not looked at.
  const auto holds = [](uint32_t index, ProgramOperation operation, auto... parameters) {
    const ProgramRecord& code = InternalShaderTable[index].Code;
    const uint32_t expected[] = {static_cast<uint32_t>(parameters)...};
    return code.Operation == operation &&
           std::ranges::equal(expected, std::span(code.Parameters).first(sizeof...(parameters)));
  };
  using enum ProgramOperation;
  EXPECT_TRUE(holds(207, CopyTexels, TexelCopy::FromVolume));
  EXPECT_TRUE(
      holds(123, ResolveSamples, ResolveSource::CompressedColor, ResolveFilter::Maximum, 16));
  EXPECT_TRUE(holds(147, ResolveSamples, ResolveSource::Integer, ResolveFilter::Minimum, 4));
  EXPECT_TRUE(holds(273, EncodeFeedback, FeedbackKind::RegionUsed, 5));
  EXPECT_TRUE(holds(279, DecodeFeedback, FeedbackKind::MinMip, 0));
}

}  // namespace
}  // namespace TORVA::test
