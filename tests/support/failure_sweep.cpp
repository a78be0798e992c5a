/*
 * Repeats a scenario with the fault moved one place further each time, first through the calls and
 * then through the host allocations, until a run ends without meeting it. A stage builds the
 * surroundings, lets the scenario run with the fault armed, and tears them down again. Leaks are
 * judged only after the teardown.
 */
#include "tests/support/failure_sweep.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "device/pending_extension.h"
#include "sim/common/ledger.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

using Scenario = std::function<void()>;
// Builds a scenario's surroundings, and hands the part that may fail to its argument.
using Stage = std::function<void(const std::function<void(const Scenario&)>&)>;

enum class Victim { Call, HostAllocation };

struct Fault {
  std::string Name;
  bool MayFail;
  bool MaySucceed;
};

// A plain call must fail the run, a releasing call must not, and a tolerated one may do either. A
// failed host allocation may always fail the run, but may go unreported only if the rules say so.
std::optional<Fault> FaultThatStruck(const HostAllocationWatch& watch, const SweepRules& rules) {
  if (watch.HasFailed()) return Fault{"host allocation", true, rules.ToleratesHostAllocations};
  const auto call = sim::Calls::LastFailure();
  if (!call) return std::nullopt;
  const bool tolerated = std::ranges::count(rules.Tolerated, call->Name) != 0;
  const bool releasing = call->Kind == sim::CallKind::Releasing;
  return Fault{call->Name, tolerated || !releasing, tolerated || releasing};
}

// Answers whether the scenario came as far as the fault, and dealt with it properly.
bool RunWithFault(const Stage& stage, Victim victim, size_t index, const SweepRules& rules) {
  const std::vector<std::string> heldBefore = sim::Ledger::OpenEntries();
  HostAllocationWatch watch;
  HRESULT result = S_OK;
  std::optional<Fault> fault;
  stage([&](const Scenario& scenario) {
    sim::Calls::Reset();
    // Armed only here, so index 0 is the scenario's own first call or allocation and not one of
    // the stage's.
    victim == Victim::Call ? sim::Calls::FailAny(index) : watch.Fail(index);
    result = Guard(scenario);
    // Read before the disarming below, which clears the record of what failed.
    fault = FaultThatStruck(watch, rules);
    sim::Calls::Reset();
    // Puts the failure out of reach of the teardown. Half the range leaves room for the count that
    // is added to it.
    watch.Fail(SIZE_MAX / 2);
  });
  PendingExtension::Arm({}, {});  // The slot's weak reference would count as a leak.

  SCOPED_TRACE(testing::Message() << "fault " << index << ": " << (fault ? fault->Name : "none"));
  if (result == S_OK) {
    EXPECT_TRUE(!fault || fault->MaySucceed) << "the failure went unreported";
  } else {
    EXPECT_TRUE(fault && fault->MayFail) << "the run should have succeeded";
    EXPECT_THAT(rules.Errors, testing::Contains(result));
  }
  EXPECT_THAT(sim::Ledger::TakeViolations(), testing::IsEmpty());
  EXPECT_EQ(sim::Ledger::OpenEntries(), heldBefore);
  EXPECT_EQ(watch.Live(), 0u) << "host memory leaked";
  // False ends the sweep, either because the index lies past the last fault or because a check has
  // failed.
  return fault && !testing::Test::HasFailure();
}

void Sweep(const Stage& stage, const SweepRules& rules) {
  // This run also makes whatever the process keeps for good.
  stage([](const Scenario& scenario) { EXPECT_EQ(Guard(scenario), S_OK) << "without any fault"; });

  size_t faults = 0;
  for (const Victim victim : {Victim::Call, Victim::HostAllocation}) {
    // A scenario with three calls is run with indices 0 to 3; the last meets no fault, so three
    // are counted.
    for (size_t index = 0; RunWithFault(stage, victim, index, rules); ++index) ++faults;
  }
  EXPECT_TRUE(faults > 0 || testing::Test::HasFailure()) << "the scenario has nothing to fail";
}

}  // namespace

void SweepFailures(const std::function<void()>& scenario, const SweepRules& rules) {
  Sweep([&](const auto& run) { run(scenario); }, rules);
}

void SweepFailures(const DeviceSetup& setup, const std::function<void(TestDevice&)>& scenario,
                   const SweepRules& rules) {
  Sweep(
      [&](const auto& run) {
        // Made outside the part that may fail, and destroyed after the fault is disarmed.
        TestDevice device(setup);
        run([&] { scenario(device); });
      },
      rules);
}

}  // namespace TORVA::test
