/*
 * Exercises the ledger's static, process-wide record of open objects, first on one thread and then
 * on several. Entering adds a kind and id, striking removes them, and misuse is gathered as
 * violations until taken. Both tests strike all that they enter, so each ends with an empty
 * ledger.
 */
#include "sim/common/ledger.h"

#include <gmock/gmock.h>

#include <thread>
#include <vector>

namespace TORVA::test {
namespace {

constexpr std::string_view Kind = "test object";
constexpr std::string_view OtherKind = "other test object";

TEST(Ledger, KeepsEachKindApartAndRefusesWhatIsNotOpen) {
  for (const uint64_t id : {uint64_t{0}, uint64_t{0x40}, ~uint64_t{0}}) {
    sim::Ledger::Enter(Kind, id);
    sim::Ledger::Enter(OtherKind, id);
    EXPECT_EQ(sim::Ledger::Count(Kind), 1u);
    EXPECT_EQ(sim::Ledger::Size(), 2u);
    // The repeated entry is a violation but adds no second one to strike: the next strike succeeds
    // and the one after it fails, which is the second violation.
    sim::Ledger::Enter(Kind, id);
    EXPECT_TRUE(sim::Ledger::Strike(Kind, id));
    EXPECT_FALSE(sim::Ledger::Strike(Kind, id));
    EXPECT_TRUE(sim::Ledger::Strike(OtherKind, id));
    EXPECT_EQ(sim::Ledger::Size(), 0u);
    EXPECT_EQ(sim::Ledger::TakeViolations().size(), 2u) << "made twice, released but not held";
  }
}

// Each thread strikes what the next one entered, as objects made on one thread and released on
// another are.
TEST(Ledger, LosesNothingToThreadsThatEnterAndStrikeAtOnce) {
  constexpr uint64_t Threads = 4;
  constexpr uint64_t Ids = 5000;
  std::vector<std::jthread> threads;
  for (uint64_t thread = 0; thread < Threads; ++thread) {
    threads.emplace_back([thread] {
      // The ids of different threads never meet: thread 0 enters 4, 8, 12 and thread 1 enters 5,
      // 9, 13.
      for (uint64_t id = 1; id <= Ids; ++id) sim::Ledger::Enter(Kind, id * Threads + thread);
    });
  }
  // Destroying a jthread joins it, so the counts below are read after every entry is made.
  threads.clear();
  EXPECT_EQ(sim::Ledger::Count(Kind), Threads * Ids);
  EXPECT_EQ(sim::Ledger::OpenEntries().size(), Threads * Ids);

  for (uint64_t thread = 0; thread < Threads; ++thread) {
    threads.emplace_back([thread] {
      const uint64_t next = (thread + 1) % Threads;
      for (uint64_t id = 1; id <= Ids; ++id) sim::Ledger::Strike(Kind, id * Threads + next);
    });
  }
  threads.clear();
  EXPECT_THAT(sim::Ledger::TakeViolations(), testing::IsEmpty());
  EXPECT_THAT(sim::Ledger::OpenEntries(), testing::IsEmpty());
}

}  // namespace
}  // namespace TORVA::test
