#include <gtest/gtest.h>

#include "tests/support/drawing.h"

namespace TORVA::test {
namespace {

TEST(Draw, Smoke) {
  Drawing d;
  d.List.SetPipeline(d.Graphics());
  d.List.SetGraphicsConstant(0, 5);
  d.List.Draw();
  d.List.SetPipeline(d.Compute());
  d.List.SetComputeConstant(0, 6);
  d.List.Dispatch();
  d.List.SetPipeline(d.Graphics());
  d.List.Draw();
  const auto work = d.Run();
  EXPECT_EQ(work.Draws.at(0).Constants(hw::Stage::Pixel).at(0), 5u);
  EXPECT_EQ(work.Dispatches.at(0).Constants.at(0), 6u);
}

}  // namespace
}  // namespace TORVA::test
