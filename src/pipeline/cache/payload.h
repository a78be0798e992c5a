// The flat form of a record outside the process: its fixed part byte for byte, then its arrays in
// their format's order, with nothing between them. The shader cache and pipeline libraries keep
// these bytes across runs, so the form must never change.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "base/memory.h"
#include "platform/compiler_stages.h"

namespace TORVA {

// Owns the arrays that a reader allocated for a record. Keep it beside that record.
class RecordArrays {
 public:
  // Null for no bytes.
  std::byte* Copy(Bytes bytes);
  std::byte* Allocate(size_t size);

  bool IsEmpty() const { return m_blocks.empty(); }
  void Clear() { m_blocks.clear(); }

 private:
  std::vector<HostBlock> m_blocks;
};

// Takes a BoundedWriter's place to learn how much would be written.
class SizeCounter {
 public:
  uint64_t Size() const { return m_size; }

  void WriteBytes(Bytes bytes) { m_size += bytes.size(); }
  void WriteZeros(size_t size) { m_size += size; }
  template <PlainData T>
  void Write(const T&) {
    m_size += sizeof(T);
  }

 private:
  uint64_t m_size = 0;
};

// In what follows, `outsideLength` is the length of a compute record's static constants.

uint64_t ArrayLength(const void* record, const ArrayField& field, uint64_t outsideLength = 0);

// A null array still takes its length, in zeros.
template <class Writer>
void WriteArray(Writer& writer, const void* data, uint64_t length) {
  data ? writer.WriteBytes(BytesAt(data, length)) : writer.WriteZeros(length);
}

template <class Writer>
void WriteArrays(Writer& writer, const void* record, std::span<const ArrayField> fields,
                 uint64_t outsideLength = 0) {
  for (const ArrayField& field : fields) {
    const auto* const pointer = static_cast<const std::byte*>(record) + field.Offset;
    WriteArray(writer, LoadUnaligned<const void*>(pointer),
               ArrayLength(record, field, outsideLength));
  }
}

// Points the record at copies of the arrays that its own lengths announce.
void ReadArrays(BoundedReader& reader, void* record, std::span<const ArrayField> fields,
                RecordArrays& arrays, uint64_t outsideLength = 0);

template <class Writer>
void WritePayload(Writer& writer, ConstStageRecord record, uint64_t outsideLength = 0) {
  writer.WriteBytes(record.Bytes());
  WriteArrays(writer, record.Bytes().data(), record.Stage().Format.Arrays, outsideLength);
}

uint64_t PayloadSize(ConstStageRecord record, uint64_t outsideLength = 0);

// Reads a record back, stored compiler handle included, and adds its arrays to `arrays`. When the
// bytes run out or an allocation fails it throws, and leaves the record as it was.
void ClonePayload(BoundedReader& reader, StageRecord record, RecordArrays& arrays,
                  uint64_t outsideLength = 0);

}  // namespace TORVA
