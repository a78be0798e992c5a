// Descriptors as plain dwords, for comparing with literals.

#pragma once

#include <cstring>

#include "platform/ddi/descriptor_heap.h"
#include "tests/support/words.h"

namespace TORVA::test {

inline Words WordsAt(const std::byte* bytes, size_t count) {
  Words words(count);
  std::memcpy(words.data(), bytes, count * sizeof(uint32_t));
  return words;
}

// Makes the address in two dwords count from `base`.
inline Words RelativeTo(uint64_t base, size_t dword, Words words) {
  const uint64_t offset = (uint64_t{words[dword + 1]} << 32 | words[dword]) - base;
  words[dword] = static_cast<uint32_t>(offset);
  words[dword + 1] = static_cast<uint16_t>(offset >> 32);
  return words;
}

inline Words PaddedTo(size_t count, Words words) {
  words.resize(count);
  return words;
}

inline const Words NullSurfaceWords =
    PaddedTo(16, {0xE31D4000, 0x80000000, 0, 0, 0, 0, 0, 0x09770000});

}  // namespace TORVA::test
