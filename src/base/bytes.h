// Access to memory of unknown alignment or origin. Every byte that comes from outside the driver
// (cache values, bytecode containers, extension records) is read through a BoundedReader.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "base/exception.h"

namespace TORVA {

using Bytes = std::span<const std::byte>;
using MutableBytes = std::span<std::byte>;

template <class T>
concept PlainData = std::is_trivially_copyable_v<T>;

inline Bytes BytesAt(const void* data, size_t size) {
  return {static_cast<const std::byte*>(data), size};
}

template <PlainData T>
Bytes BytesOf(const T& object) {
  return BytesAt(&object, sizeof(T));
}

template <PlainData T>
T LoadUnaligned(const void* source) {
  T value;
  std::memcpy(static_cast<void*>(&value), source, sizeof(T));
  return value;
}

template <PlainData T>
void StoreUnaligned(void* destination, const T& value) {
  std::memcpy(destination, &value, sizeof(T));
}

// Appends the bytes as little-endian dwords, a tail of one to three bytes in the low bytes of one
// more dword with zeros above it. Key material of built programs is hashed in this form.
inline void AppendBytesAsDwords(std::vector<uint32_t>& words, Bytes bytes) {
  const size_t whole = bytes.size() / 4;
  const size_t first = words.size();
  words.resize(first + whole + (bytes.size() % 4 != 0 ? 1 : 0), 0);
  if (!bytes.empty()) std::memcpy(words.data() + first, bytes.data(), bytes.size());
}

// Reads in sequence or by offset, and throws `overrun` rather than leave its bytes.
class BoundedReader {
 public:
  explicit BoundedReader(Bytes bytes, HRESULT overrun = E_INVALIDARG)
      : m_bytes(bytes), m_overrun(overrun) {}

  size_t Size() const { return m_bytes.size(); }
  size_t Position() const { return m_position; }
  size_t Remaining() const { return Size() - m_position; }

  bool Contains(uint64_t offset, uint64_t size) const {
    return offset <= Size() && size <= Size() - offset;
  }

  Bytes Slice(uint64_t offset, uint64_t size) const {
    Require(Contains(offset, size), m_overrun);
    return m_bytes.subspan(offset, size);
  }

  template <PlainData T>
  T ReadAt(uint64_t offset) const {
    return LoadUnaligned<T>(Slice(offset, sizeof(T)).data());
  }

  Bytes Take(uint64_t size) {
    const Bytes taken = Slice(m_position, size);
    m_position += size;
    return taken;
  }

  template <PlainData T>
  T Read() {
    return LoadUnaligned<T>(Take(sizeof(T)).data());
  }

 private:
  Bytes m_bytes;
  size_t m_position = 0;
  HRESULT m_overrun;
};

// Writes in sequence, and throws `overrun` rather than leave its bytes.
class BoundedWriter {
 public:
  explicit BoundedWriter(MutableBytes bytes, HRESULT overrun = E_FAIL)
      : m_rest(bytes), m_overrun(overrun) {}

  size_t Remaining() const { return m_rest.size(); }

  void WriteBytes(Bytes bytes) {
    if (!bytes.empty()) std::memcpy(Advance(bytes.size()), bytes.data(), bytes.size());
  }

  void WriteZeros(size_t size) {
    if (size != 0) std::memset(Advance(size), 0, size);
  }

  template <PlainData T>
  void Write(const T& value) {
    WriteBytes(BytesOf(value));
  }

 private:
  std::byte* Advance(size_t size) {
    Require(size <= m_rest.size(), m_overrun);
    std::byte* const start = m_rest.data();
    m_rest = m_rest.subspan(size);
    return start;
  }

  MutableBytes m_rest;
  HRESULT m_overrun;
};

}  // namespace TORVA
