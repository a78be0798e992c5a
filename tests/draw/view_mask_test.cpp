/*
 * Tests which of a pipeline's views a command list renders. The mask is set on the list and
 * reaches either the replication state or, for replayed views, the instance count. It is observed
 * in the words that a call writes or in the traced draws. Pipelines without masking ignore it, and
 * a list that sets no mask renders all views.
 */
#include <gmock/gmock.h>

#include "tests/support/drawing.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

// The three views answer to mask bits 0 to 2.
sim::GraphicsPipelineDesc ThreeViews(ViewInstancingMode mode, bool masked = true) {
  return {.Vertex = Program(10 + ToUnderlying(mode), {.ViewMode = mode, .ViewId = true}),
          .Views = {{1, 4}, {2, 5}, {3, 6}},
          .ViewFlags = masked ? ViewInstancingDesc::EnableMasking : 0};
}

std::vector<uint32_t> ReplicaMasks(const sim::WorkTrace& work) {
  std::vector<uint32_t> masks;
  for (const sim::TracedDraw& draw : work.Draws)
    masks.push_back(draw.State.Get<hw::PrimitiveReplication>().Dwords[1] >> 16);
  return masks;
}

TEST(ViewMask, RewritesTheReplicationOfAMaskedPipelineWhenItChanges) {
  Drawing drawing;
  const auto setMask = [&](uint32_t mask) {
    return drawing.Written([&] { drawing.List.Check(ListDdi::SetViewInstanceMask, mask); })
        .Dwords();
  };
  EXPECT_EQ(setMask(1), Words{});
  drawing.List.SetPipeline(drawing.Compute());
  EXPECT_EQ(setMask(1), Words{});
  drawing.List.SetPipeline(drawing.Graphics(ThreeViews(ViewInstancingMode::Replication, false)));
  EXPECT_EQ(setMask(1), Words{});

  drawing.List.SetPipeline(drawing.Graphics(ThreeViews(ViewInstancingMode::Replication)));
  // The list has held mask 1 since the first call, so nothing changes.
  EXPECT_EQ(setMask(1), Words{});
  // Views 0 and 2 are on. Each view has four bits, zero when it is masked out: the first numbers 1
  // and 3 give 0x301, the second numbers 4 and 6 give 0x604.
  EXPECT_EQ(setMask(0b1101), (Words{0x786C0004, 0x000D0002, 0x301, 0, 0x604, 0}));
  // Only the low 16 bits count, and they are still 0xD.
  EXPECT_EQ(setMask(0x1000D), Words{});
  EXPECT_EQ(setMask(0b0111), (Words{0x786C0004, 0x00070002, 0x321, 0, 0x654, 0}));
}

TEST(ViewMask, ChoosesTheViewsThatADrawReplays) {
  Drawing drawing;
  drawing.List.SetPipeline(drawing.Graphics(ThreeViews(ViewInstancingMode::Replay)));
  // Mask 0b110 replays five instances for two views, which makes 10. In 0b1001 bit 3 names no
  // view, so view 0 alone is left.
  for (const uint32_t mask : {0b110, 0b1001}) {
    drawing.List.Check(ListDdi::SetViewInstanceMask, mask);
    drawing.List.Draw(3, 5);
  }
  const sim::WorkTrace work = drawing.Run();
  EXPECT_EQ(work.Draws.at(0).Primitive.Get(hw::Primitive::InstanceCount), 10u);
  EXPECT_EQ(work.Draws.at(1).Primitive.Get(hw::Primitive::InstanceCount), 5u);
}

TEST(ViewMask, ListsThatShareAPipelineEachRenderTheirOwnViews) {
  Drawing drawing;
  const auto& pipeline = drawing.Graphics(ThreeViews(ViewInstancingMode::Replication));
  // The last list sets no mask and must not inherit 0b101 through the shared pipeline.
  const std::optional<uint32_t> masks[] = {0b010, 0b010, 0b101, std::nullopt};
  for (const std::optional<uint32_t> mask : masks) {
    sim::CommandList list(drawing.Device);
    list.SetGraphicsRoot(drawing.Root);
    list.SetPipeline(pipeline);
    if (mask) list.Check(ListDdi::SetViewInstanceMask, *mask);
    list.Draw();
    list.Close();
    EXPECT_THAT(ReplicaMasks(sim::WorkTrace(drawing.Queue.Execute(list))),
                testing::ElementsAre(mask.value_or(0b111)));
  }
}

TEST(ViewMask, HoldsForEveryMaskedPipelineThroughBindsAndPipelineSwitches) {
  Drawing drawing;
  const auto& masked = drawing.Graphics(ThreeViews(ViewInstancingMode::Replication));
  const auto& twin = drawing.Graphics(ThreeViews(ViewInstancingMode::Replication));
  const auto& unmasked = drawing.Graphics(ThreeViews(ViewInstancingMode::Replication, false));
  drawing.List.Check(ListDdi::SetViewInstanceMask, 0b100);
  for (const auto* pipeline : {&masked, &twin, &unmasked, &masked}) {
    drawing.List.SetPipeline(*pipeline);
    drawing.List.Draw();
  }
  // A pipeline of the driver's own comes between, so the fifth draw has to bring back the masked
  // one with its mask.
  drawing.Driver().SelectPipeline(PipelineKind::Blit);
  drawing.List.Draw();
  EXPECT_THAT(ReplicaMasks(drawing.Run()), testing::ElementsAre(0b100, 0b100, 0b111, 0b100, 0b100));
}

}  // namespace
}  // namespace TORVA::test
