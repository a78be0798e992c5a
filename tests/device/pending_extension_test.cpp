/*
 * Checks the record that a thread holds pending for a later call: armed from a heap buffer, taken
 * by naming its function, gone when the buffer is, and read only within the buffer's bounds.
 */
#include "device/pending_extension.h"

#include <gmock/gmock.h>

#include <array>
#include <thread>

namespace TORVA::test {
namespace {

using ExtensionWords = std::array<uint32_t, 12>;

// The words span 48 bytes with 42 at offset 44. The caller's pointer is what keeps the record
// pending.
std::shared_ptr<ExtensionWords> ArmSamplerRecord() {
  const auto heap = std::make_shared<ExtensionWords>(ExtensionWords{10003});
  heap->back() = 42;
  PendingExtension::Arm(heap, BytesOf(*heap));
  return heap;
}

TEST(PendingExtension, IsTakenOnceByItsOwnFunctionOnItsOwnThread) {
  using enum ExtensionFunction;
  const auto heap = ArmSamplerRecord();
  std::jthread([] { EXPECT_FALSE(PendingExtension::Take(Sampler2)); }).join();
  // A failed Take leaves the record pending, as Find does.
  EXPECT_FALSE(PendingExtension::Take(Sampler, Viewports2));
  EXPECT_TRUE(PendingExtension::Find(Sampler2));
  EXPECT_TRUE(PendingExtension::Take(Sampler, Sampler2));
  EXPECT_FALSE(PendingExtension::Current());
}

TEST(PendingExtension, EndsWithItsHeapButNotWhileItIsRead) {
  auto heap = ArmSamplerRecord();
  std::optional<ExtensionRecord> record = PendingExtension::Current();
  // The record in hand keeps the memory alive after the last other owner is gone.
  std::jthread([&] { heap.reset(); }).join();
  EXPECT_EQ(record->Read<uint32_t>(44), 42u);
  record.reset();
  EXPECT_FALSE(PendingExtension::Current());
}

TEST(PendingExtension, NothingIsReadOutsideTheHeap) {
  const auto heap = ArmSamplerRecord();
  const ExtensionRecord record = PendingExtension::Take(ExtensionFunction::Sampler2).value();
  EXPECT_EQ(LoadUnaligned<uint32_t>(record.Payload(12, 4).data()), 42u);
  EXPECT_EQ(record.PayloadFrom(12).size(), 4u);
  EXPECT_EQ(record.ReadOrZero<uint64_t>(44), 0u);

  EXPECT_EQ(Guard([&] { record.Read<uint64_t>(44); }), E_INVALIDARG);
  EXPECT_EQ(Guard([&] { record.Payload(12, 5); }), E_INVALIDARG);
  // The payload starts at byte 32, so 32 + 4 plus this size wraps to 35, which a plain comparison
  // with 48 would let through.
  EXPECT_EQ(Guard([&] { record.Payload(4, ~uint64_t{0}); }), E_INVALIDARG);
  EXPECT_EQ(Guard([&] { record.PayloadFrom(17); }), E_INVALIDARG);
  EXPECT_EQ(Guard([&] { record.PayloadFrom(-uint64_t{32}); }), E_INVALIDARG);
}

}  // namespace
}  // namespace TORVA::test
