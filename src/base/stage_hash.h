// The lookup2 hash, fed one word at a time with its whole state carried from word to word. Its
// values end up in shader-cache keys that outlive the process, so they must never change.

#pragma once

#include <cstdint>
#include <cstring>

#include "base/bits.h"
#include "base/bytes.h"

namespace TORVA {

struct StageHash {
  uint32_t A = 0x428A2F98;
  uint32_t B = 0x71374491;
  uint32_t C = 0xB5C0FBCF;

  constexpr void AddWord(uint32_t word) {
    A ^= word;
    Mix();
  }

  constexpr void AddU64(uint64_t value) {
    AddWord(Low32(value));
    AddWord(High32(value));
  }

  // A tail of one to three bytes is padded with zeros. The length itself is not absorbed.
  void MixWords(Bytes bytes) {
    for (; bytes.size() >= sizeof(uint32_t); bytes = bytes.subspan(sizeof(uint32_t))) {
      AddWord(LoadUnaligned<uint32_t>(bytes.data()));
    }
    if (bytes.empty()) return;
    uint32_t tail = 0;
    std::memcpy(&tail, bytes.data(), bytes.size());
    AddWord(tail);
  }

  constexpr uint64_t Value() const { return uint64_t{B} << 32 | C; }
  constexpr bool IsEmpty() const { return Value() == StageHash().Value(); }

 private:
  constexpr void Mix() {
    Round(13, 8, 13);
    Round(12, 16, 5);
    Round(3, 10, 15);
  }

  constexpr void Round(unsigned shiftC, unsigned shiftA, unsigned shiftB) {
    A = (A - B - C) ^ (C >> shiftC);
    B = (B - C - A) ^ (A << shiftA);
    C = (C - A - B) ^ (B >> shiftB);
  }
};

// The hash of the whole words alone: a tail of one to three bytes is dropped.
inline uint64_t HashWords(Bytes bytes) {
  StageHash hash;
  hash.MixWords(bytes.first(AlignDown(bytes.size(), sizeof(uint32_t))));
  return hash.Value();
}

}  // namespace TORVA
