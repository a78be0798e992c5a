// CityHash. Its values end up in shader-cache keys that outlive the process, so they must never
// change.

#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace TORVA {

uint32_t CityHash32(Bytes bytes);
uint64_t CityHash64(Bytes bytes);
uint64_t Hash128To64(uint64_t low, uint64_t high);

}  // namespace TORVA
