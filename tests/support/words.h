// Commands as plain dwords, for comparing with literals.
#pragma once

#include <cstdint>
#include <vector>

#include "hw/command.h"

namespace TORVA::test {

using Words = std::vector<uint32_t>;

template <class T>
Words WordsOf(const T& commands) {
  const auto dwords = hw::DwordsOf(commands);
  return {dwords.begin(), dwords.end()};
}

}  // namespace TORVA::test
