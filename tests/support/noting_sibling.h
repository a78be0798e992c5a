// A video sibling's device table that only notes which of its slots the driver calls.

#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/ddi/device_ddis.h"
#include "platform/ddi/tables.h"
#include "sim/common/calls.h"

namespace TORVA::test {
namespace detail {

inline std::vector<uint32_t> g_siblingCalls;

template <uint32_t Position, class Result, class... Params>
void AddNotingEntry(DeviceFuncs& table, Slot<Result(Params...)> slot) {
  table.Set(slot, [](Params...) {
    const sim::StandInScope scope;
    g_siblingCalls.push_back(Position);
    return Result();
  });
}

}  // namespace detail

template <auto... Ddis>
DeviceFuncs NotingSibling() {
  DeviceFuncs table;
  (detail::AddNotingEntry<Ddis.Position>(table, Ddis), ...);
  return table;
}

// The positions of the slots called since the last time, in order.
inline std::vector<uint32_t> TakeSiblingCalls() {
  return std::exchange(detail::g_siblingCalls, {});
}

}  // namespace TORVA::test
