/*
 * Copies front to back in moves that widen as the destination becomes aligned and narrow again for
 * the tail. One cursor carries both pointers and the bytes left through all steps. Only the
 * destination is aligned; the source may be read at any address.
 */
#include "device/memory/fast_memcpy.h"

#include <cstdint>
#include <cstring>

namespace TORVA {
namespace {

struct CopyCursor {
  std::byte* To;
  const std::byte* From;
  size_t Left;

  template <size_t Width>
  void Move() {
    std::memcpy(To, From, Width);
    // Keeps the compiler from merging the moves back into one call of memcpy.
    asm volatile("" ::: "memory");
    To += Width;
    From += Width;
    Left -= Width;
  }

  template <size_t Width>
  void MoveAll() {
    while (Left >= Width) Move<Width>();
  }

  // Does not look at Left, so the caller must know that enough bytes remain.
  template <size_t Width>
  void MoveUntilAligned(size_t alignment) {
    while (reinterpret_cast<uintptr_t>(To) % alignment != 0) Move<Width>();
  }
};

}  // namespace

void FastMemcpy(void* destination, const void* source, size_t size) {
  constexpr size_t LongestUnalignedCopy = 8, LongestDwordCopy = 64;

  CopyCursor copy{static_cast<std::byte*>(destination), static_cast<const std::byte*>(source),
                  size};
  // For 100 bytes to an address 3 past a multiple of 16, the moves are 1 byte, three of 4, five of
  // 16, then 4, 2 and 1.
  if (size > LongestUnalignedCopy) {
    copy.MoveUntilAligned<1>(2);
    copy.MoveUntilAligned<2>(4);
  }
  if (copy.Left > LongestDwordCopy) {
    copy.MoveUntilAligned<4>(16);
    copy.MoveAll<128>();
    copy.MoveAll<16>();
  }
  copy.MoveAll<4>();
  copy.MoveAll<2>();
  copy.MoveAll<1>();
}

}  // namespace TORVA
