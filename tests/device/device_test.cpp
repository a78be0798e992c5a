#include <gmock/gmock.h>

#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

TEST(DeviceCreation, FailsCleanlyAtEveryStep) {
  for (const AdapterInfo& info : {sim::DefaultAdapterInfo(), HostBackedInfo()}) {
    for (const DdiVersion version : {DdiVersion{Interface12_10}, NewestDdiVersion}) {
      SweepFailures(
          [&] {
            const TestDevice device({version, info});
          },
          {.Errors = {E_OUTOFMEMORY, E_FAIL},
           .Tolerated = {"RlmCreateRange", "RlmRegisterCommandCallbacks"}});
    }
  }
}

}  // namespace
}  // namespace TORVA::test
