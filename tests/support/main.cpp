// Gives every test fresh stand-ins, and fails a test that leaves the driver holding something or
// lets it make a call that the real platform would refuse.

#include <gmock/gmock.h>

#include "sim/common/calls.h"
#include "sim/common/ledger.h"

namespace TORVA::test {
namespace {

class LedgerAudit : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    sim::Ledger::Clear();
    sim::Calls::Reset();
  }

  void OnTestEnd(const testing::TestInfo&) override {
    EXPECT_THAT(sim::Ledger::TakeViolations(), testing::IsEmpty());
    EXPECT_THAT(sim::Ledger::OpenEntries(), testing::IsEmpty());
  }
};

}  // namespace
}  // namespace TORVA::test

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new TORVA::test::LedgerAudit);
  return RUN_ALL_TESTS();
}
