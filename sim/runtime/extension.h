// An application's end of the vendor extension. Failures of the DDIs are thrown.
//
//   ExtensionChannel channel(device);
//   channel.Send(ExtensionCall(20000, 48).Set(40, uint32_t{255}));

#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/extension_record.h"
#include "sim/runtime/resource.h"

namespace TORVA::sim {

// A record under construction. It grows to hold whatever is set, whatever its size field says.
class ExtensionCall {
 public:
  // What the result field holds until the driver answers.
  static constexpr HRESULT Unanswered = 0x5EED;

  ExtensionCall(uint32_t function, uint32_t size,
                std::string_view revision = ExtensionSecondRevision)
      : m_bytes(sizeof(ExtensionHeader)) {
    ExtensionHeader header{.Function = function, .Size = size, .Result = Unanswered};
    std::ranges::copy(function == 0 ? ExtensionCapsMagic : ExtensionCallMagic,
                      header.Magic.begin());
    std::ranges::copy(revision, header.Revision.begin());
    Set(0, header);
  }

  template <PlainData T>
  ExtensionCall& Set(size_t position, const T& value) {
    return SetBytes(position, BytesOf(value));
  }

  ExtensionCall& SetBytes(size_t position, Bytes bytes) {
    m_bytes.resize(std::max(m_bytes.size(), position + bytes.size()));
    std::ranges::copy(bytes, m_bytes.data() + position);
    return *this;
  }

  operator Bytes() const { return m_bytes; }

 private:
  std::vector<std::byte> m_bytes;
};

// An extension heap. A record that it has armed stays pending only while it lives.
class ExtensionChannel {
 public:
  explicit ExtensionChannel(Device& device, uint64_t size = 4096) {
    HeapArgs heap = UploadHeap;
    heap.ByteSize = size;
    ResourceArgs args = BufferArgs(size | ExtensionHeapMarker);
    m_buffer = Resource(device, &heap, &args);
    m_bytes = m_buffer.Map();
  }

  // Puts as much of the record as fits into the heap, and zeros behind it.
  void Write(Bytes record) const {
    std::ranges::fill(m_bytes, std::byte{0});
    std::ranges::copy(record.first(std::min(record.size(), m_bytes.size())), m_bytes.begin());
  }

  // Makes the call, and answers its result field.
  HRESULT Send(Bytes record) const {
    Write(record);
    m_buffer.Unmap();
    return Result();
  }

  template <PlainData T>
  T Read(size_t position) const {
    return BoundedReader(m_bytes).ReadAt<T>(position);
  }
  HRESULT Result() const { return Read<HRESULT>(offsetof(ExtensionHeader, Result)); }

  const Resource& Buffer() const { return m_buffer; }

 private:
  Resource m_buffer;
  MutableBytes m_bytes;
};

}  // namespace TORVA::sim
