// The example's frame, on the driver that is linked into the test.

#include "examples/frame/frame.h"

#include <gtest/gtest.h>

#include "tests/support/failure_sweep.h"
#include "tests/support/recording.h"

namespace TORVA::test {
namespace {

TEST(Frame, LooksTheSameOnEveryKindOfAdapter) {
  const DeviceSetup setups[] = {{},
                                {.Info = CompressionInfo()},
                                {.Info = LocalMemoryInfo()},
                                {.Info = HostBackedInfo()},
                                {.Version = {Interface12_10}},
                                WithImmediateBarriers({.Info = CompressionInfo()})};
  for (const DeviceSetup& setup : setups) {
    TestDevice device(setup);
    example::Frame frame(device);
    // Before anything is drawn, the whole target has to count as wrong. That shows the zero after
    // Render() comes from the drawing and not from a count that misses errors.
    EXPECT_EQ(frame.CountWrongPixels(), example::Width * example::Height);
    frame.Render();
    // The pointer difference prints the index of the failing setup, which works because the loop
    // takes `setup` by reference into the array.
    EXPECT_EQ(frame.CountWrongPixels(), 0u) << &setup - setups;
  }
}

TEST(Frame, SurvivesEveryFailure) {
  // The frame is a temporary that lives for one statement, so its construction, rendering and
  // destruction all fall within the swept call.
  SweepFailures({.Info = CompressionInfo()},
                [](TestDevice& device) { example::Frame(device).Render(); },
                {.Errors = {E_OUTOFMEMORY, E_FAIL},
                 .Tolerated = {"RlmCreateRange", "RlmMakeResident", "RlmCreateLayout"}});
}

}  // namespace
}  // namespace TORVA::test
