/*
 * Compares dword for dword what the layout library's command callbacks write for a queue.
 * LibraryQueue passes itself to them as their context, and Written runs one callback on a fresh
 * stream and returns the dwords that landed there. The expected commands also fix address forms,
 * padding, splitting and the flushes per engine and workaround.
 */
#include "device/layout_command_callbacks.h"

#include <gmock/gmock.h>

#include <numeric>

#include "sim/gpu/walker.h"
#include "sim/layout/layout_script.h"
#include "tests/support/device.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

// A queue that is called through the table that its device gave the library.
class LibraryQueue final : public LayoutCommandTarget {
 public:
  explicit LibraryQueue(const AdapterWorkarounds& workarounds = {}, bool copyEngine = false)
      : m_device({.Info = InfoWith([&](AdapterInfo& info) { info.Workarounds = workarounds; })}),
        m_copyEngine(copyEngine) {}

  const Device& OwningDevice() const override { return m_device.Driver(); }
  bool IsOnCopyEngine() const override { return m_copyEngine; }
  ChunkList& LayoutCommandStream() override { return m_stream; }

  // The dwords that a callback writes. With a null context it must write none.
  template <class Callback, class... Args>
  std::vector<uint32_t> Written(Callback RlmCommandCallbacks::*callback, Args... args) {
    m_stream.Init(m_pool, 32 * KiB, 1);
    EXPECT_EQ((m_script.CommandCallbacks.*callback)(nullptr, args...), 0);
    EXPECT_EQ(
        (m_script.CommandCallbacks.*callback)(static_cast<LayoutCommandTarget*>(this), args...), 1);
    const auto* const dwords = reinterpret_cast<const uint32_t*>(m_stream.Current().CpuBase);
    // Used counts bytes. Only the current chunk is read, so the whole output has to fit into one.
    return {dwords, dwords + m_stream.Current().Used / 4};
  }

 private:
  sim::LayoutScript m_script;
  TestDevice m_device;
  bool m_copyEngine;
  // Needs m_device, so it has to be declared after it.
  GpuMemoryPool m_pool{m_device.Driver(), StreamChunkPoolPolicy};
  PlacedMemoryStream m_stream;
};

using Library = RlmCommandCallbacks;
// Bit 47 and the two lowest bits are set: 0x2345678B has to become 0x23456788, and 0x8001 is
// sign-extended to 0xFFFF8001 in some commands.
constexpr GpuAddress HighAddress = 0x8001'2345'678B;

TEST(LayoutCommandCallbacks, StoresAndCopies) {
  LibraryQueue queue;
  const uint32_t data[] = {11, 12, 13, 14, 15};
  // The header's low bits hold the command's dwords less two, here 4 - 2. The last zero is filler
  // behind it; a store without values gets two.
  EXPECT_THAT(queue.Written(&Library::EmitStoreDwords, 1u, HighAddress, data),
              ElementsAre(0x10000002, 0x23456788, 0xFFFF8001, 11, 0));
  EXPECT_THAT(queue.Written(&Library::EmitStoreDwords, 5u, GpuAddress{0x40}, data),
              ElementsAre(0x10000006, 0x40, 0, 11, 12, 13, 14, 15));
  EXPECT_THAT(queue.Written(&Library::EmitStoreDwords, 0u, GpuAddress{0x40}, data),
              ElementsAre(0x10000001, 0x40, 0, 0, 0));
  for (const auto store : {&Library::EmitStoreQword, &Library::EmitStoreTableEntry}) {
    // The upper address half is not sign-extended here.
    EXPECT_THAT(queue.Written(store, HighAddress, uint64_t{0x2'0000'0001}),
                ElementsAre(0x10200003, 0x23456788, 0x8001, 1, 2));
  }
  EXPECT_THAT(queue.Written(&Library::EmitMemoryCopy, HighAddress, GpuAddress{0x5'0000'0010}),
              ElementsAre(0x17000003, 0x23456788, 0xFFFF8001, 0x10, 5));
}

TEST(LayoutCommandCallbacks, ALongStoreIsSplitBeforeItsLengthOverflows) {
  LibraryQueue queue;
  std::vector<uint32_t> data(2045);
  std::iota(data.begin(), data.end(), 0);
  // With three leading dwords, 1022 values give the length 1023, the most that ten bits hold.
  EXPECT_EQ(queue.Written(&Library::EmitStoreDwords, 1022u, GpuAddress{0}, data.data()).size(),
            1025u);

  const auto dwords =
      queue.Written(&Library::EmitStoreDwords, 2045u, GpuAddress{0x1000}, data.data());
  std::vector<uint32_t> stored;
  for (const auto& command :
       sim::Decode(std::as_bytes(std::span(dwords))).Only<hw::StoreDataImm>()) {
    EXPECT_EQ(command.Dwords[1], 0x1000 + 4 * stored.size());
    stored.insert(stored.end(), command.Dwords.begin() + 3, command.Dwords.end());
  }
  EXPECT_EQ(stored, data);
}

TEST(LayoutCommandCallbacks, RegisterLoadsAreRemappedOnlyWhereTheGpuAsks) {
  constexpr uint64_t Value = 0xB'0000'000A, Registers = 0x4430'FF80'4413;
  // Low halves pair up first, then high ones. Of 0xFF804413 the bits from 23 up and the lowest two
  // are dropped.
  EXPECT_THAT(LibraryQueue().Written(&Library::EmitRegisterLoads, Value, Registers),
              ElementsAre(0x11000001, 0x4410, 0xA, 0x11000001, 0x4430, 0xB));
  // Chosen per register: 0x4410 gets the remap bit, 0x4430 does not.
  EXPECT_THAT(
      LibraryQueue({.RemapRegisters = true}).Written(&Library::EmitRegisterLoads, Value, Registers),
      ElementsAre(0x11020001, 0x4410, 0xA, 0x11000001, 0x4430, 0xB));
}

TEST(LayoutCommandCallbacks, FlushesOnTheRenderEngine) {
  EXPECT_THAT(LibraryQueue().Written(&Library::EmitSingleFlush),
              ElementsAre(0x7A000004, 0x00140000, 0, 0, 0, 0));
  EXPECT_THAT(LibraryQueue().Written(&Library::EmitFlushSequence),
              ElementsAre(0x7A000204, 0x10101021, 0, 0, 0, 0,  //
                          0x7A000404, 0x00000404, 0, 0, 0, 0,  //
                          0x7A000404, 0x00000010, 0, 0, 0, 0));
  // One register write goes before the sequence and one behind it; HdcFlush changes only the
  // second flush.
  EXPECT_THAT(LibraryQueue({.BracketInvalidations = true, .HdcFlush = true})
                  .Written(&Library::EmitFlushSequence),
              ElementsAre(0x11000001, 0x20D8, 0x40004000,      //
                          0x7A000204, 0x10101021, 0, 0, 0, 0,  //
                          0x7A000604, 0x00000404, 0, 0, 0, 0,  //
                          0x7A000404, 0x00000010, 0, 0, 0, 0,  //
                          0x11000001, 0x20D8, 0x40000000));
}

TEST(LayoutCommandCallbacks, FlushesOnTheCopyEngine) {
  LibraryQueue queue({.BracketInvalidations = true}, true);
  // The bracket is left out here though the workaround is on.
  EXPECT_THAT(queue.Written(&Library::EmitFlushSequence), ElementsAre(0x13000003, 0, 0, 0, 0));

  const auto flush = queue.Written(&Library::EmitSingleFlush);
  const GpuAddress scratch = queue.OwningDevice().ConstantPage.ScratchAddress();
  // The flush carries its own position as data. It is the first command, so that is the chunk's
  // start, read only after Written has set up the stream.
  const auto place = uintptr_t(queue.LayoutCommandStream().Current().CpuBase);
  EXPECT_THAT(
      flush, ElementsAre(0x13044003, Low32(scratch), High32(scratch), Low32(place), High32(place)));
}

}  // namespace
}  // namespace TORVA::test
