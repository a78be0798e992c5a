/*
 * Fills new handle memory with a repeated byte, so that HoldsObject can tell a pointer written by
 * the driver from one never touched.
 */
#include "sim/runtime/private_memory.h"

#include <cstring>

namespace TORVA::sim {
namespace {

constexpr uintptr_t UntouchedWord = 0xCDCD'CDCD'CDCD'CDCD;

}  // namespace

PrivateMemory::PrivateMemory(size_t size) : m_block(AllocateHostBlock(size)), m_size(size) {
  std::memset(m_block.get(), UntouchedWord & 0xFF, size);
}

bool PrivateMemory::HoldsObject() const {
  // Memory too small for a handle area is not read.
  if (!m_block || m_size < sizeof(DdiHandleArea)) return false;
  return Area()->Object && reinterpret_cast<uintptr_t>(Area()->Object) != UntouchedWord;
}

}  // namespace TORVA::sim
