/*
 * Checks the vertex element packet and the instancing commands that are packed from input element
 * descriptions, by comparing whole command words. The elements come either from the runtime's
 * descriptions, each placed by its register, or from a pending extension record that takes their
 * place. ArmedElements keeps such a record armed for its own lifetime, so a layout has to be
 * created within that scope to see it. The last test covers the limits on counts, registers, slots
 * and heap ranges.
 */
#include "pipeline/state/element_layout.h"

#include <gmock/gmock.h>

#include <map>

#include "device/pending_extension.h"
#include "sim/runtime/fixed_function.h"
#include "tests/support/device.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

std::vector<uint32_t> PacketDwords(const ElementLayout& layout) {
  // Bytes() limits the copy to the part of the packet that is in use.
  const auto dwords = hw::DwordsOf(layout.Packet());
  return {dwords.begin(), dwords.begin() + layout.Packet().Bytes() / sizeof(uint32_t)};
}

std::vector<uint32_t> InstancingDwords(const ElementLayout& layout) {
  // The commands lie one after another, so all of them are read through the first. front() needs
  // at least one, which even an empty layout supplies.
  const uint32_t* const first = layout.Instancing().front().Dwords;
  return {first, first + layout.Instancing().size_bytes() / sizeof(uint32_t)};
}

// A graphics-pipeline record at the start of a heap that ends with its elements.
class ArmedElements {
 public:
  // The offset counts from byte 32 of the heap, so the default of 112 points at 144, where the
  // zero-filled part ends and the elements begin.
  explicit ArmedElements(const std::vector<ExtensionInputElement>& elements,
                         uint32_t function = 10000, uint64_t offset = 112) {
    const Bytes bytes = std::as_bytes(std::span(elements));
    m_heap->resize(144);
    m_heap->insert(m_heap->end(), bytes.begin(), bytes.end());
    StoreUnaligned(m_heap->data(), function);
    StoreUnaligned(m_heap->data() + 40, offset);
    StoreUnaligned(m_heap->data() + 48, static_cast<uint32_t>(elements.size()));
    PendingExtension::Arm(m_heap, *m_heap);
  }
  // Creating a layout does not use the record up, so it would otherwise affect later layouts.
  ~ArmedElements() { PendingExtension::Clear(); }

 private:
  std::shared_ptr<std::vector<std::byte>> m_heap = std::make_shared<std::vector<std::byte>>();
};

ExtensionInputElement Appended(Format format, uint32_t slot = 0) {
  // An offset of all ones asks for the next place after the previous element of the same slot.
  return {.Format = format, .InputSlot = slot, .AlignedByteOffset = 0xFFFFFFFF};
}

HRESULT ResultOfLayout(TestDevice& device, const std::vector<InputElementDesc>& elements = {}) {
  return Guard([&] { sim::ElementLayout(device, elements); });
}

TEST(ElementLayout, PacksEntriesByRegisterAndInstancingInDescriptionOrder) {
  const InputElementDesc perInstance{1, 0x1004, Format::R32Uint, InputClassification::PerInstance,
                                     4, 3};
  const InputElementDesc position{2, 12, Format::R32G32Float, InputClassification::PerVertex, 0, 0};
  for (const DdiVersion version : {DdiVersion{Interface12_2}, NewestDdiVersion}) {
    TestDevice device({.Version = version});
    const sim::ElementLayout layout(device, {perInstance, position});
    // Register 3 is the highest, so there are four entries in 1 + 4 * 2 = 9 words, and the header
    // holds 9 - 2 = 7. Register 0 combines 2 << 26 for the slot, 1 << 25 for a valid entry, 0x085
    // << 16 for the format and 0x00C for the offset. Registers 1 and 2 get filler entries, and the
    // offset 0x1004 is cut to 4.
    EXPECT_THAT(PacketDwords(layout.Driver()),
                ElementsAre(0x78090007, 0x0A85000C, 0x11230000, 0x02000000, 0x22230000, 0x02000000,
                            0x22230000, 0x06D70004, 0x12240000));
    // The per-instance element was described first and so leads here: 0x100 enables instancing, 3
    // is its register and 4 the step rate.
    EXPECT_THAT(InstancingDwords(layout.Driver()),
                ElementsAre(0x78490001, 0x103, 4, 0x78490001, 0, 0));
    EXPECT_THAT(layout.Driver().Elements(),
                ElementsAre(position, InputElementDesc{}, InputElementDesc{}, perInstance));

    // Even without elements there is one filler entry, which makes three words and a header that
    // ends in 3 - 2 = 1.
    const sim::ElementLayout empty(device);
    EXPECT_THAT(PacketDwords(empty.Driver()), ElementsAre(0x78090001, 0x02000000, 0x22230000));
    EXPECT_THAT(InstancingDwords(empty.Driver()), ElementsAre(0x78490001, 0, 0));
  }
}

TEST(ElementLayout, EveryFormatHasItsSourceCodeAndSize) {
  const std::map<uint32_t, uint32_t> codes = {
      {3, 0x002},  {4, 0x001},  {6, 0x040},  {7, 0x042},  {8, 0x041},  {10, 0x084}, {11, 0x080},
      {12, 0x083}, {13, 0x081}, {14, 0x082}, {16, 0x085}, {17, 0x087}, {18, 0x086}, {24, 0x0C2},
      {25, 0x0C4}, {26, 0x0D3}, {28, 0x0C7}, {30, 0x0CB}, {31, 0x0C9}, {32, 0x0CA}, {34, 0x0D0},
      {35, 0x0CC}, {36, 0x0CF}, {37, 0x0CD}, {38, 0x0CE}, {41, 0x0D8}, {42, 0x0D7}, {43, 0x0D6},
      {49, 0x106}, {50, 0x109}, {51, 0x107}, {52, 0x108}, {54, 0x10E}, {56, 0x10A}, {57, 0x10D},
      {58, 0x10B}, {59, 0x10C}, {61, 0x140}, {62, 0x143}, {63, 0x141}, {64, 0x142}, {85, 0x100},
      {86, 0x102}, {87, 0x0C0}, {88, 0x0E9}, {115, 0x104}};
  // Each key is the last format of a run that shares a size, so lower_bound finds the run: format
  // 1 finds key 4 and gives 16. The last key has to reach the loop's end, or the lookup would
  // return end().
  const std::map<uint32_t, uint32_t> sizesUpTo = {
      {0, 0},  {4, 16}, {8, 12},  {22, 8}, {47, 4},  {59, 2}, {65, 1}, {66, 8},
      {69, 4}, {72, 8}, {78, 16}, {81, 8}, {84, 16}, {86, 2}, {88, 4}, {200, 0}};

  TestDevice device;
  for (uint32_t format = 0; format <= 200; ++format) {
    const sim::ElementLayout layout(device, {{.Format = Format(format)}});
    // A format that is not listed gets code 0, although it may still have a size.
    const uint32_t code = codes.contains(format) ? codes.at(format) : 0;
    EXPECT_EQ(PacketDwords(layout.Driver())[1], 0x02000000 | code << 16) << format;
    EXPECT_EQ(GetFormatByteSize(Format(format)), sizesUpTo.lower_bound(format)->second) << format;
  }
}

TEST(ElementLayout, ALaterElementOfARegisterWinsButKeepsACodeThatItLacks) {
  TestDevice device;
  const sim::ElementLayout layout(device, {{1, 8, Format::R32G32B32Float},
                                           {2, 4, Format(4000)},
                                           {.Format = Format::R32G32B32Sint, .InputRegister = 1},
                                           {.Format = Format::R8G8B8A8Uint, .InputRegister = 2}});
  // The first two elements share register 0. The second wins with slot 2 and offset 4, but format
  // 4000 has no code, so the first one's 0x040 stays, while the component word 0x2223 follows the
  // second.
  EXPECT_THAT(PacketDwords(layout.Driver()),
              ElementsAre(0x78090005, 0x0A400004, 0x22230000, 0x02410000, 0x11140000, 0x02CB0000,
                          0x11110000));
}

TEST(ElementLayout, PendingExtensionElementsReplaceTheRuntimesAgainAndAgain) {
  TestDevice device;
  for (const uint32_t function : {2u, 10000u}) {
    const ArmedElements armed(
        {Appended(Format::R32G32B32Float),
         Appended(Format::R8Unorm),
         Appended(Format::R16G16Float, 31),
         Appended(Format::R32G32Float),
         {0, 0, Format::R32Float, 0, 100, InputClassification::PerInstance, 7},
         Appended(Format::R8Unorm),
         Appended(Format(134))},
        function);
    // The second pass shows that a layout leaves the record pending.
    for (int repeat = 0; repeat < 2; ++repeat) {
      const sim::ElementLayout layout(device, {{.InputRegister = 20}});
      // Entries follow the record's order. In slot 0 the first element ends at 12, the single byte
      // there ends at 13, and the next element is aligned up to 16. The explicit offset 100 moves
      // the position, so the element after it lands at 104, which is 0x68.
      EXPECT_THAT(PacketDwords(layout.Driver()),
                  ElementsAre(0x7809000D, 0x02400000, 0x11130000, 0x0340000C, 0x12230000,
                              0x7ED00000, 0x11230000, 0x02850010, 0x11230000, 0x02D80064,
                              0x12230000, 0x03400068, 0x12230000, 0x02000000, 0x22230000));
      EXPECT_THAT(layout.Driver().Instancing()[4].Dwords, ElementsAre(0x78490001, 0x104, 7));
    }
  }
  // A record without elements, or one of another function, leaves the runtime's element in force,
  // and its register 20 makes 21 entries.
  for (const auto& [elements, function] : {std::pair{std::vector<ExtensionInputElement>(), 10000u},
                                           std::pair{std::vector<ExtensionInputElement>(1), 3u}}) {
    const ArmedElements armed(elements, function);
    EXPECT_EQ(sim::ElementLayout(device, {{.InputRegister = 20}}).Driver().Elements().size(), 21u);
  }
}

TEST(ElementLayout, ElementsThatWouldLeaveThePacketOrTheHeapAreRefused) {
  TestDevice device;
  const auto resultWith = [&](size_t count, uint32_t slot, uint64_t offset) {
    const ArmedElements armed(std::vector(count, Appended(Format::R32Float, slot)), 2, offset);
    return ResultOfLayout(device);
  };
  EXPECT_EQ(resultWith(32, 31, 112), S_OK);
  EXPECT_EQ(resultWith(33, 0, 112), E_INVALIDARG);
  EXPECT_EQ(resultWith(1, 32, 112), E_INVALIDARG);
  // Offset 0 points into the record itself, 113 pushes the last byte past the heap's end, and
  // UINT64_MAX - 31 plus 32 wraps to 0.
  for (const uint64_t offset : {uint64_t{0}, uint64_t{113}, UINT64_MAX - 31}) {
    EXPECT_EQ(resultWith(1, 0, offset), E_INVALIDARG) << offset;
  }
  EXPECT_EQ(ResultOfLayout(device, {{.InputRegister = 32}}), E_INVALIDARG);
  EXPECT_EQ(ResultOfLayout(device, {{.InputSlot = 32}}), E_INVALIDARG);

  // The array is null although the count is 2. The call reports through the device's errors, and
  // using plain memory lets the test see that no object was left in it.
  const CreateElementLayoutArgs missing{nullptr, 2};
  const sim::PrivateMemory memory(sizeof(DdiHandleArea));
  device.Call(DeviceDdi::CreateElementLayout, &missing, {memory.Area()});
  EXPECT_THAT(device.TakeErrors(), testing::ElementsAre(E_INVALIDARG));
  EXPECT_FALSE(memory.HoldsObject());
}

}  // namespace
}  // namespace TORVA::test
