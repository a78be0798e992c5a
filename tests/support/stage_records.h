// Stage records for tests of their stored form. The positions are literals, so that a wrong field
// in the driver's own declarations cannot agree with itself.

#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "base/bytes.h"
#include "platform/compiler_stages.h"

namespace TORVA::test {

using ByteVector = std::vector<std::byte>;

struct StoredArray {
  size_t Pointer;
  size_t Length;
  size_t LengthSize;  // 0 when the length is kept outside the record.
  size_t ElementSize;
};

struct StoredForm {
  ShaderStage Stage;
  size_t Size;
  size_t Handle;
  std::vector<StoredArray> Arrays;
};

inline const std::vector<StoredForm>& StoredForms() {
  using enum ShaderStage;
  // clang-format off
  static const std::vector<StoredForm> forms = {
      {Vertex, 411, 142, {{194, 202, 4, 1}, {312, 320, 8, 1}, {265, 273, 4, 12}, {24, 32, 4, 39}}},
      {Hull, 634, 142, {{206, 214, 4, 1}, {326, 334, 8, 1}, {279, 287, 4, 12}, {24, 32, 4, 39}}},
      {Domain, 653, 142, {{194, 202, 4, 1}, {206, 214, 4, 1}, {319, 327, 8, 1}, {272, 280, 4, 12},
                          {24, 32, 4, 39}}},
      {Geometry, 1677, 142, {{1246, 1254, 4, 1}, {1366, 1374, 8, 1}, {1319, 1327, 4, 12},
                             {24, 32, 4, 39}}},
      {Pixel, 603, 130, {{226, 234, 4, 1}, {238, 246, 4, 1}, {250, 258, 4, 1}, {362, 370, 8, 1},
                         {315, 323, 4, 12}, {12, 20, 4, 39}}},
      {Amplification, 253, 130, {{138, 146, 4, 1}, {197, 205, 8, 1}, {150, 158, 4, 12}}},
      {Mesh, 272, 130, {{138, 146, 4, 1}, {198, 206, 8, 1}, {151, 159, 4, 12}}},
      {Compute, 392, 130, {{266, 274, 4, 1}, {346, 354, 8, 1}, {278, 0, 0, 1}, {299, 307, 4, 12},
                           {12, 20, 4, 39}}},
  };
  // clang-format on
  return forms;
}

inline const StoredForm& StoredFormOf(ShaderStage stage) {
  return StoredForms()[StageInfoOf(stage).InputIndex];
}

inline void Append(ByteVector& to, Bytes bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// Fills records with telling bytes, and owns the arrays that they point at.
class RecordFiller {
 public:
  static constexpr uint64_t OutsideLength = 21;

  // Each call gives other bytes.
  const ByteVector& NewArray(size_t size) {
    ByteVector& array = m_arrays.emplace_back(size);
    for (size_t i = 0; i < size; ++i) array[i] = std::byte(m_arrays.size() * 16 + i % 251 + 1);
    return array;
  }

  // Answers the form in which the record must be stored.
  ByteVector Fill(MutableBytes record, const std::vector<StoredArray>& arrays) {
    std::ranges::copy(NewArray(record.size()), record.begin());
    ByteVector tail;
    uint64_t count = 2;
    for (const StoredArray& field : arrays) {
      const ByteVector& array =
          NewArray(field.LengthSize != 0 ? ++count * field.ElementSize : OutsideLength);
      StoreUnaligned(&record[field.Pointer], array.data());
      std::memcpy(&record[field.Length], &count, field.LengthSize);
      Append(tail, array);
    }
    ByteVector stored(record.begin(), record.end());
    Append(stored, tail);
    return stored;
  }

  ByteVector Fill(StageRecord record) {
    return Fill(record.Bytes(), StoredFormOf(record.Stage().Stage).Arrays);
  }

 private:
  std::deque<ByteVector> m_arrays;
};

// A record and its arrays with every pointer blanked, for comparing a record with its copy.
inline ByteVector Contents(ConstStageRecord record, uint64_t outsideLength = 0) {
  ByteVector contents(record.Bytes().begin(), record.Bytes().end());
  for (const StoredArray& field : StoredFormOf(record.Stage().Stage).Arrays) {
    uint64_t count = field.LengthSize != 0 ? 0 : outsideLength;
    std::memcpy(&count, &contents[field.Length], field.LengthSize);
    const auto* const data = LoadUnaligned<const std::byte*>(&contents[field.Pointer]);
    StoreUnaligned(&contents[field.Pointer], uint64_t{0});
    Append(contents, {data, count * field.ElementSize});
  }
  if (!StoresCandidates(record.Stage().Stage)) {
    StageRecord(record.Stage(), contents.data()).Info().Candidates = {};
  }
  return contents;
}

}  // namespace TORVA::test
