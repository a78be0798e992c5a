// The container in which applications hand over compiled shaders. Its bytes are untrusted.

#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "base/bytes.h"

namespace TORVA {

constexpr uint32_t FourCharacterCode(const char (&text)[5]) {
  return uint32_t(text[0]) | uint32_t(text[1]) << 8 | uint32_t(text[2]) << 16 |
         uint32_t(text[3]) << 24;
}

// The data of each chunk by its code. Of several chunks with one code the last counts.
using DxbcChunks = std::map<uint32_t, Bytes>;

// `bytes` runs from the container's start to the end of readable memory. Bytes that are no
// container have no chunks; a table or chunk that leaves them throws E_INVALIDARG.
DxbcChunks ParseDxbcContainer(Bytes bytes);

// The container's program, in the length that it gives itself, which is all that the compiler goes
// by. Throws E_INVALIDARG when that leaves `bytes`.
std::optional<Bytes> FindDxbcProgramChunk(Bytes bytes);

}  // namespace TORVA
