/*
 * Forwards to the CityHash routines of Abseil and FarmHash, so an update of either library that
 * altered their results would alter the stored keys.
 */
#include "base/hash.h"

#include <absl/hash/internal/city.h>
#include <farmhash.h>

namespace TORVA {

uint32_t CityHash32(Bytes bytes) {
  return absl::hash_internal::CityHash32(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

uint64_t CityHash64(Bytes bytes) {
  return absl::hash_internal::CityHash64(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

uint64_t Hash128To64(uint64_t low, uint64_t high) {
  return util::Hash128to64(util::Uint128(low, high));
}

}  // namespace TORVA
