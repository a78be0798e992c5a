// The GPU keeps the bounds of every buffer view that a kernel gets: the metacommands' tests trust
// that a kernel which strays outside its buffers cannot pass unseen.

#include <gmock/gmock.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "sim/gpu/opencl_runner.h"

namespace TORVA::test {
namespace {

constexpr std::string_view Source = R"(
__kernel void touch(__global uint* data, __global uint* other, int index, uint write) {
  if (write) data[index] = 7; else other[0] = data[index];
}
__kernel void peek(__constant uint* data, __global uint* other, int index, uint write) {
  other[0] = data[index];
}
__kernel void add(__global uint* data, __global const uint* step) {
  data[get_global_id(0)] += step[0];
}
)";

std::vector<std::byte> Words(std::vector<uint32_t> words) {
  std::vector<std::byte> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

// Touches element `index` of a view of five words, beside a second view of one word.
void Touch(int index, bool write, std::string_view kernel = "touch") {
  std::vector<std::byte> data = Words({1, 2, 3, 4, 5}), other = Words({0});
  const std::span<std::byte> regions[] = {data, other};
  const sim::OpenClArgument arguments[] = {
      sim::OpenClArgument::Buffer(0), sim::OpenClArgument::Buffer(1),
      sim::OpenClArgument::Scalar(static_cast<uint32_t>(index)),
      sim::OpenClArgument::Scalar(write)};
  const std::string names[] = {"the data", "the other"};
  sim::RunOpenClKernel({kernel, Source, ""}, arguments, regions, {1, 1, 1}, names);
}

TEST(OpenClBounds, KernelsInsideTheirViewsRun) {
  std::vector<std::byte> data = Words({1, 2, 3}), step = Words({10});
  const std::span<std::byte> regions[] = {data, step};
  const sim::OpenClArgument arguments[] = {sim::OpenClArgument::Buffer(0),
                                           sim::OpenClArgument::Buffer(1)};
  sim::RunOpenClKernel({"add", Source, ""}, arguments, regions, {3, 1, 1});
  EXPECT_EQ(data, Words({11, 12, 13}));

  // The first and the last element of the view are within it.
  EXPECT_NO_THROW(Touch(0, false));
  EXPECT_NO_THROW(Touch(4, true));
  EXPECT_NO_THROW(Touch(4, false, "peek"));
}

TEST(OpenClBounds, AnAccessPastAViewStopsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Touch(5, false),
               "GPU fault: a read of byte 20 of the data of the kernel touch, which holds 20 "
               "bytes: the kernel went outside its view");
  EXPECT_DEATH(Touch(6, true), "GPU fault: a write of byte 24 of the data of the kernel touch");
  // Far below the view, where the page before it ends.
  EXPECT_DEATH(Touch(-2048, false), "GPU fault: a read of byte -8192 of the data");
  // Just before the view, which shares its page with padding in the first run; the second run
  // places the view's start against inaccessible memory.
  EXPECT_DEATH(Touch(-1, false), "GPU fault: a read of byte -4 of the data of the kernel touch");
  // A constant buffer is a view like any other.
  EXPECT_DEATH(Touch(5, false, "peek"),
               "GPU fault: a read of byte 20 of the data of the kernel peek");
}

// No kernel gets memory but through the views: one that takes an image or local memory is
// refused before it runs.
TEST(OpenClBounds, KernelsThatTakeNoViewOrWordAreRefused) {
  constexpr std::string_view Refused = R"(
__kernel void sized(__global uint* data, image2d_t image) { data[0] = get_image_width(image); }
__kernel void shared(__global uint* data, __local uint* scratch) { data[0] = scratch[0]; }
)";
  for (const auto& [kernel, type] : {std::pair{"sized", "image2d_t"}, {"shared", "uint*"}}) {
    std::vector<std::byte> data = Words({0}), other = Words({0});
    const std::span<std::byte> regions[] = {data, other};
    const sim::OpenClArgument arguments[] = {sim::OpenClArgument::Buffer(0),
                                             sim::OpenClArgument::Buffer(1)};
    EXPECT_THAT(
        [&] {
          sim::RunOpenClKernel({kernel, Refused, ""}, arguments, regions, {1, 1, 1});
        },
        testing::ThrowsMessage<sim::OpenClError>(testing::HasSubstr(
            "argument 1, of type " + std::string(type) + ", is neither a buffer nor a word")));
  }
}

// A handler that watched for faults before the GPU's, and returns, so that the access is repeated.
void ReturnAtOnce(int) {
  constexpr char text[] = "passed on\n";
  const ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
  (void)ignored;
  // Ends a process that would wait or return for ever.
  static std::atomic<bool> timed{false};
  if (!timed.exchange(true)) alarm(20);
}

TEST(OpenClBounds, AFaultIsReportedOnceAndPassedOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Built first, so that the handler stands right before the GPU's.
        sim::SignatureOf({"touch", Source, ""});
        signal(SIGSEGV, ReturnAtOnce);
        Touch(5, false);
      },
      testing::KilledBySignal(SIGSEGV),
      "GPU fault: a read of byte 20 of the data of the kernel touch, which holds 20 bytes: the "
      "kernel went outside its view.\npassed on\n$");
}

TEST(OpenClBounds, AWriteJustBeforeAViewFailsTheRun) {
  EXPECT_THAT([] { Touch(-1, true); },
              testing::ThrowsMessage<sim::OpenClError>(
                  testing::HasSubstr("the kernel wrote before the data of the kernel touch")));
}

}  // namespace
}  // namespace TORVA::test
