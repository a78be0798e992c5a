/*
 * Pins fixed hash results, the turning of exceptions into result codes, and the bounds rules of
 * the byte reader and writer. The tests share no state. The reader and writer tests use Guard to
 * catch what a refused call throws, so they rest on the behaviour that the Guard test checks.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "base/bytes.h"
#include "base/exception.h"
#include "base/hash.h"

namespace TORVA::test {
namespace {

TEST(Hash, KeepsTheValuesThatStoredCacheKeysDependOn) {
  EXPECT_EQ(CityHash64(BytesAt("hello", 5)), 0xb48be5a931380ce8u);
  EXPECT_EQ(CityHash32(BytesAt("hello", 5)), 0x79969366u);
  EXPECT_EQ(Hash128To64(1, 2), 0x86668a560ec835a1u);
}

TEST(Guard, TurnsEveryExceptionIntoAResult) {
  EXPECT_EQ(Guard([] {}), S_OK);
  EXPECT_EQ(Guard([] { return E_PENDING; }), E_PENDING);
  EXPECT_EQ(Guard([] { Throw(E_ACCESSDENIED); }), E_ACCESSDENIED);
  EXPECT_EQ(Guard([] { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  EXPECT_EQ(Guard([] { throw std::out_of_range("at"); }), E_FAIL);
  EXPECT_EQ(Guard([] { throw 7; }), E_FAIL);
}

TEST(AppendBytesAsDwords, PadsATailWithZerosIntoOneMoreDword) {
  const std::array<uint8_t, 7> bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  std::vector<uint32_t> words{0xAAAAAAAA};
  AppendBytesAsDwords(words, BytesAt(bytes.data(), 7));
  // Bytes join a word lowest first, so 05 06 07 and one zero give 0x00070605. The word already in
  // the vector stays.
  EXPECT_EQ(words, (std::vector<uint32_t>{0xAAAAAAAA, 0x04030201, 0x00070605}));
  AppendBytesAsDwords(words, BytesAt(bytes.data(), 4));
  AppendBytesAsDwords(words, {});
  // 1 + 2 + 1 words, as the empty span adds none.
  EXPECT_EQ(words.size(), 4u);
  EXPECT_EQ(words[3], 0x04030201u);
}

TEST(BoundedReader, RefusesWhatLeavesItsBytesEvenWhenTheSumWraps) {
  const std::array<uint8_t, 6> bytes = {1, 2, 3, 4, 5, 6};
  BoundedReader reader(BytesOf(bytes), E_FAIL);
  EXPECT_EQ(reader.Read<uint8_t>(), 1);
  EXPECT_EQ(reader.Read<uint32_t>(), 0x05040302u);
  EXPECT_EQ(Guard([&] { reader.Read<uint16_t>(); }), E_FAIL);
  // 1 + 4 of the 6 bytes are read, and the refused read did not move the position.
  EXPECT_EQ(reader.Remaining(), 1u);
  // 2 + (2^64 - 1) wraps to 1, which a check of the sum alone would let through.
  EXPECT_EQ(Guard([&] { reader.Slice(2, ~uint64_t{0}); }), E_FAIL);
  // An offset past the end is refused even for no bytes, while one exactly at the end is accepted.
  EXPECT_EQ(Guard([&] { reader.Slice(7, 0); }), E_FAIL);
  EXPECT_TRUE(reader.Slice(6, 0).empty());
}

TEST(BoundedWriter, WritesNothingOfWhatDoesNotFit) {
  std::array<uint8_t, 5> bytes = {9, 9, 9, 9, 9};
  BoundedWriter writer(std::as_writable_bytes(std::span(bytes)));
  writer.WriteZeros(1);
  writer.Write(uint16_t{0x0201});
  EXPECT_EQ(Guard([&] { writer.Write(uint32_t{0}); }), E_FAIL);
  EXPECT_EQ(bytes, (std::array<uint8_t, 5>{0, 1, 2, 9, 9}));
}

}  // namespace
}  // namespace TORVA::test
