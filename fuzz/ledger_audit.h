// What every fuzz target checks after an input: no violation of the stand-ins' rules, and nothing
// left open in the ledger but what the input may keep.

#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/common/ledger.h"

namespace TORVA {

inline void AuditLedger(size_t kept = 0) {
  const bool leaked = sim::Ledger::OpenEntries().size() != kept;
  for (const std::string& violation : sim::Ledger::TakeViolations()) {
    std::fprintf(stderr, "%s\n", violation.c_str());
    std::abort();
  }
  if (leaked) std::abort();
  sim::Ledger::Clear();
}

}  // namespace TORVA
