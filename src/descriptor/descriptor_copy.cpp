/*
 * Copies descriptors between two lists of ranges whose boundaries need not line up, and streams
 * single descriptors past the cache. For a list copy, one cursor walks each side and both advance
 * by the same count until one reaches its end.
 */
#include "descriptor/descriptor_copy.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "base/exception.h"

namespace TORVA {
namespace {

// A position in a list of ranges, which never rests on an empty range.
class RangeCursor {
 public:
  explicit RangeCursor(const DescriptorRanges& ranges) : m_ranges(ranges) { SkipEmptyRanges(); }

  bool AtEnd() const { return m_range == m_ranges.Count; }
  uint32_t LeftInRange() const { return (m_ranges.Sizes ? m_ranges.Sizes[m_range] : 1) - m_used; }

  std::byte* Address(size_t descriptorSize) const {
    Require(m_ranges.Starts[m_range]);
    return m_ranges.Starts[m_range].Address + m_used * descriptorSize;
  }

  void Advance(uint32_t count) {
    m_used += count;
    SkipEmptyRanges();
  }

 private:
  void SkipEmptyRanges() {
    // The offset returns to 0 before the index moves on, and AtEnd is tested first so that Sizes
    // is not read past its last entry.
    for (; !AtEnd() && LeftInRange() == 0; ++m_range) m_used = 0;
  }

  const DescriptorRanges m_ranges;
  uint32_t m_range = 0;
  uint32_t m_used = 0;
};

}  // namespace

bool CopyDescriptorRanges(const DescriptorRanges& to, const DescriptorRanges& from,
                          size_t descriptorSize) {
  RangeCursor destination(to), source(from);
  if (destination.AtEnd() || source.AtEnd()) return false;
  Require(from.Starts && to.Starts);
  do {
    // Destination sizes 3, 1 and source sizes 2, 2 are copied in runs of 2, 1 and 1.
    const uint32_t count = std::min(destination.LeftInRange(), source.LeftInRange());
    std::memmove(destination.Address(descriptorSize), source.Address(descriptorSize),
                 count * descriptorSize);
    destination.Advance(count);
    source.Advance(count);
  } while (!destination.AtEnd() && !source.AtEnd());
  return true;
}

void StreamDescriptor(std::byte* to, const void* descriptor, size_t size) {
  constexpr size_t Block = sizeof(__m128i);
  const auto* from = static_cast<const std::byte*>(descriptor);

  // Streaming stores need a 16-byte aligned destination. An address ending in 8 takes 8 plain
  // bytes first, and an aligned one takes none.
  size_t done = std::min(size, -reinterpret_cast<uintptr_t>(to) % Block);
  if (done != 0) std::memcpy(to, from, done);
  for (; size - done >= Block; done += Block) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + done),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done)));
  }
  if (done != size) std::memcpy(to + done, from + done, size - done);
}

}  // namespace TORVA
