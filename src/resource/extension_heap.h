// The host buffer that stands in for GPU memory under an extension heap. The heap and its resource
// share it, and a thread whose pending record lies in it holds a weak reference.

#pragma once

#include <cstdint>
#include <memory>

#include "base/bits.h"
#include "base/bytes.h"
#include "base/memory.h"
#include "device/pending_extension.h"

namespace TORVA {

class ExtensionHeap : Immovable {
 public:
  ExtensionHeap() = default;
  ~ExtensionHeap() { PendingExtension::Clear(); }

  // The buffer is zero-filled.
  void AllocateHostBuffer(uint64_t size) {
    Require(Fits32(size), E_OUTOFMEMORY);
    m_buffer.reset(new std::byte[size]());
    m_size = size;
  }

  MutableBytes Buffer() const { return {m_buffer.get(), m_size}; }

 private:
  std::unique_ptr<std::byte[]> m_buffer;
  size_t m_size = 0;
};

}  // namespace TORVA
