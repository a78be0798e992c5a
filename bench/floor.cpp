/*
 * Times plain memset or memcpy calls made through a hidden pointer, each on its own slice of two
 * buffers. The buffers are static and keep their memory between runs, with no lock, so only one
 * thread may measure at a time.
 */
#include "bench/floor.h"

#include <cstring>
#include <vector>

namespace TORVA::bench {
namespace {

using BareCall = void (*)(std::byte* to, const std::byte* from, size_t size);

void BareWrite(std::byte* to, const std::byte*, size_t size) { std::memset(to, 1, size); }
void BareCopy(std::byte* to, const std::byte* from, size_t size) { std::memcpy(to, from, size); }

double TimeBareCalls(BareCall call, size_t size, size_t calls) {
  static std::vector<std::byte> to, from;
  // Grown before the clock starts; new bytes are zeroed, which touches their pages.
  to.resize(size * calls);
  from.resize(size * calls);
  return Seconds([&] {
    for (size_t i = 0; i < calls; ++i) call(to.data() + i * size, from.data() + i * size, size);
  });
}

}  // namespace

double WriteFloor(size_t bytesPerCall, size_t calls) {
  return TimeBareCalls(Opaque(BareWrite), bytesPerCall, calls);
}

double CopyFloor(size_t bytesPerCall, size_t calls) {
  return TimeBareCalls(Opaque(BareCopy), bytesPerCall, calls);
}

}  // namespace TORVA::bench
