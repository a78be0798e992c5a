/*
 * Checks the function tables that the driver fills for a given table type, version, size and
 * variant. The helpers offer sizes or fill a table, then reduce the outcome to accepted sizes,
 * null slots or changed slots, which the tests compare with literals. Sizes are in bytes and a
 * slot takes 8, so 712 bytes are 89 slots. Bodies are compared by function address, so a changed
 * slot means that a different function was installed.
 */
#include "ddi/tables.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <span>
#include <vector>

#include "base/exception.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Marks slots that were not written. Null would not do, since a fill may store null on purpose.
void Untouched() {}

// Offers every size up to beyond the longest table, and checks that a refusal writes nothing and
// that an acceptance writes exactly the size offered.
std::vector<uint64_t> AcceptedSizes(uint32_t type, DdiVersion version, uint32_t variant = 0) {
  std::vector<uint64_t> accepted;
  // The largest offer, 1000 bytes, is 125 slots and fits the 128 allocated. Steps of 4 also offer
  // sizes that are no whole number of slots.
  for (uint64_t size = 0; size <= 1000; size += 4) {
    std::vector<AnyFunction> table(128, Untouched);
    const HRESULT result = Guard([&] {
      FillTable(DdiTableType{type}, version, table.data(), size, CommandListTableVariant{variant});
    });
    const size_t written = table.size() - std::ranges::count(table, &Untouched);
    EXPECT_EQ(written * 8, result == S_OK ? size : 0);
    EXPECT_THAT(result, testing::AnyOf(S_OK, E_INVALIDARG));
    if (result == S_OK) accepted.push_back(size);
  }
  return accepted;
}

// Has no guard, so a refused size throws into the calling test. Slots start out null, and one left
// unwritten would therefore count as null too.
std::vector<AnyFunction> FilledTable(uint32_t type, DdiVersion version, uint64_t size,
                                     uint32_t variant = 0) {
  std::vector<AnyFunction> table(size / 8);
  FillTable(DdiTableType{type}, version, table.data(), size, CommandListTableVariant{variant});
  return table;
}

std::vector<size_t> NullSlots(const std::vector<AnyFunction>& table) {
  std::vector<size_t> slots;
  for (size_t slot = 0; slot < table.size(); ++slot) {
    if (!table[slot]) slots.push_back(slot);
  }
  return slots;
}

TEST(DdiTables, EachVersionHasOneDeviceAndOneCommandListSize) {
  const struct {
    uint32_t Interface, Build;
    uint64_t DeviceSize, ListSize;
  } cases[] = {
      {0xC0002, 8, 712, 408},  {0xC000A, 5, 736, 408},  {0xC0014, 99, 736, 440},
      {0xC001E, 4, 736, 464},  {0xC0028, 3, 768, 464},  {0xC0032, 4, 912, 520},
      {0xC003C, 4, 920, 536},  {0xC0046, 99, 968, 544}, {0xC0050, 7, 976, 544},
      {0xC0050, 8, 976, 552},  {0xC0050, 91, 976, 552}, {0xC0050, 92, 976, 560},
      {0xC0050, 98, 976, 560}, {0xC0050, 99, 976, 584}, {0xC005A, 7, 976, 544},
  };
  // At 0xC0050 the build alone moves the list size: 544 at build 7, 552 at 8, 560 at 92 and 584 at
  // 99. The last case shows that a newer interface with build 7 still gets 544.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Interface << " build " << std::dec << c.Build);
    const DdiVersion version = DdiVersion::Of(c.Interface, c.Build);
    EXPECT_THAT(AcceptedSizes(0, version), ElementsAre(c.DeviceSize));
    EXPECT_THAT(AcceptedSizes(1, version, 0), ElementsAre(c.ListSize));
    EXPECT_THAT(AcceptedSizes(1, version, 1), ElementsAre(c.ListSize));
    EXPECT_THAT(NullSlots(FilledTable(0, version, c.DeviceSize)), IsEmpty());
  }
}

TEST(DdiTables, UnlistedVersionsAndVariantsAreRefused) {
  // 0xC004F lies between two accepted interfaces, so an unlisted one is not rounded down to its
  // predecessor.
  for (const uint32_t interface : {0u, 0xC0001u, 0xC0003u, 0xC004Fu}) {
    EXPECT_THAT(AcceptedSizes(0, DdiVersion::Of(interface)), IsEmpty());
    EXPECT_THAT(AcceptedSizes(1, DdiVersion::Of(interface)), IsEmpty());
  }
  EXPECT_THAT(AcceptedSizes(1, NewestDdiVersion, 2), IsEmpty());
}

TEST(DdiTables, TheSmallTablesDependOnNeitherVersionNorVariant) {
  // Types left empty here must refuse all the sizes offered. Type 8 is the one that accepts two.
  std::vector<std::vector<uint64_t>> sizes(30);
  sizes[2] = sizes[9] = {56};
  sizes[3] = {168};
  sizes[8] = {24, 32};
  sizes[20] = {16};
  sizes[27] = {32};
  for (uint32_t type = 2; type < sizes.size(); ++type) {
    // A default version and variant 5 would be refused for a command list table, where variant 2
    // already is. Here they must make no difference.
    EXPECT_THAT(AcceptedSizes(type, DdiVersion{}, 5), ElementsAreArray(sizes[type])) << type;
  }
}

TEST(DdiTables, OnlyTheSlotsThatMayNotBeCalledAreNull) {
  const auto nullSlots = [](uint32_t type, uint64_t size, uint32_t variant = 0) {
    return NullSlots(FilledTable(type, NewestDdiVersion, size, variant));
  };
  EXPECT_THAT(nullSlots(1, 584), ElementsAre(69));
  // Variant 1 has the same 73 slots as variant 0, but 28 of them are null instead of one.
  EXPECT_THAT(nullSlots(1, 584, 1),
              ElementsAreArray({5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 17, 18, 19,
                                20, 21, 22, 23, 51, 54, 58, 60, 61, 62, 63, 64, 68, 69}));
  EXPECT_THAT(nullSlots(2, 56), ElementsAre(1, 2));
  // Of the 21 slots, just 1, 2 and 17 are filled.
  EXPECT_THAT(nullSlots(3, 168),
              ElementsAreArray({0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20}));
  EXPECT_THAT(nullSlots(8, 32), IsEmpty());
  EXPECT_THAT(nullSlots(9, 56), IsEmpty());
  EXPECT_THAT(nullSlots(20, 16), IsEmpty());
  EXPECT_THAT(nullSlots(27, 32), IsEmpty());
}

// Of the slots that both tables have.
std::vector<size_t> ChangedSlots(std::span<const AnyFunction> before,
                                 std::span<const AnyFunction> after) {
  std::vector<size_t> slots;
  for (size_t slot = 0; slot < std::min(before.size(), after.size()); ++slot) {
    // A slot that goes from null to a function is not counted as replaced.
    if (before[slot] && before[slot] != after[slot]) slots.push_back(slot);
  }
  return slots;
}

TEST(DdiTables, EachVersionReplacesTheBodiesWhoseArgumentsOrRulesChanged) {
  const struct {
    uint32_t Interface, Build;
    std::vector<size_t> Device, List;
  } steps[] = {
      {0xC000A, 5, {3,  4,  6,  7,  10, 12, 13, 15, 16, 17, 18,
                    19, 20, 21, 22, 23, 24, 33, 34, 54, 55}},
      {0xC0014, 8, {9, 10, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 34, 75, 77}, {17, 19}},
      {0xC001E, 4, {33, 34, 59, 60}},
      {0xC0028, 3, {29, 30, 31, 32, 36, 37, 65}, {1}},
      {0xC0032, 4, {}, {19}},
      {0xC003C, 99},
      {0xC0046, 99, {33, 34, 59, 60, 75}},
      {0xC0050, 7},
      {0xC0050, 8, {59, 60, 75}},
      {0xC0050, 93},
      {0xC0050, 94, {}, {68}},
      {0xC0050, 98},
      {0xC0050, 99, {9, 10, 12, 13, 33, 34, 50}},
      {0xC005A, 99},
  };
  // Each step is compared with the one before it, so the order of the steps matters and a new one
  // must go in its place. A step without lists expects the shared slots to stay as they were.
  DdiVersion before = DdiVersion::Of(0xC0002, 8);
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << std::hex << step.Interface << std::dec << " " << step.Build);
    const DdiVersion after = DdiVersion::Of(step.Interface, step.Build);
    const DeviceFuncs older = MakeDeviceFuncs(before);
    // From slot 57 on, the oldest table is shifted by four, so a comparison by index holds for
    // slots 0 to 56 alone. The test below covers the rest.
    const size_t sharedSlots = before.Interface == 0xC0002 ? 57 : older.Entries.size();
    EXPECT_EQ(
        ChangedSlots(std::span(older.Entries).first(sharedSlots), MakeDeviceFuncs(after).Entries),
        step.Device);
    EXPECT_EQ(ChangedSlots(MakeDirectCommandListFuncs(before).Entries,
                           MakeDirectCommandListFuncs(after).Entries),
              step.List);
    before = after;
  }
}

TEST(DdiTables, TheOldestInterfaceHasItsLaterSlotsFourFurtherOn) {
  const auto oldest = FilledTable(0, DdiVersion::Of(Interface12_2), 712);
  const auto next = FilledTable(0, DdiVersion::Of(Interface12_10), 736);
  EXPECT_EQ(oldest[56], next[56]);
  // Slot 84 of the newer table pairs with slot 88, the last of the oldest table's 89.
  for (size_t slot = 57; slot <= 84; ++slot) EXPECT_EQ(oldest[slot + 4], next[slot]) << slot;
}

}  // namespace
}  // namespace TORVA::test
