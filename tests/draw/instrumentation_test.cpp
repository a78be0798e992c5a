// A performance tool's kernels in place of a pipeline state's, for one draw at a time.

#include <gtest/gtest.h>

#include "pipeline/graphics/graphics_pipeline_state.h"
#include "tests/support/drawing.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

constexpr uint32_t ToolStart = 0x00ABC0DE;

// One question put to the tool. Member by member equality lets a whole sequence of questions be
// compared, order included.
struct Asked {
  uint64_t Slot;
  uint64_t CallIndex;
  friend bool operator==(const Asked&, const Asked&) = default;
};

// A tool that answers its own kernel for the draw with index `draw`, and keeps all else.
ToolInterface ReplacingTool(std::vector<Asked>& asked, uint64_t draw, bool overrides = true) {
  ToolInterface tool{.Enabled = true, .ReportKernel = [](Device&, const KernelReport&) {}};
  if (overrides) {
    // The callback keeps a reference to the caller's vector, so the vector must outlive the
    // drawing that holds the tool. The tests declare it first for that reason.
    tool.OverrideKernel = [&asked, draw](Device&, uint64_t id, const ReportedCall& call) {
      asked.push_back({id & 0xF, call.CallIndex});
      return call.CallIndex == draw ? ToolStart : ToolInterface::KeepKernel;
    };
  }
  return tool;
}

TEST(Instrumentation, AReplacedKernelRunsInItsDrawOnly) {
  std::vector<Asked> asked;
  Drawing drawing({.Config = {.Tool = ReplacingTool(asked, 1)}});
  const auto& pipeline = drawing.Graphics();
  const GraphicsPipelineState& state = pipeline.Driver().AsGraphics();
  drawing.List.SetPipeline(pipeline);
  const sim::Trace written = drawing.Written([&] {
    for (int draw = 0; draw < 3; ++draw) drawing.List.Draw();
  });

  // Each draw writes the vertex and pixel commands again, before its primitive.
  EXPECT_EQ(written.Count<hw::Vs>(), 3u);
  EXPECT_EQ(written.Count<hw::Ps>(), 3u);
  const auto vs = written.All<hw::Vs>();
  const auto ps = written.All<hw::Ps>();
  // In each draw the tool is asked about slot 0, the vertex kernel, and then slot 5, the pixel
  // kernel. Replacing them in draw 1 must not stop the questions in draw 2.
  const std::vector<Asked> expected{{0, 0}, {5, 0}, {0, 1}, {5, 1}, {0, 2}, {5, 2}};
  EXPECT_EQ(asked, expected);
  for (const size_t draw : {0, 2}) {
    EXPECT_EQ(WordsOf(vs[draw]), WordsOf(state.Stages.Vs));
    EXPECT_EQ(WordsOf(ps[draw]), WordsOf(state.Stages.Ps));
  }
  // A replacement changes the start address alone. The low six bits of dword 1 stay as the
  // pipeline has them, so 0x00ABC0DE arrives as 0x00ABC0C0, and dword 2 becomes zero.
  const auto expectReplaced = [](const auto& command, const auto& original) {
    Words dwords = WordsOf(original);
    dwords[1] = (dwords[1] & 0x3F) | 0x00ABC0C0;
    dwords[2] = 0;
    EXPECT_EQ(WordsOf(command), dwords);
  };
  expectReplaced(vs[1], state.Stages.Vs);
  expectReplaced(ps[1], state.Stages.Ps);

  const sim::WorkTrace work = drawing.Run();
  ASSERT_EQ(work.Draws.size(), 3u);
  EXPECT_EQ(work.Draws[1].State.Get<hw::Vs>().Get(hw::Vs::KernelStart), 0x00ABC0C0u);
  // Draw 2 must hold the pipeline's own command again, so the replacement has to be undone in the
  // state and not merely left out.
  EXPECT_EQ(WordsOf(work.Draws[2].State.Get<hw::Vs>()), WordsOf(state.Stages.Vs));
}

TEST(Instrumentation, OffersTheKernelsOfEachStageThatRuns) {
  // Geometry accounts for slot 1, hull and domain for 2 and 3, and a dual patch kernel for 4.
  // Pixel slots depend on which widths exist, not on how many: 8 with 16 gives 5 and 7, 16 with 32
  // gives 6 and 7, and 16 alone gives 5.
  const struct {
    sim::GraphicsPipelineDesc Desc;
    std::vector<uint64_t> Slots;
  } cases[] = {
      {{}, {0, 5}},
      {{.Pixel = Program(2, {.PixelWidths = PixelWidth::Simd8 | PixelWidth::Simd16})}, {0, 5, 7}},
      {{.Pixel = Program(2, {.PixelWidths = PixelWidth::Simd16})}, {0, 5}},
      {{.Pixel = Program(2, {.PixelWidths = 7})}, {0, 5, 6, 7}},
      {{.Pixel = Program(2, {.PixelWidths = PixelWidth::Simd16 | PixelWidth::Simd32})}, {0, 6, 7}},
      {{.Hull = Program(4), .Domain = Program(5), .Geometry = Program(6)}, {0, 1, 2, 3, 5}},
      {{.Hull = Program(4), .Domain = Program(5, {.DualPatchKernel = true})}, {0, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    std::vector<Asked> asked;
    // The only draw has index 0, so 99 matches nothing and the tool keeps each kernel it is asked
    // about.
    Drawing drawing({.Config = {.Tool = ReplacingTool(asked, 99)}});
    drawing.List.SetPipeline(drawing.Graphics(c.Desc));
    drawing.List.SetTopology(c.Desc.Hull ? PrimitiveTopology(35) : PrimitiveTopology::TriangleList);
    drawing.List.Draw();
    std::vector<uint64_t> slots;
    for (const Asked& a : asked) slots.push_back(a.Slot);
    EXPECT_EQ(slots, c.Slots);
  }
}

TEST(Instrumentation, WritesTheStagesAgainWithoutAnOverrideAndNothingWhenDisabled) {
  std::vector<Asked> asked;
  const sim::GraphicsPipelineDesc all{
      .Hull = Program(4), .Domain = Program(5), .Geometry = Program(6)};
  for (const bool enabled : {true, false}) {
    ToolInterface tool = ReplacingTool(asked, 0, false);
    tool.Enabled = enabled;
    Drawing drawing({.Config = {.Tool = tool}});
    const auto& pipeline = drawing.Graphics(all);
    drawing.List.SetPipeline(pipeline);
    drawing.List.SetTopology(PrimitiveTopology(35));
    // This draw takes along whatever the bind left to be written, so the stage commands of the
    // next one are there because of the tool alone.
    drawing.List.Draw();
    const sim::Trace written = drawing.Written([&] { drawing.List.Draw(); });
    const auto names = written.Only<hw::Vs, hw::Gs, hw::Hs, hw::Ds, hw::Ps>().Names();
    if (!enabled) {
      EXPECT_TRUE(names.empty());
      continue;
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"3DSTATE_VS", "3DSTATE_GS", "3DSTATE_HS",
                                                    "3DSTATE_DS", "3DSTATE_PS"}));
    const StageState& stages = pipeline.Driver().AsGraphics().Stages;
    EXPECT_EQ(WordsOf(written.First<hw::Ds>()), WordsOf(stages.Ds));
    EXPECT_EQ(WordsOf(written.First<hw::Ps>()), WordsOf(stages.Ps));
  }
}

}  // namespace
}  // namespace TORVA::test
