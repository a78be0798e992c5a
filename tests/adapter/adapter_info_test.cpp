/*
 * Checks how AdapterInfoRecord, a packed block of bytes, is decoded into AdapterInfo and encoded
 * again. Records with a single bit set are decoded, and what comes out shows which field reads
 * that bit. The first test scans a whole region for flags, and the second pins chosen fields to
 * their places.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <vector>

#include "base/bytes.h"
#include "platform/adapter_info_record.h"

namespace TORVA::test {
namespace {

// The bit may lie beyond the given byte: byte 624 with bit 20 sets bit 4 of byte 626.
AdapterInfoRecord RecordWithBit(size_t byte, size_t bit) {
  AdapterInfoRecord record{};
  reinterpret_cast<uint8_t*>(&record)[byte + bit / 8] = 1 << bit % 8;
  return record;
}

// One byte for each flag.
std::vector<std::byte> FlagsOf(const AdapterInfo& info) {
  std::vector<std::byte> flags;
  for (const Bytes group : {BytesOf(info.Features), BytesOf(info.Workarounds), BytesOf(info.Ddi)}) {
    flags.insert(flags.end(), group.begin(), group.end());
  }
  return flags;
}

TEST(AdapterInfo, EveryFlagHasABitOfItsOwn) {
  std::vector<int> timesSet(FlagsOf({}).size());
  for (size_t bit = 572 * 8; bit < 1517 * 8; ++bit) {
    const AdapterInfoRecord record = RecordWithBit(0, bit);
    const AdapterInfo info = record.Decode();
    const std::vector<std::byte> flags = FlagsOf(info);
    const auto set = std::ranges::find(flags, std::byte{1});
    // No flag reads this bit, so there is nothing to check.
    if (set == flags.end()) continue;

    ASSERT_EQ(std::ranges::count(flags, std::byte{1}), 1) << bit;
    ++timesSet[set - flags.begin()];
    AdapterInfoRecord encoded{};
    encoded.Encode(info);
    ASSERT_TRUE(std::ranges::equal(BytesOf(encoded), BytesOf(record))) << bit;
  }
  // A count of zero means a flag that no bit in the region sets, and two means a flag that two
  // bits set.
  EXPECT_THAT(timesSet, testing::Each(1));
}

TEST(AdapterInfo, DecodesUnalignedValuesAndBitsCountedFromAnotherByte) {
  EXPECT_TRUE(RecordWithBit(624, 20).Decode().Features.GpuMappedMode);
  EXPECT_TRUE(RecordWithBit(582, 6).Decode().Features.ProtectedContent);
  EXPECT_TRUE(RecordWithBit(581, 7).Decode().HasComputeEngine());
  EXPECT_TRUE(RecordWithBit(737, 0).Decode().Ddi.HasMetaCommands());
  EXPECT_TRUE(RecordWithBit(979, 3).Decode().Workarounds.RemapRegisters);
  // INT64_MIN has only its top bit set, so this 8-byte value ends at byte 1206 and starts at the
  // odd byte 1199.
  EXPECT_EQ(RecordWithBit(1206, 7).Decode().LocalMemoryBalance, INT64_MIN);
  EXPECT_EQ(RecordWithBit(1798, 0).Decode().Topology.SubsliceEnabled[5], 1);
  EXPECT_EQ(RecordWithBit(4221, 16).Decode().PageSize(), 0x10000u);
  EXPECT_EQ(RecordWithBit(4769, 40).Decode().AddressRanges.Tiled.Base, 1ull << 40);
  EXPECT_EQ(RecordWithBit(4785, 0).Decode().AddressRanges.GeneralState.Base, 1u);
  EXPECT_EQ(RecordWithBit(4825, 1).Decode().AddressRanges.DynamicState.Limit, 2u);
  EXPECT_EQ(AdapterInfo{}.PageSize(), 4096u);
}

}  // namespace
}  // namespace TORVA::test
