/*
 * Records resolves of small multisampled textures on a simulated device and checks them in two
 * ways: by the bytes left in the destination after Execute, and by the draws, surface states and
 * commands found in the trace. The pixel tests write source samples from a formula and evaluate
 * the same formula again, shifted by the rectangle's offset, to get the expected result. The order
 * matters: create the resources, write their bytes, record the resolve, execute or finish the
 * list, and only then read. The last tests share EveryResolve, which records the ways of resolving
 * in one go, to cover failures, host allocations and compute lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <optional>

#include "base/result.h"
#include "commandlist/internal_shaders.h"
#include "sim/layout/layout_script.h"
#include "tests/blit/resolve/resolve_scene.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

using sim::Multisampled;
using sim::TextureArgs;

constexpr ResourceFlags Target = ResourceFlags::RenderTarget;
// The rectangles, fill formulas and literal expectations below are worked out for these sizes, so
// changing one means checking them all again.
constexpr uint32_t Width = 16, Height = 8, Samples = 4;

// Sample s of a texel holds 8s more than sample 0 in each byte, in an order that changes with the
// texel and the byte, so that neither the first nor the last sample is always the extreme.
uint8_t SampleByte(int64_t x, int64_t y, uint32_t byte, uint32_t sample) {
  // For texel (2, 1) the ranks of samples 0 to 3 are 0, 1, 2, 3 in byte 0 but 1, 2, 3, 0 in byte
  // 1, so the maximum comes from sample 3 in one channel and from sample 2 in the next.
  const uint32_t rank = (sample + x + 2 * y + byte) % Samples;
  // The sum can pass 255 near the far corner: texel (15, 7), byte 3, rank 3 gives 275, which wraps
  // to 19. The source rectangle that is resolved stays below that, with at most 27 + 68 + 87 + 24
  // = 206 at texel (9, 4), so minimum, maximum and mean keep their order there.
  return static_cast<uint8_t>(3 * x + 17 * y + 29 * byte + 8 * rank);
}

// Finds the sample of rank 0 by solving SampleByte's rank for it, then adds the known distance to
// the maximum or the mean. For texel (3, 1), byte 0, the sample is (16 - 3 - 2) % 4 = 3, whose
// rank is (3 + 3 + 2) % 4 = 0.
uint8_t ResolvedByte(ResolveMode mode, int64_t x, int64_t y, uint32_t byte) {
  // The difference can be negative, as for (8, 4), byte 3, where the remainder is -3. Turned into
  // an unsigned sample it becomes 2^32 - 3, and as 2^32 is a multiple of 4 the rank still comes
  // out as 0.
  const uint8_t lowest = SampleByte(x, y, byte, (Samples * 4 - x - 2 * y - byte) % Samples);
  switch (mode) {
    case ResolveMode::Minimum: return lowest;
    // The ranks run from 0 to 3 in steps of 8, so the highest sample is 24 above the lowest.
    case ResolveMode::Maximum: return lowest + 8 * (Samples - 1);
    default: return lowest + 4 * (Samples - 1);  // The mean of four steps of 8 is exact.
  }
}

// One format serves both textures and the view, so no case here reinterprets texels.
struct SampleCase {
  const char* Name;
  Format ViewFormat;
  ResolveMode Mode;
};

class ResolvedPixels : public testing::TestWithParam<SampleCase> {};

// Checks the whole destination, not just the rectangle, so a resolve that writes too much fails as
// surely as one that writes too little.
TEST_P(ResolvedPixels, CombineTheSamplesInsideTheRectangleOnly) {
  const SampleCase& c = GetParam();
  ResolveScene scene;
  const sim::Resource& source =
      scene.Create(Multisampled(TextureArgs(c.ViewFormat, Width, Height, Target), Samples));
  // The destination has a single sample per texel, which is why it is read below without a sample
  // index.
  const sim::Resource& destination = scene.Create(TextureArgs(c.ViewFormat, Width, Height, Target));
  const uint32_t bytes = hw::DescribeFormat(c.ViewFormat).BytesPerElement();
  for (int64_t y = 0; y < Height; ++y) {
    for (int64_t x = 0; x < Width; ++x) {
      for (uint32_t s = 0; s < Samples; ++s) {
        const auto texel = ResolveScene::TexelOf(source, x, y, {.Sample = s});
        for (uint32_t b = 0; b < bytes; ++b) texel[b] = std::byte{SampleByte(x, y, b, s)};
      }
      // The filler is 238, above the 206 that a resolved byte can reach inside the rectangle, so a
      // texel that the resolve missed cannot pass for a resolved one.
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
  // The bytes are compared only after the list has run; recording alone leaves the filler in
  // place.
  scene.Execute();
  for (int64_t y = 0; y < Height; ++y) {
    for (int64_t x = 0; x < Width; ++x) {
      // The source rectangle is 8 by 4 texels, so from (5, 3) it covers x from 5 to 12 and y from
      // 3 to 6.
      const bool inside = x >= 5 && x < 13 && y >= 3 && y < 7;
      const auto texel = ResolveScene::TexelOf(destination, x, y);
      for (uint32_t b = 0; b < bytes; ++b) {
        // Moves back from the destination to the source: 5 - 3 = 2 and 3 - 2 = 1, the corner where
        // the source rectangle starts.
        const uint8_t expected = inside ? ResolvedByte(c.Mode, x - 3, y - 2, b) : 0xEE;
        ASSERT_EQ(texel[b], std::byte{expected}) << "texel " << x << ", " << y << ", byte " << b;
      }
    }
  }
}

// Average appears only with a normalized format. Integer formats asked for an average take the
// first sample, as the AverageOfIntegers case further down expects, and would not match the mean
// that ResolvedByte computes.
INSTANTIATE_TEST_SUITE_P(
    All, ResolvedPixels,
    testing::Values(SampleCase{"Average", Format::R8G8B8A8Unorm, ResolveMode::Average},
                    SampleCase{"Minimum", Format::R8G8B8A8Unorm, ResolveMode::Minimum},
                    SampleCase{"Maximum", Format::R8G8B8A8Unorm, ResolveMode::Maximum},
                    SampleCase{"IntegerMinimum", Format::R8G8B8A8Uint, ResolveMode::Minimum},
                    SampleCase{"IntegerMaximum", Format::R8Uint, ResolveMode::Maximum}),
    [](const auto& info) { return info.param.Name; });

// Every sample of every texel differs from every other.
uint8_t NoiseByte(int64_t x, int64_t y, uint32_t byte, uint32_t sample, uint32_t plane = 0) {
  // Samples of one texel lie 101 apart, modulo 256, so among four samples the differences are 101,
  // 202 and 47. Copying from the wrong sample therefore always changes the byte.
  return static_cast<uint8_t>(x * 7 + y * 31 + byte * 3 + sample * 101 + plane * 53 + 1);
}

// Writes only the given plane, and takes the sample count from the resource itself. The byte count
// must be that of one texel in this plane: 4 for the depth of a D24UnormS8Uint resource, 1 for its
// stencil.
void FillSamples(const sim::Resource& resource, uint32_t bytes, uint32_t plane = 0) {
  for (int64_t y = 0; y < Height; ++y) {
    for (int64_t x = 0; x < Width; ++x) {
      for (uint32_t s = 0; s < resource.Args().SampleCount; ++s) {
        const auto texel = ResolveScene::TexelOf(resource, x, y, {.Sample = s}, plane);
        for (uint32_t b = 0; b < bytes; ++b) texel[b] = std::byte{NoiseByte(x, y, b, s, plane)};
      }
    }
  }
}

// The view format selects the plane that the resolve touches, while Plane and Bytes tell the test
// where to look for it. The three have to agree: D24UnormS8Uint as a view goes with plane 1 and
// one byte, R24G8Typeless with plane 0 and four.
struct DecompressCase {
  const char* Name;
  Format ResourceFormat;
  Format ViewFormat;
  uint32_t Plane;  // Of a depth-stencil resource, that which the format names.
  uint32_t Bytes;
  bool Compressed;
};

class Decompression : public testing::TestWithParam<DecompressCase> {};

// Unlike the averaging modes, Decompress keeps the samples apart, so sample s of the destination
// must equal sample s of the source.
TEST_P(Decompression, CopiesEverySampleInsideTheRectangle) {
  const DecompressCase& c = GetParam();
  ResolveScene scene({.Info = c.Compressed ? CompressionInfo() : sim::DefaultAdapterInfo()});
  const bool depth = hw::DescribeFormat(c.ResourceFormat).HasStencil();
  // Source and destination are made from the same arguments, so both have four samples and each
  // source sample has a place to go.
  const ResourceArgs args = Multisampled(
      TextureArgs(c.ResourceFormat, Width, Height, depth ? ResourceFlags::DepthStencil : Target),
      Samples);
  const sim::Resource& source = scene.Create(args);
  const sim::Resource& destination = scene.Create(args);
  FillSamples(source, c.Bytes, c.Plane);
  // Every sample gets the filler, because a copy that strays outside the rectangle could do so in
  // one sample alone.
  for (uint32_t s = 0; s < Samples; ++s) {
    for (int64_t y = 0; y < Height; ++y) {
      for (int64_t x = 0; x < Width; ++x) {
        std::ranges::fill(ResolveScene::TexelOf(destination, x, y, {.Sample = s}, c.Plane),
                          std::byte{0xEE});
      }
    }
  }

  sim::ResolveRegion(scene.List, destination, source,
                     {.X = 4,
                      .Y = 2,
                      .SourceRect = Rect{1, 3, 9, 7},
                      .ViewFormat = c.ViewFormat,
                      .Mode = ResolveMode::Decompress});
  scene.Execute();
  for (uint32_t s = 0; s < Samples; ++s) {
    for (int64_t y = 0; y < Height; ++y) {
      for (int64_t x = 0; x < Width; ++x) {
        // The source rectangle is again 8 by 4, now placed at (4, 2), which gives x from 4 to 11
        // and y from 2 to 5.
        const bool inside = x >= 4 && x < 12 && y >= 2 && y < 6;
        const auto texel = ResolveScene::TexelOf(destination, x, y, {.Sample = s}, c.Plane);
        for (uint32_t b = 0; b < c.Bytes; ++b) {
          // The offsets have different signs: x goes back by 3, from 4 to 1, and y goes forward by
          // 1, from 2 to 3. A swapped or negated offset would therefore show.
          const uint8_t expected = inside ? NoiseByte(x - 3, y + 1, b, s, c.Plane) : 0xEE;
          ASSERT_EQ(texel[b], std::byte{expected}) << x << ", " << y << ", sample " << s;
        }
      }
    }
  }
}

// The depth and stencil cases use one resource format and differ in the view format, which alone
// decides the plane that is copied.
INSTANTIATE_TEST_SUITE_P(
    All, Decompression,
    testing::Values(
        DecompressCase{"Color", Format::R8G8B8A8Unorm, Format::R8G8B8A8Unorm, 0, 4, false},
        DecompressCase{"CompressedColor", Format::R8G8B8A8Unorm, Format::R8G8B8A8Unorm, 0, 4, true},
        DecompressCase{"Depth", Format::D24UnormS8Uint, Format::R24G8Typeless, 0, 4, true},
        DecompressCase{"Stencil", Format::D24UnormS8Uint, Format::D24UnormS8Uint, 1, 1, true}),
    [](const auto& info) { return info.param.Name; });

// A compressed stencil is copied out through its own layout alone: marked as a depth-stencil
// surface, with no auxiliary surface named.
TEST(Decompression, ReadsACompressedStencilThroughItsLayoutAlone) {
  ResolveScene scene({.Info = CompressionInfo()});
  const ResourceArgs args = Multisampled(
      TextureArgs(Format::D24UnormS8Uint, Width, Height, ResourceFlags::DepthStencil), Samples);
  const sim::Resource& source = scene.Create(args);
  const sim::Resource& destination = scene.Create(args);
  // Without this the test could pass on a stencil that was never compressed, and the checks below
  // would prove nothing.
  ASSERT_TRUE(source.Driver().Stencil.LayoutResource->Has(InfoFlags::RenderCompressed));
  sim::ResolveRegion(scene.List, destination, source,
                     {.ViewFormat = Format::D24UnormS8Uint, .Mode = ResolveMode::Decompress});
  const sim::WorkTrace work(scene.Execute());
  ASSERT_EQ(work.Draws.size(), 1u);
  // Binding 1 is the source and binding 0 the destination, in this and the other tests that look
  // at surface states.
  const hw::SurfaceState from = work.Draws[0].State.Surface(hw::Stage::Pixel, 1);
  // The top bit of dword 2 is the depth-stencil mark. The masks below pick the fields that would
  // describe an auxiliary surface and leave out the other bits of those dwords, which the test
  // does not constrain.
  EXPECT_EQ(from.Dwords[2] & 0x8000'0000, 0x8000'0000u);
  EXPECT_EQ(from.Dwords[6] & 0x7FFF'0FFF, 0u);
  EXPECT_EQ(from.Dwords[10] & 0xFFFF'F000, 0u);
  EXPECT_EQ(from.Dwords[11], 0u);
}

// Samples is the count that both resources are created with, and hides the constant of the same
// name within the struct.
struct InterleavedCase {
  const char* Name;
  uint32_t Samples;
  Format ViewFormat;
  std::array<uint32_t, 4> To;    // Dwords 2 to 5 of the destination's surface state.
  std::array<uint32_t, 4> From;  // The same of the source's.
};

class InterleavedDepth : public testing::TestWithParam<InterleavedCase> {};

// Where the layout library keeps a depth plane's samples side by side, each depth side is copied as
// the surface that holds its own samples, and the box covers the whole of the source's. A stencil
// plane keeps its layout.
TEST_P(InterleavedDepth, IsCopiedAsTheSurfaceThatHoldsTheSamples) {
  const InterleavedCase& c = GetParam();
  // The script has to exist before the resources are created, since their layouts are settled at
  // creation. The assertion on IsInterleaved confirms that it took effect.
  const sim::LayoutScript library({.InterleavesDepthSamples = true});
  ResolveScene scene;
  const auto args = [&](uint32_t width, uint32_t height) {
    return Multisampled(
        TextureArgs(Format::D24UnormS8Uint, width, height, ResourceFlags::DepthStencil), c.Samples);
  };
  // The two sizes differ on purpose of the check: a box taken from the destination, or a surface
  // described with the other side's size, would give other dwords.
  const sim::Resource& source = scene.Create(args(100, 60));
  const sim::Resource& destination = scene.Create(args(128, 64));
  ASSERT_TRUE(source.Driver().Main.LayoutResource->IsInterleaved());
  sim::ResolveRegion(scene.List, destination, source,
                     {.ViewFormat = c.ViewFormat, .Mode = ResolveMode::Decompress});
  const sim::WorkTrace work(scene.Execute());
  ASSERT_EQ(work.Draws.size(), 1u);
  const sim::TracedDraw& draw = work.Draws[0];
  // Dword 2 holds the height less one in its upper half and the width less one in its lower half.
  // For two samples the 100 x 60 source holds 200 x 60 four-byte texels, which are 50 x 60 of 16
  // bytes, hence 0x003B'0031.
  const auto dwords = [&](uint32_t binding) {
    const hw::SurfaceState state = draw.State.Surface(hw::Stage::Pixel, binding);
    return std::array{state.Dwords[2], state.Dwords[3], state.Dwords[4], state.Dwords[5]};
  };
  EXPECT_EQ(dwords(0), c.To);
  EXPECT_EQ(dwords(1), c.From);
}

// Two samples double the width only; eight make it four times as wide and twice as high, so 100 x
// 60 becomes 400 x 120, or 100 x 120 texels of 16 bytes: 0x0077'0063. Bits 3 to 5 of dword 4 hold
// the sample count as a power of two, so they are 0 for the depth cases and 3 in the stencil's
// 0x1A.
INSTANTIATE_TEST_SUITE_P(All, InterleavedDepth,
                         testing::Values(
                             // 256 x 64 and 200 x 60 four-byte texels, read as 16-byte ones, each
                             // row in its own layout's pitch, and as single samples.
                             InterleavedCase{"TwoSamples",
                                             2,
                                             Format::R24G8Typeless,
                                             {0x003F'003F, 0x1FF, 0, 0xF00},
                                             {0x003B'0031, 0x1FF, 0, 0xF00}},
                             // 512 x 128 and 400 x 120.
                             InterleavedCase{"EightSamples",
                                             8,
                                             Format::R24G8Typeless,
                                             {0x007F'007F, 0x1FF, 0, 0xF00},
                                             {0x0077'0063, 0x1FF, 0, 0xF00}},
                             // 128 x 64 and 100 x 60 bytes of eight samples each; the box
                             // stays that of the plane, so nothing outside it is read.
                             InterleavedCase{"Stencil",
                                             8,
                                             Format::D24UnormS8Uint,
                                             {0x003F'007F, 0x7F, 0x1A, 0xF00},
                                             {0x003B'0063, 0x7F, 0x1A, 0xF00}}),
                         [](const auto& info) { return info.param.Name; });

// Describes a resolve and what its draw must look like. Program is an entry in the table of
// internal shaders, so reordering that table changes the literal numbers used by the cases.
struct SelectionCase {
  const char* Name;
  Format ResourceFormat;
  uint32_t Samples;
  std::optional<ResolveMode> Mode;  // Without one, ResolveSubresource.
  Format ViewFormat;
  bool Compressed;
  uint32_t Program;
  bool OfStencil = false;
  bool SourceAuxiliary = false;        // The source's surface names its auxiliary data.
  bool CompressedDepthSource = false;  // The adapter reads a depth source through compression.
};

class ResolveSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(ResolveSelection, ChoosesTheProgramAndTheSurfaces) {
  const SelectionCase& c = GetParam();
  // Both features are set explicitly for every case, so the result does not depend on the defaults
  // of the adapter information.
  ResolveScene scene({.Info = InfoWith([&](AdapterInfo& info) {
                        info.Features.Compression = c.Compressed;
                        info.Features.CompressedResolveSource = c.CompressedDepthSource;
                      })});
  const bool depth = hw::DescribeFormat(c.ResourceFormat).HasStencil();
  const ResourceFlags flags = depth ? ResourceFlags::DepthStencil : Target;
  const sim::Resource& source =
      scene.Create(Multisampled(TextureArgs(c.ResourceFormat, Width, Height, flags), c.Samples));
  const sim::Resource& destination =
      scene.Create(TextureArgs(c.ResourceFormat, Width, Height, flags));
  // The two entry points differ in more than the mode: ResolveSubresource takes the whole
  // subresource and, on a plain source, is the only one expected to use the single program flow
  // checked at the end.
  if (c.Mode) {
    sim::ResolveRegion(scene.List, destination, source,
                       {.ViewFormat = c.ViewFormat, .Mode = *c.Mode});
  } else {
    sim::ResolveSubresource(scene.List, destination, 0, source, 0, c.ViewFormat);
  }
  const sim::WorkTrace work(scene.Execute());
  ASSERT_EQ(work.Draws.size(), 1u);
  const sim::TracedDraw& draw = work.Draws[0];
  EXPECT_EQ(ResolveScene::ProgramOf(draw), c.Program);

  const hw::SurfaceState to = draw.State.Surface(hw::Stage::Pixel, 0);
  const hw::SurfaceState from = draw.State.Surface(hw::Stage::Pixel, 1);
  // A stencil plane has an address of its own, so comparing it with the main address would miss a
  // resolve that took the wrong plane.
  const auto surface = [&](const sim::Resource& r) {
    return c.OfStencil ? r.Driver().Stencil.GpuVa : r.Driver().Address();
  };
  // The address is split, with the low 32 bits in dword 8 and the next 16 in dword 9. The mask
  // drops the upper half of dword 9, which is not part of it.
  const auto address = [](const hw::SurfaceState& state) {
    return state.Dwords[8] | uint64_t{state.Dwords[9] & 0xFFFF} << 32;
  };
  EXPECT_EQ(address(to), surface(destination));
  EXPECT_EQ(address(from), surface(source));
  // The source must be declared with its real sample count and the destination as single-sampled,
  // whose code is 0.
  EXPECT_EQ(from.Dwords[4] >> 3 & 7, hw::SampleCountCode(c.Samples));
  EXPECT_EQ(to.Dwords[4] >> 3 & 7, 0u);
  // Only whether an auxiliary mode is set is compared, not which one.
  EXPECT_EQ((from.Dwords[6] & 7) != 0, c.SourceAuxiliary);
  // One program flow serves a whole resolve of a plain source only.
  const auto ps = draw.State.Get<hw::Ps>();
  // The top bit of dword 3 is expected only when no mode is given and compression is off. A region
  // resolve clears it even if, as here, it covers the whole surface.
  EXPECT_EQ(ps.Dwords[3] >> 31, !c.Mode && !c.Compressed);
  EXPECT_TRUE(ps.Get(ps.OrderIndependent));
}

// Compression on the adapter is not enough for a depth source to name its auxiliary data: Depth
// and CompressedDepth differ only in CompressedDepthSource, run the same program, and expect
// opposite answers. The stencil case names none either.
INSTANTIATE_TEST_SUITE_P(
    All, ResolveSelection,
    testing::Values(
        SelectionCase{"Plain", Format::R8G8B8A8Unorm, 4, {}, Format::R8G8B8A8Unorm, false, 35},
        SelectionCase{"Compressed",
                      Format::R8G8B8A8Unorm,
                      4,
                      {},
                      Format::R8G8B8A8Unorm,
                      true,
                      83,
                      false,
                      true},
        SelectionCase{"Maximum", Format::R16G16B16A16Float, 8, ResolveMode::Maximum,
                      Format::R16G16B16A16Float, false, 71},
        SelectionCase{"MinimumOfIntegers", Format::R32Uint, 2, ResolveMode::Minimum,
                      Format::R32Uint, false, 143},
        SelectionCase{"AverageOfIntegers", Format::R32Uint, 16, ResolveMode::Average,
                      Format::R32Uint, false, ShaderIndex::ResolveFirstSample},
        SelectionCase{"UnknownModeAverages", Format::R8G8B8A8Unorm, 2, ResolveMode{9},
                      Format::R8G8B8A8Unorm, false, 31},
        SelectionCase{
            "Depth", Format::D24UnormS8Uint, 4, {}, Format::R24UnormX8Typeless, true, 163},
        SelectionCase{"CompressedDepth",
                      Format::D24UnormS8Uint,
                      4,
                      {},
                      Format::R24UnormX8Typeless,
                      true,
                      163,
                      false,
                      true,
                      true},
        SelectionCase{"Stencil", Format::D24UnormS8Uint, 8, ResolveMode::Maximum,
                      Format::X24TypelessG8Uint, true, 135, true}),
    [](const auto& info) { return info.param.Name; });

// All calls go into one list that is finished once at the end, so the final count shows both that
// nothing was drawn and that the list stays usable after a refused call.
TEST(ResolveRefusal, OfUnknownFormatsAndMissingStencilPlanesDrawsNothing) {
  ResolveScene scene;
  const ResourceArgs color = TextureArgs(Format::R8G8B8A8Unorm, Width, Height, Target);
  const sim::Resource& source = scene.Create(Multisampled(color, 4));
  const sim::Resource& destination = scene.Create(color);
  const ResourceArgs depth = sim::DepthBufferArgs(Format::D32Float, Width, Height);
  const sim::Resource& depthSource = scene.Create(Multisampled(depth, 4));
  const sim::Resource& depthDestination = scene.Create(Multisampled(depth, 4));
  // Picks the resources and the entry point, and expects the error from each. In the trace message
  // 99 stands for a call without a mode.
  const auto resolve = [&](Format format, std::optional<ResolveMode> mode, bool ofDepth = false) {
    SCOPED_TRACE(testing::Message() << "format " << ToUnderlying(format) << ", mode "
                                    << (mode ? ToUnderlying(*mode) : 99));
    const sim::Resource& to = ofDepth ? depthDestination : destination;
    const sim::Resource& from = ofDepth ? depthSource : source;
    EXPECT_EQ(Guard([&] {
                if (!mode) return sim::ResolveSubresource(scene.List, to, 0, from, 0, format);
                sim::ResolveRegion(scene.List, to, from, {.ViewFormat = format, .Mode = *mode});
              }),
              E_INVALIDARG);
  };
  // Each of the two formats is tried through ResolveSubresource, through a mode that keeps samples
  // and through one that combines them, so the refusal cannot hang on a single path.
  for (const Format format : {Format{134}, SamplerFeedbackMinMip}) {
    for (const auto mode : {std::optional<ResolveMode>{}, std::optional{ResolveMode::Decompress},
                            std::optional{ResolveMode::Maximum}}) {
      resolve(format, mode);
    }
  }
  // The stencil plane that these formats name does not exist.
  for (const Format format : {Format::X24TypelessG8Uint, Format::X32TypelessG8X24Uint}) {
    resolve(format, {});
    resolve(format, ResolveMode::Minimum);
  }
  // D32Float has no stencil, yet these view formats name one. Both resources are multisampled
  // here, as Decompress copies sample by sample.
  resolve(Format::D24UnormS8Uint, ResolveMode::Decompress, true);
  resolve(Format::D32FloatS8X24Uint, ResolveMode::Decompress, true);

  // Nor does a rectangle whose edges are the wrong way round draw anything.
  sim::ResolveRegion(scene.List, destination, source,
                     {.SourceRect = Rect{4, 0, 2, 2}, .ViewFormat = Format::R8G8B8A8Unorm});
  // The first rectangle has its left edge past its right one; this one has them equal, so its
  // width is zero. Neither call is expected to report an error, which is why they are made outside
  // Guard.
  sim::ResolveRegion(scene.List, destination, source,
                     {.SourceRect = Rect{4, 0, 4, 2},
                      .ViewFormat = Format::R8G8B8A8Unorm,
                      .Mode = ResolveMode::Decompress});
  EXPECT_TRUE(scene.Finish().Only<hw::Primitive>().empty());
}

// Adapters that write their own flushes put these around a resolve, guarded by a register bit.
TEST(ResolveFlushes, BracketTheDrawOnAdaptersWithImmediateBarriers) {
  ResolveScene scene(WithImmediateBarriers(
      {.Info = InfoWith([](AdapterInfo& info) { info.Workarounds.BracketInvalidations = true; })}));
  const ResourceArgs args = TextureArgs(Format::R8G8B8A8Unorm, Width, Height, Target);
  const sim::Resource& source = scene.Create(Multisampled(args, 4));
  const sim::Resource& destination = scene.Create(args);
  const sim::Resource& copy = scene.Create(Multisampled(args, 4));
  const GpuAddress scratch = scene.Device.Driver().ConstantPage.ScratchAddress();
  // The first and last commands write the same register and differ only in bit 14, set before the
  // flushes and clear after them. The command between names the scratch address as two halves, low
  // first.
  const Commands bracket{
      {0x11000001, 0x20D8, 0x40004000},
      PipeControlDwords(0x404, 0x7A000404),
      {0x7A000204, 0x10105021, Low32(scratch), static_cast<uint32_t>(scratch >> 32), 0, 0},
      {0x11000001, 0x20D8, 0x40000000}};

  // Averaging and decompressing are both covered. Decompress writes to the multisampled copy, the
  // average to the single-sampled destination.
  for (const ResolveMode mode : {ResolveMode::Average, ResolveMode::Decompress}) {
    SCOPED_TRACE(ToUnderlying(mode));
    sim::ResolveRegion(scene.List, mode == ResolveMode::Decompress ? copy : destination, source,
                       {.ViewFormat = Format::R8G8B8A8Unorm, .Mode = mode});
    const sim::Trace trace = scene.Finish();
    const Commands commands = trace.Commands();
    std::vector<size_t> brackets, draws;
    for (size_t i = 0; i < commands.size(); ++i) {
      if (commands[i][0] == 0x7B000108) draws.push_back(i);
      // The length test comes first because std::equal would otherwise read past the end of the
      // commands near the tail.
      if (i + bracket.size() <= commands.size() &&
          std::equal(bracket.begin(), bracket.end(), commands.begin() + i)) {
        brackets.push_back(i);
      }
    }
    // Two brackets and one draw are exact counts, so the comparisons that follow can say that one
    // bracket lies before the draw and the other after it.
    ASSERT_EQ(brackets.size(), 2u);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_LT(brackets[0], draws[0]);
    EXPECT_GT(brackets[1], draws[0]);
    // Starts a new stretch of the recording, so that the counts of the next round do not include
    // this one's commands.
    scene.Mark();
  }
}

// With this setting even a region resolve that asks for Maximum runs the sample-by-sample copy.
// Both resources have four samples, as such a copy needs.
TEST(ResolveSubresource, CopiesPlainlyWhereTheSettingsSaySo) {
  DeviceSetup setup;
  setup.Config.Settings.ResolvesAsCopies = true;
  ResolveScene scene(setup);
  const ResourceArgs args = TextureArgs(Format::R8G8B8A8Unorm, Width, Height, Target);
  const sim::Resource& source = scene.Create(Multisampled(args, 4));
  const sim::Resource& destination = scene.Create(Multisampled(args, 4));
  sim::ResolveSubresource(scene.List, destination, 0, source, 0, Format::R8G8B8A8Unorm);
  sim::ResolveRegion(scene.List, destination, source,
                     {.SourceRect = Rect{0, 0, 4, 4},
                      .ViewFormat = Format::R8G8B8A8Unorm,
                      .Mode = ResolveMode::Maximum});
  const sim::WorkTrace work(scene.Execute());
  ASSERT_EQ(work.Draws.size(), 2u);
  for (const sim::TracedDraw& draw : work.Draws) {
    EXPECT_EQ(ResolveScene::ProgramOf(draw), ShaderIndex::CopyEachSample);
  }
}

// Resources of several slices resolve one subresource into another, each counted in its own.
TEST(ResolveSubresource, TakesTheSlicesThatItsSubresourcesName) {
  ResolveScene scene;
  const Format format = Format::R8G8B8A8Unorm;
  // The source has one mip and three slices, the destination two mips and two slices, so the same
  // subresource index means a different slice in each.
  const sim::Resource& source =
      scene.Create(Multisampled(TextureArgs(format, Width, Height, Target, 1, 3), 2));
  const sim::Resource& destination = scene.Create(TextureArgs(format, Width, Height, Target, 2, 2));
  for (uint32_t slice = 0; slice < 3; ++slice) {
    for (int64_t y = 0; y < Height; ++y) {
      for (int64_t x = 0; x < Width; ++x) {
        for (uint32_t s = 0; s < 2; ++s) {
          // The samples of a texel differ by 2, so their average is the base plus 1. In slice 2,
          // texel (3, 1) holds 75 and 77, and 76 is expected in the destination.
          std::ranges::fill(ResolveScene::TexelOf(source, x, y, {.Sample = s, .Slice = slice}),
                            std::byte(x + 8 * y + 2 * s + 32 * slice));
        }
      }
    }
  }
  // Returns a reference into the resource's memory, so the same helper both writes the filler and
  // reads the result. Only the first byte of each texel is filled and compared.
  const auto texelOf = [&](int64_t x, int64_t y, uint32_t slice, uint32_t mip = 0) -> std::byte& {
    return ResolveScene::TexelOf(destination, x, y, {.Slice = slice, .Mip = mip})[0];
  };
  for (uint32_t slice = 0; slice < 2; ++slice) {
    for (int64_t y = 0; y < Height; ++y) {
      for (int64_t x = 0; x < Width; ++x) texelOf(x, y, slice) = std::byte{0xEE};
    }
  }
  // Slice 2 of the source into mip 0 of slice 1, which is subresource 2 of the destination.
  sim::ResolveSubresource(scene.List, destination, 2, source, 2, format);
  scene.Execute();
  for (int64_t y = 0; y < Height; ++y) {
    for (int64_t x = 0; x < Width; ++x) {
      ASSERT_EQ(texelOf(x, y, 1), std::byte(x + 8 * y + 1 + 64)) << x << ", " << y;
      // Slice 0 must keep its filler, which catches a resolve that ignores the slice.
      ASSERT_EQ(texelOf(x, y, 0), std::byte{0xEE}) << x << ", " << y;
    }
  }
}

// A resource with one sample has nothing to average, so the resolve is expected to run the
// ordinary copy program and leave the value unchanged.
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
          std::ranges::fill(ResolveScene::TexelOf(source, x, y, {.Sample = s}),
                            std::byte(x + 16 * y + 8 * s));
        }
      }
    }
    sim::ResolveSubresource(scene.List, destination, 0, source, 0, format);
    const sim::WorkTrace work(scene.Execute());
    ASSERT_EQ(work.Draws.size(), 1u);
    EXPECT_EQ(ResolveScene::ProgramOf(work.Draws[0]), samples == 1 ? ShaderIndex::Copy : 35u);
    for (int64_t y = 0; y < Height; ++y) {
      for (int64_t x = 0; x < Width; ++x) {
        // The four samples add 0, 8, 16 and 24, whose mean is 12. The largest sum is 15 + 112 + 24
        // = 151, so no byte wraps.
        const auto mean = static_cast<std::byte>(x + 16 * y + (samples == 1 ? 0 : 12));
        ASSERT_EQ(ResolveScene::TexelOf(destination, x, y)[0], mean) << x << ", " << y;
      }
    }
  }
}

// A resource for each way of resolving, and the calls that take every way.
class EveryResolve {
 public:
  // The feedback map is 64 x 64 with regions of 16 x 16, which gives one decoded texel per region
  // and so a 4 x 4 texture. Both have two slices, so that the calls for all subresources have more
  // than one to go through.
  explicit EveryResolve(sim::Device& device)
      : m_source(Create(device, Multisampled(Color(), 4))),
        m_copy(Create(device, Multisampled(Color(), 4))),
        m_resolved(Create(device, Color())),
        m_map(Create(device, TextureArgs(SamplerFeedbackMinMip, 64, 64, {}, 1, 2),
                     {.FeedbackRegion = {16, 16, 1}})),
        m_decoded(Create(device, TextureArgs(Format::R8Uint, 4, 4, {}, 1, 2))) {}

  // Records six resolves and changes none of its members, so it can be called repeatedly on a
  // list. The resources' contents are never written, so callers can look at commands, counts and
  // errors but not at pixels.
  void Record(sim::CommandList& list) const {
    const Format format = Format::R8G8B8A8Unorm;
    sim::ResolveSubresource(list, m_resolved, 0, m_source, 0, format);
    sim::ResolveRegion(
        list, m_resolved, m_source,
        {.SourceRect = Rect{1, 1, 5, 5}, .ViewFormat = format, .Mode = ResolveMode::Minimum});
    sim::ResolveRegion(list, m_copy, m_source,
                       {.ViewFormat = format, .Mode = ResolveMode::Decompress});
    // Encodes once from all slices and once from slice 1 alone, as the two take their source
    // differently.
    for (const uint32_t slices : {AllSubresources, 1u}) {
      sim::ResolveRegion(list, m_map, m_decoded,
                         {.SourceSubresource = slices,
                          .ViewFormat = Format::R8Uint,
                          .Mode = ResolveMode::EncodeSamplerFeedback});
    }
    sim::ResolveRegion(
        list, m_decoded, m_map,
        {.DestinationSubresource = AllSubresources, .Mode = ResolveMode::DecodeSamplerFeedback});
  }

 private:
  static ResourceArgs Color() { return TextureArgs(Format::R8G8B8A8Unorm, Width, Height, Target); }
  static sim::Resource Create(sim::Device& device, const ResourceArgs& args,
                              const sim::ResourceExtras& extras = {}) {
    return sim::Resource::Committed(device, args, sim::DefaultHeap, extras);
  }

  sim::Resource m_source, m_copy, m_resolved, m_map, m_decoded;
};

TEST(Resolves, SurviveEveryFailure) {
  SweepFailures({.Info = CompressionInfo()},
                [](TestDevice& device) {
                  // The resources are declared before the list and so are destroyed after it.
                  // Everything is built from the device passed in, and nothing carries over
                  // between runs of this body.
                  const EveryResolve resolves(device);
                  sim::CommandList list(device);
                  resolves.Record(list);
                  list.Close();
                },
                {.Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
}

TEST(Resolves, AllocateNothingOnceWarm) {
  ResolveScene scene({.Info = CompressionInfo()});
  const EveryResolve resolves(scene.Device);
  // Until a new chunk of each stream has room for another round.
  size_t fewest = SIZE_MAX;
  // Early rounds may allocate while the streams grow, so the smallest count is kept. An allocation
  // made on each recording would show in all eight rounds and keep the minimum above zero.
  for (int round = 0; round < 8; ++round) {
    // Built anew each round, before Record, so that it counts that round alone.
    const HostAllocationWatch watch;
    resolves.Record(scene.List);
    fewest = std::min(fewest, watch.Count());
  }
  EXPECT_EQ(fewest, 0u);
}

// Resolves are drawn on compute lists too.
TEST(Resolves, AreDrawnOnComputeLists) {
  const DeviceSetup setup{
      .Info = InfoWith([](AdapterInfo& gpu) { gpu.Features.ComputeEngine = true; })};
  // The same calls on a graphics list give the number of draws to expect, so the test holds no
  // literal count that depends on how many draws a resolve takes.
  ResolveScene direct(setup);
  const EveryResolve onDirectList(direct.Device);
  onDirectList.Record(direct.List);
  ResolveScene scene(setup, QueueFlags::Compute);
  // Makes sure that the second list really is a compute one; otherwise the comparison would be of
  // two graphics lists.
  ASSERT_TRUE(scene.Driver().IsComputeByDefault());
  const EveryResolve resolves(scene.Device);
  resolves.Record(scene.List);
  EXPECT_EQ(scene.Finish().Count<hw::Primitive>(), direct.Finish().Count<hw::Primitive>());

  // A single-sampled source is copied as CopyTextureRegion copies it there, by a kernel.
  scene.Mark();
  const ResourceArgs args = TextureArgs(Format::R8G8B8A8Unorm, Width, Height, Target);
  const sim::Resource &to = scene.Create(args), &copy = scene.Create(args),
                      &from = scene.Create(args);
  for (int64_t y = 0; y < Height; ++y) {
    for (int64_t x = 0; x < Width; ++x) {
      std::ranges::fill(ResolveScene::TexelOf(from, x, y), std::byte(x + 16 * y));
    }
  }
  sim::ResolveSubresource(scene.List, to, 0, from, 0, args.Format);
  sim::ResolveRegion(scene.List, copy, from,
                     {.X = 1,
                      .SourceRect = Rect{0, 0, 4, 8},
                      .ViewFormat = args.Format,
                      .Mode = ResolveMode::Decompress});
  const sim::Trace trace = scene.Execute();
  // One walker for each of the two calls and no primitive: single-sampled sources leave the
  // drawing path on this queue.
  EXPECT_EQ(trace.Count<hw::GpgpuWalker>(), 2u);
  EXPECT_EQ(trace.Count<hw::Primitive>(), 0u);
  for (int64_t y = 0; y < Height; ++y) {
    for (int64_t x = 0; x < Width; ++x) {
      ASSERT_EQ(ResolveScene::TexelOf(to, x, y)[0], std::byte(x + 16 * y));
      // The region copy moves four columns right by one, so column x holds what the source has at
      // x - 1. The other columns of this texture were never filled and are not compared.
      if (x >= 1 && x < 5) {
        ASSERT_EQ(ResolveScene::TexelOf(copy, x, y)[0], std::byte(x - 1 + 16 * y));
      }
    }
  }
}

}  // namespace
}  // namespace TORVA::test
