// The walker is the other tests' judge, so it must refuse what the hardware would.

#include "sim/gpu/walker.h"

#include <gmock/gmock.h>

namespace TORVA::test {
namespace {

// Call is Jump with bit 22 set, which makes the target a second-level batch. Both take three
// dwords.
constexpr uint32_t Jump = 0x18800101, Call = 0x18C00101, End = 0x05000000;

// The dwords lie at GPU address 0.
sim::Trace WalkDwords(std::vector<uint32_t> dwords) {
  const std::span<std::byte> memory = std::as_writable_bytes(std::span(dwords));
  return sim::Walk(
      [&](GpuAddress address) { return memory.subspan(std::min(address, memory.size())); }, 0);
}

TEST(Walker, ReturnsFromEachCallOfASecondLevelBatch) {
  std::vector<GpuAddress> addresses;
  // The calls stand at bytes 0 and 12, the outer End at 24, the Jump at 28 and the inner End at
  // 40. The Jump stays on the second level, so the End at 40 returns behind the latest call: first
  // to 12, then to 24.
  for (const auto& command : WalkDwords({Call, 28, 0, Call, 28, 0, End, Jump, 40, 0, End}))
    addresses.push_back(command.Address);
  EXPECT_THAT(addresses, testing::ElementsAre(0, 28, 40, 12, 28, 40, 24));
}

TEST(Walker, RefusesBrokenBatches) {
  // 0x11000001 states three dwords, its low byte plus two, so two dwords run short and 0x11000003
  // is too long. In the "second-level" case the call at byte 12 is reached through the first call.
  const std::pair<std::vector<uint32_t>, const char*> cases[] = {
      {{0x7FFF0000, 0, End}, "unknown command header"},
      {{0x11000003, 0, 0, 0, 0, End}, "wrong command length"},
      {{0x11000001, 0}, "runs past its buffer"},
      {{Jump, 0x1000, 0}, "unmapped"},
      {{0, Jump, 0, 0}, "endless loop"},
      {{Call, 12, 0, Call, 24, 0, End}, "second-level"},
      {{sim::UnwrittenDword, End}, "unwritten batch space"},
      {{0x11000001, 0x2400, sim::UnwrittenDword, End}, "partly unwritten"},
  };
  for (const auto& test : cases) {
    EXPECT_THAT([&] { WalkDwords(test.first); },
                testing::ThrowsMessage<sim::GpuFault>(testing::HasSubstr(test.second)));
  }
}

}  // namespace
}  // namespace TORVA::test
