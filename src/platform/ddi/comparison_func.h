// The comparison of depth tests, stencil tests and comparing samplers.

#pragma once

#include <cstdint>

namespace TORVA {

enum class ComparisonFunc : uint32_t {
  Never = 1,
  Less,
  Equal,
  LessEqual,
  Greater,
  NotEqual,
  GreaterEqual,
  Always,
};

}  // namespace TORVA
