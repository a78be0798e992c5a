// How much work of each kind a list holds. A list without any is neither closed nor submitted.

#pragma once

#include <cstdint>

namespace TORVA {

struct WorkCounters {
  uint64_t Draws = 0;
  uint64_t Dispatches = 0;  // Also metacommands and ray tracing.
  uint64_t Copies = 0;      // Also clears, resolves, discards and presents.
  uint64_t Barriers = 0;
  uint64_t Queries = 0;
  uint64_t Markers = 0;

  // Numbers the draws and dispatches for a performance tool. It does not count as work.
  uint64_t CallIndex = 0;

  bool HasWork() const { return (Draws | Dispatches | Copies | Barriers | Queries | Markers) != 0; }
};

}  // namespace TORVA
