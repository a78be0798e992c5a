/*
 * Checks the exact command dwords a command list writes for topology, index buffers, vertex
 * buffers and stream output targets, along with what a later draw writes again. Each test makes
 * its own recording or drawing, issues state calls, captures the resulting trace and compares it
 * with literal dwords. Cache control bits come from the adapter under test, so they are merged
 * into the expected values at run time. The restore tests set the driver's restore mask by hand
 * before drawing, because the draw is what writes the pending state.
 */
#include <gmock/gmock.h>

#include "tests/support/drawing.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

// Returns the bits unshifted; callers move them to the field's position, which is bit 0 for index
// buffers, 16 for vertex buffers and 22 for stream output.
uint32_t InputMocs(const Recording& recording, CachePolicy policy) {
  return recording.Driver().GetAdapter().CacheControl(policy);
}

TEST(InputAssembly, EncodesEachTopology) {
  // Values 4 and 6 pass through, 10, 13 and 33 to 64 drop by one, and 0, 7, 32 and 65 fall back to
  // 1. Neighbours 0 and 1 both encode as 1 yet each expects its own command, so equal codes must
  // not be merged.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 1},   {1, 1},   {4, 4},   {6, 6},
                                                 {7, 1},   {10, 9},  {13, 12}, {32, 1},
                                                 {33, 32}, {64, 63}, {65, 1}};
  Recording recording;
  Commands expected;
  for (const auto& [topology, code] : cases) {
    recording.List.SetTopology(PrimitiveTopology(topology));
    expected.push_back({0x784B0000, code});
  }
  EXPECT_EQ(recording.Finish().Only<hw::VfTopology>().Commands(), expected);
}

TEST(InputAssembly, ForcedPatchesFollowTheTopologyOnceEvenInARestore) {
  DeviceSetup setup;
  // The feature must be selected in the setup before the drawing is built from it.
  setup.Config.SelectFeatures = [](AilFeatureSet& set) { set.AilCheckInputTopology.Enable(); };
  Drawing drawing(setup);
  CommandList& list = drawing.Driver();
  drawing.List.SetPipeline(drawing.Graphics({.Hull = Program(3), .Domain = Program(4)}));
  const Commands listThenPatches{{0x784B0000, 4}, {0x784B0000, 34}};

  EXPECT_EQ(drawing.Written([&] { drawing.List.SetTopology(PrimitiveTopology::TriangleList); })
                .Commands(),
            listThenPatches);
  EXPECT_EQ(list.Draw.Topology, PrimitiveTopology::TriangleList);
  // The restore copy holds the forced patch topology, 35, which encodes as 34, while the draw
  // state keeps the requested triangle list.
  EXPECT_EQ(list.Restore.Topology, PrimitiveTopology(35));

  // Puts the requested topology back in the saved state, so the draw has to add the patch command
  // itself, and exactly once.
  list.Restore.Topology = PrimitiveTopology::TriangleList;
  list.Restore.Mask = RestoreMask::Topology;
  EXPECT_EQ(drawing.Written([&] { drawing.List.Draw(); }).Only<hw::VfTopology>().Commands(),
            listThenPatches);
}

TEST(InputAssembly, IndexBuffers) {
  for (const bool familyA : {false, true}) {
    Drawing drawing({.Info = InfoWith([&](AdapterInfo& info) {
                       if (familyA) info.ProductFamily = ProductFamilyA;
                     })});
    const uint32_t mocs =
        InputMocs(drawing, familyA ? CachePolicy::IndexBufferFamilyA : CachePolicy::IndexBuffer);
    const sim::Trace written = drawing.Written([&] {
      drawing.List.SetIndexBuffer({0x800000000000, 96, Format::R32Uint});
      drawing.List.SetIndexBuffer({0x1002, 6, Format::R16Uint});
      drawing.List.SetIndexBuffer({0x1001, 3, Format::R8Uint});
      drawing.List.SetIndexBuffer({0x1000, 6, Format::Unknown});
      drawing.List.Check(ListDdi::IASetIndexBuffer, nullptr);
    });
    // Bit 47 of the first address is extended upward, giving a high dword of 0xFFFF8000. An
    // unknown format and a null view both produce an all-zero body, without even the cache bits.
    EXPECT_EQ(written.Commands(), (Commands{{0x780A0003, 0xA00 | mocs, 0, 0xFFFF8000, 96},
                                            {0x780A0003, 0x900 | mocs, 0x1002, 0, 6},
                                            {0x780A0003, 0x800 | mocs, 0x1001, 0, 3},
                                            {0x780A0003, 0, 0, 0, 0},
                                            {0x780A0003, 0, 0, 0, 0}}));
  }
}

TEST(InputAssembly, VertexBuffers) {
  Drawing drawing;
  const uint32_t mocs = InputMocs(drawing, CachePolicy::VertexBuffer) << 16;
  const sim::Trace written = drawing.Written([&] {
    drawing.List.SetVertexBuffers({{0x800000001000, 48, 0x100C}, {0x2000, 0, 4}}, 2);
    drawing.List.Check(ListDdi::IASetVertexBuffers, 1, 1, nullptr);
    drawing.List.SetVertexBuffers({});
  });
  // The slot sits at bit 26, so slot 2 gives 0x08000000, and stride 0x100C keeps only 0x00C. Zero
  // size adds 0x2000 but keeps the address; the null view for slot 1 clears it. The empty call
  // writes nothing.
  EXPECT_EQ(written.Commands(), (Commands{{0x78080007, 0x0A00400C | mocs, 0x1000, 0xFFFF8000, 48,
                                           0x0E006004 | mocs, 0x2000, 0, 0},
                                          {0x78080003, 0x04006000, 0, 0, 0}}));
}

TEST(InputAssembly, OnlyVertexBufferZeroIsSavedAndRestored) {
  Drawing drawing;
  drawing.List.SetPipeline(drawing.Graphics());
  drawing.List.SetVertexBuffers({{0x1000, 48, 16}, {0x2000, 48, 16}});
  drawing.Driver().Restore.Mask = RestoreMask::VertexBuffer0;
  // Neither a bind at slot 1 nor an empty one may disturb the saved slot 0, so the draw must still
  // write address 0x1000.
  drawing.List.SetVertexBuffers({{0x3000, 48, 16}}, 1);
  drawing.List.SetVertexBuffers({});

  const sim::Trace restored =
      drawing.Written([&] { drawing.List.Draw(); }).Only<hw::VertexBuffers>();
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_THAT(restored[0].Dwords, ElementsAre(0x78080003, testing::_, 0x1000, 0, 48));
  EXPECT_EQ(drawing.Driver().Restore.Mask, RestoreMask::None);
}

TEST(StreamOutputTargets, EnabledSlotsAreSentAgainByEachDraw) {
  Drawing drawing;
  drawing.List.SetPipeline(drawing.Graphics());
  const uint32_t mocs = InputMocs(drawing, CachePolicy::StreamOutput) << 22;
  const auto disabled = [&](uint32_t header) {
    return std::vector<uint32_t>{header, mocs, 0, 0, 0, 0, 0, 0};
  };
  const std::vector<uint32_t> enabled{0x78620006, 0x80300000 | mocs, 0x1000, 0x8000, 1024, 0x2000,
                                      0x8000,     0xFFFFFFFF};
  // Only the middle view is enabled: the first has address zero and the last is smaller than four
  // bytes. Its address loses the low two bits and the top sixteen, and its size becomes 4100 / 4 -
  // 1 = 1024.
  const StreamOutputBufferView views[] = {
      {0, 4096, 0x2000}, {0xFFFF800000001003, 4100, 0x800000002000}, {0x1000, 3, 0x2000}};
  const auto sentByDraw = [&] {
    return drawing.Written([&] { drawing.List.Draw(); }).Only<hw::SoBuffer>().Commands();
  };

  EXPECT_EQ(
      drawing.Written([&] { drawing.List.Check(ListDdi::SOSetTargets, 1, 3, views); }).Commands(),
      (Commands{disabled(0x78610006), enabled, disabled(0x78630006)}));
  EXPECT_EQ(sentByDraw(), Commands{enabled});

  // Slot 2 plus three views runs past the four slots, and UINT32_MAX plus 3 would wrap to 2 in 32
  // bits. Both must be rejected whole, with one error and no commands.
  for (const uint32_t startSlot : {2u, UINT32_MAX}) {
    EXPECT_TRUE(
        drawing.Written([&] { drawing.List.Call(ListDdi::SOSetTargets, startSlot, 3, views); })
            .empty());
    EXPECT_THAT(drawing.List.TakeErrors(), ElementsAre(E_INVALIDARG));
  }

  // A null array disables all four slots, leaving the next draw nothing to resend.
  drawing.List.Check(ListDdi::SOSetTargets, 0, 4, nullptr);
  EXPECT_EQ(sentByDraw(), Commands{});
}

}  // namespace
}  // namespace TORVA::test
