#include "sim/runtime/private_memory.h"

#include <cstring>

namespace TORVA::sim {

PrivateMemory::PrivateMemory(size_t size) : m_block(AllocateHostBlock(size)), m_size(size) {
  std::memset(m_block.get(), 0xCD, size);
}

}  // namespace TORVA::sim
