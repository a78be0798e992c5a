#include "pipeline/cache/payload.h"

#include <algorithm>
#include <array>

namespace TORVA {

std::byte* RecordArrays::Allocate(size_t size) {
  if (size == 0) return nullptr;
  return m_blocks.emplace_back(AllocateHostBlock(size)).get();
}

std::byte* RecordArrays::Copy(Bytes bytes) {
  std::byte* const copy = Allocate(bytes.size());
  std::ranges::copy(bytes, copy);
  return copy;
}

uint64_t ArrayLength(const void* record, const ArrayField& field, uint64_t outsideLength) {
  const auto* const count = static_cast<const std::byte*>(record) + field.Offset + sizeof(void*);
  switch (field.CountSize) {
    case sizeof(uint32_t): return uint64_t{LoadUnaligned<uint32_t>(count)} * field.ElementSize;
    case sizeof(uint64_t): return LoadUnaligned<uint64_t>(count) * field.ElementSize;
    default: return outsideLength;
  }
}

void ReadArrays(BoundedReader& reader, void* record, std::span<const ArrayField> fields,
                RecordArrays& arrays, uint64_t outsideLength) {
  for (const ArrayField& field : fields) {
    const Bytes stored = reader.Take(ArrayLength(record, field, outsideLength));
    StoreUnaligned(static_cast<std::byte*>(record) + field.Offset, arrays.Copy(stored));
  }
}

uint64_t PayloadSize(ConstStageRecord record, uint64_t outsideLength) {
  SizeCounter counter;
  WritePayload(counter, record, outsideLength);
  return counter.Size();
}

void ClonePayload(BoundedReader& reader, StageRecord record, RecordArrays& arrays,
                  uint64_t outsideLength) {
  const StageInfo& stage = record.Stage();
  std::array<std::byte, MaxStageRecordSize> bytes;
  const StageRecord read(stage, bytes.data());
  std::ranges::copy(reader.Take(stage.Format.Size), bytes.begin());
  ReadArrays(reader, bytes.data(), stage.Format.Arrays, arrays, outsideLength);
  // Where the candidates are not stored, the pointer would be one of another process.
  if (!StoresCandidates(stage.Stage)) read.Info().Candidates = {};
  record.CopyFrom(read);
}

}  // namespace TORVA
