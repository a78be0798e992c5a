// What every fuzz target checks after an input: no violation of the stand-ins' rules, and nothing
// left open in the ledger but what the input may keep.

#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/common/ledger.h"

namespace TORVA {

// A violation ends the run with a trap rather than abort(): once the OpenCL runtime has loaded its
// compiler, that compiler's signal handlers stand before the fuzzer's, and they let abort() end the
// process before the fuzzer has kept the input; a trap reaches the fuzzer's handler after them.
[[noreturn]] inline void StopOnViolation() { __builtin_trap(); }

inline void AuditLedger(size_t kept = 0) {
  const bool leaked = sim::Ledger::OpenEntries().size() != kept;
  for (const std::string& violation : sim::Ledger::TakeViolations()) {
    std::fprintf(stderr, "%s\n", violation.c_str());
    StopOnViolation();
  }
  if (leaked) StopOnViolation();
  sim::Ledger::Clear();
}

}  // namespace TORVA
