// What the bytes of a copy do not show, and the answers that the stand-in layout library never
// gives.

#include "blit/copy/copy_plan.h"

#include <gtest/gtest.h>

#include "blit/copy/copy_draw.h"
#include "sim/layout/layout_script.h"
#include "tests/blit/copy/copy_scene.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using Hw = hw::SurfaceFormat;
using Query = RlmLayoutSlots;

// Changes what a resource's layout answers, for as long as it lives.
class LayoutOverride : public RlmLayoutSlots::Table, Immovable {
 public:
  // The base copies the table now in force, so a slot that the test does not set keeps its old
  // answer. That copy must come before the exchange, which makes the layout answer from this
  // object.
  explicit LayoutOverride(const sim::Resource& resource)
      : RlmLayoutSlots::Table(*resource.Driver().Main.LayoutResource->Operations),
        m_layout(*resource.Driver().Main.LayoutResource),
        m_original(std::exchange(m_layout.Operations, this)) {}
  // Puts the old table back, so the resource must outlive the override, and two overrides of one
  // resource must end in the reverse order of their making.
  ~LayoutOverride() { m_layout.Operations = m_original; }

 private:
  RlmLayout& m_layout;
  const RlmLayoutSlots::Table* m_original;
};

// Covers just the box. A test that needs another subresource or position sets it on the result.
CopyKernelDesc RegionBetween(const sim::Resource& to, const sim::Resource& from, const Box& box) {
  return {{CopySide::Of(to.Driver()), CopySide::Of(from.Driver()), {}, box}};
}

// Left, top, right and bottom of the destination, and then of the source.
std::vector<float> EdgesOf(const CopyPiece& piece) {
  // Vertex 0 is the right bottom corner and vertex 2 the left top one. Vertex 1 adds nothing to
  // the edges and is not read.
  const AttributeVertex &last = piece.Vertices[0], &first = piece.Vertices[2];
  // Source coordinates travel as the bit patterns of floats in integer attributes, so they are
  // cast back and not converted.
  const auto source = [](const AttributeVertex& vertex, int i) {
    return std::bit_cast<float>(vertex.Attribute[i]);
  };
  return {first.Position.X, first.Position.Y, last.Position.X, last.Position.Y,
          source(first, 0), source(first, 1), source(last, 0), source(last, 1)};
}

TEST(CopyFormat, IsTheWidestThatTheCopyIsAlignedTo) {
  using sim::TextureArgs;
  const ResourceArgs rgba = TextureArgs(Format::R8G8B8A8Unorm, 64, 8);
  const auto sampled = [](uint32_t n) {
    return sim::Multisampled(sim::RenderTargetArgs(Format::R8G8B8A8Unorm, 64, 8), n);
  };
  // The last column is the width, and columns count elements, or blocks for a block format: 24
  // texels of Bc1 are 6. In the first row 4, 8 and 16 divide by four, so four elements of 4 bytes
  // go as one of 16 and columns scale by 0.25. A column at 2 allows pairs, and a width of 15
  // allows no grouping.
  const struct {
    ResourceArgs Args;
    CopyColumns Columns;
    CopyFormat Choice;
  } cases[] = {
      {rgba, {0, 0, 4, 8, 16}, {Hw::R32G32B32A32Uint, 0.25f, 4}},
      {rgba, {0, 0, 2, 8, 16}, {Hw::R32G32Uint, 0.5f, 2}},
      {rgba, {0, 0, 4, 8, 15}, {Hw::R32Uint}},
      {TextureArgs(Format::R8Unorm, 6, 8), {0, 0, 0, 0, 6}, {Hw::R16Uint, 0.5f, 2}},
      // Level 1 has 6 elements of 16 bytes, which the hardware would pad to 8.
      {TextureArgs(Format::R32Uint, 48, 8, {}, 3), {2, 2, 0, 0, 12}, {Hw::R32G32Uint, 0.5f, 2}},
      {sampled(4), {0, 0, 0, 0, 4}, {Hw::R32G32Uint, 0.5f, 2}},
      {sampled(8), {0, 0, 0, 0, 4}, {Hw::R32Uint}},
      {TextureArgs(Format::R32G32B32Float, 16, 8), {0, 0, 0, 0, 16}, {Hw::R32Uint, 3}},
      {LineArgs(Format::R8Unorm, 64, 1, 1), {0, 0, 0, 0, 64}, {Hw::R8Uint}},
      {VolumeArgs(Format::R8Unorm, 64, 4, 4), {0, 0, 0, 0, 64}, {Hw::R8Uint}},
      {sim::WithLayout(rgba, TextureLayout::UndefinedSwizzle), {0, 0, 0, 0, 64}, {Hw::R32Uint}},
      {TextureArgs(Format::Yuy2, 64, 8), {0, 0, 0, 0, 32}, {Hw::R32Uint}},
      {TextureArgs(Format::Bc1Unorm, 16, 8), {0, 0, 0, 0, 4}, {Hw::R32G32Uint}},
      {TextureArgs(Format::Bc1Unorm, 24, 8), {0, 0, 0, 0, 6}, {Hw::R32G32B32A32Uint, 0.5f, 2}},
  };
  TestDevice device;
  for (const auto& test : cases) {
    const sim::Resource resource = sim::Resource::Committed(device, test.Args);
    const CopySide side = CopySide::Of(resource.Driver());
    // One side serves as both source and destination, so a row tests the limits of a single
    // resource. A failure prints the index of its row.
    EXPECT_EQ(ChooseCopyFormat(device.Driver().Layout(), side, side, test.Columns, Hw::Raw),
              test.Choice)
        << &test - cases;
  }
}

TEST(CopyFormat, FootprintOffsetsAndOddElementsNarrowIt) {
  TestDevice device;
  const sim::Resource buffer = sim::Buffer(device, 4096);
  const auto choose = [&](const hw::FormatDesc& format, uint64_t offset) {
    CopySide side = CopySide::Of(buffer.Driver());
    // The side keeps a pointer to the description. A temporary passed by the caller lives until
    // the call ends, which is long enough.
    side.Format.Desc = &format;
    side.Footprint = {16, 4, 1, 256, 1024, offset};
    // The other columns stay zero and 16 divides by four, so what narrows the format is the offset
    // or the element size.
    return ChooseCopyFormat(device.Driver().Layout(), side, side, {.Width = 16}, Hw::Raw);
  };
  // Offset 8 is a multiple of 8 bytes but not of 16, so two elements share a texel. Offset 2
  // forces texels of 2 bytes, and an element of 4 bytes then takes two of them.
  EXPECT_EQ(choose(hw::DescribeFormat(Format::R32Uint), 8), (CopyFormat{Hw::R32G32Uint, 0.5f, 2}));
  EXPECT_EQ(choose(hw::DescribeFormat(Format::R32Uint), 2), (CopyFormat{Hw::R16Uint, 2}));
  EXPECT_EQ(choose({.BitsPerElement = 24, .Traits = 0}, 0), (CopyFormat{Hw::R8Uint, 3}));
  EXPECT_EQ(choose({.BitsPerElement = 48, .Traits = 0}, 0), (CopyFormat{Hw::R16Uint, 3}));
}

TEST(CopySurface, ALevelIsNamedInTheFieldOfItsSide) {
  CopyScene scene;
  const sim::Resource& texture = scene.Create(sim::TextureArgs(Format::R32Uint, 64, 16, {}, 3, 4));
  LayoutOverride layout(texture);
  layout.Set(Query::HorizontalAlignment, [](const RlmLayout*) { return 3u; });
  CopyKernelDesc desc = RegionBetween(texture, texture, {8, 1, 0, 24, 5, 1});
  // With three levels to a slice, 10 is level 1 of slice 3, and the source's 4 is level 1 of slice
  // 1.
  desc.Destination.Subresource = 3 * 3 + 1;
  desc.Source.Subresource = 1 * 3 + 1;
  desc.Position = {4, 2};

  const CopyKernelPlan plan = PlanCopyKernelDraw(scene.Driver().GetAdapter(), desc);
  ASSERT_EQ(plan.Pieces.size(), 1u);
  const uint32_t control = 0x80000007 | sim::CacheControlFor(RlmUsage::None) << 24;
  const GpuAddress base = texture.Address();
  // The slice starts at bit 18 of the fifth word: 3 << 18 is 0x000C0000 here, and 1 << 18 is
  // 0x00040000 in the source. In the sixth word level 1 is the lowest digit of 0xF01, but the
  // second lowest of 0xF12.
  EXPECT_EQ(WordsOf(plan.Pieces[0].Destination),
            (Words{0x20097000, control, 0x000F000F, 0x000000FF, 0x000C0000, 0xF01, 0, 0x09770000,
                   Low32(base), High32(base), 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(WordsOf(plan.Pieces[0].Source),
            (Words{0x30097000, control, 0x000F000F, 0x004000FF, 0x00040100, 0xF12, 0, 0x09770000,
                   Low32(base), High32(base), 0, 0, 0, 0, 0, 0}));
  // Four texels go as one, so only columns are divided by 4. The destination spans 4 to 20, which
  // gives 1 to 5, and the source 8 to 24, which gives 2 to 6. Rows stay as they are.
  EXPECT_EQ(EdgesOf(plan.Pieces[0]), (std::vector<float>{1, 2, 5, 6, 2, 1, 6, 5}));
  EXPECT_EQ(plan.Shader, 5u);
}

TEST(CopySurface, ALevelThatBeginsInsideATileShiftsTheRectangle) {
  CopyScene scene;
  const sim::Resource& texture = scene.Create(sim::TextureArgs(Format::Bc1Unorm, 13, 9));
  LayoutOverride layout(texture);
  // X is in bytes: 16 of them are two blocks of Bc1. Y is in rows of blocks.
  layout.Set(Query::QueryOffset, [](const RlmLayout*, RlmOffsetRequest* request) {
    request->Render = {.Offset = 4096, .OffsetHigh = 1, .X = 16, .Y = 8};
  });
  const CopyPiece piece = PlanCopyKernelDraw(scene.Driver().GetAdapter(),
                                             RegionBetween(texture, texture, {4, 0, 0, 13, 9, 1}))
                              .Pieces.at(0);
  EXPECT_EQ(piece.Source.Dwords[0], 0x221D7000u);
  // The 13 by 9 texels round up to 4 by 3 blocks. The surface grows by the shift of 2 and 8, or
  // the moved rectangle would reach past its edge.
  EXPECT_EQ(piece.Source.Dwords[2], (3 + 8 - 1) << 16 | (4 + 2 - 1));
  EXPECT_EQ(piece.Source.Get(piece.Source.Address), texture.Address() + 0x1'00001000);
  // The box starts at block 1 and ends at block 4, so with the shift of 2 the source spans 3 to 6.
  // The destination starts at block 0 and spans 2 to 5.
  EXPECT_EQ(EdgesOf(piece), (std::vector<float>{2, 8, 5, 11, 3, 8, 6, 11}));
}

TEST(CopySurface, InterleavedSamplesAreCopiedAsTexels) {
  // Samples widen the image before they heighten it: 2 make 2 by 1 texels of a pixel, 4 make 2 by
  // 2, 8 make 4 by 2 and 16 make 4 by 4.
  for (const auto [samples, width, height] :
       {std::array{2u, 200u, 60u}, {4u, 200u, 120u}, {8u, 400u, 120u}, {16u, 400u, 240u}}) {
    TestDevice device;
    const ResourceArgs args =
        sim::TextureArgs(Format::R32Typeless, 100, 60, ResourceFlags::DepthStencil, 1, 2);
    const sim::Resource depth = sim::Resource::Committed(device, sim::Multisampled(args, samples));
    LayoutOverride layout(depth);
    layout.Set(Query::IsInterleaved, [](const RlmLayout*) { return true; });
    CopyKernelDesc desc = RegionBetween(depth, depth, {0, 0, 0, 100, 60, 1});
    desc.Destination.Subresource = 1;
    // Rewrites the description in place, from pixels to texels, so it has to run before the plan
    // is made.
    DescribeInterleavedSamples(desc);

    const CopyKernelPlan plan = PlanCopyKernelDraw(device.Driver().GetAdapter(), desc);
    EXPECT_EQ(desc.SourceBox, (Box{0, 0, 0, width, height, 1}));
    const hw::SurfaceState target = plan.Pieces.at(0).Destination;
    EXPECT_EQ(target.Get(target.HeightMinus1), height - 1);
    EXPECT_EQ(target.Dwords[4], 1u << 18);  // The second slice, with one sample.
    EXPECT_EQ(target.Get(target.QPitchDiv4) * 4, depth.Driver().Main.LayoutResource->QPitch());
    EXPECT_EQ(plan.Shader, 5u);
  }
}

TEST(CopySurface, OneFamilyCachesByTheSideOfTheCopy) {
  DeviceSetup setup{.Info =
                        InfoWith([](AdapterInfo& info) { info.ProductFamily = ProductFamilyA; })};
  setup.Config.SelectFeatures = [](AilFeatureSet& features) {
    features.AilCopyDstUncached.Enable();
  };
  for (const bool uncached : {false, true}) {
    CopyScene scene(DirectList, setup);
    const sim::Resource& buffer = scene.Create(sim::BufferArgs(64));
    // Both sides are this one buffer, so the flag is set for source and destination alike, yet
    // only the destination's cache control is expected to change.
    buffer.Driver().AuxiliaryStateValid = uncached;
    scene.CopyBuffer(buffer, 0, buffer, 32, 1);
    const sim::StateInForce state = sim::WorkTrace(scene.ExecuteAndCheck()).Draws.at(0).State;
    EXPECT_EQ(state.Surface(hw::Stage::Pixel, 0).Get(hw::SurfaceState::Mocs),
              sim::CacheControlFor(uncached ? RlmUsage::None : RlmUsage::RenderTarget));
    EXPECT_EQ(state.Surface(hw::Stage::Pixel, 1).Get(hw::SurfaceState::Mocs),
              sim::CacheControlFor(RlmUsage::ShaderResource));
  }
}

}  // namespace
}  // namespace TORVA::test
