// Runs a scenario again and again, failing each of its calls into the runtime and the libraries and
// each of the driver's host allocations in turn. Every run must end with the proper error, without
// a violation, with an empty ledger and with no host memory left.
//
// A scenario throws the driver's failure as an Exception, as the stand-in runtime's client does.

#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "tests/support/device.h"

namespace TORVA::test {

struct SweepRules {
  // What a failed run may end with. A failed call answers E_OUTOFMEMORY.
  std::vector<HRESULT> Errors = {E_OUTOFMEMORY};
  // Calls after whose failure a run may succeed or fail. Of the others, a releasing call must go
  // unreported and the rest must fail the run.
  std::vector<std::string> Tolerated;
  bool ToleratesHostAllocations = false;
};

// For a scenario that opens and closes all that it needs.
void SweepFailures(const std::function<void()>& scenario, const SweepRules& rules = {});

// Every run gets a new device, whose own creation and destruction do not fail.
void SweepFailures(const DeviceSetup& setup, const std::function<void(TestDevice&)>& scenario,
                   const SweepRules& rules = {});

}  // namespace TORVA::test
