/*
 * Checks the two optional sub-objects that the adapter settings place in a device's own memory.
 * Kind makes fakes whose create and destroy functions add lines to a shared event list. From it
 * the tests read the place, value and order of these calls, also when one declines or throws.
 */
#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "tests/support/device.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

// Filters that write down what happens to them.
class SubObjectsTest : public testing::Test {
 protected:
  // Static state outlives a test and has to be cleared before each.
  SubObjectsTest() {
    s_events.clear();
    s_failing = 0;
    s_unready = 0;
  }

  template <char Name, size_t Size>
  static SubObjectKind Kind() {
    return {
        Size,
        [](const SubObjectSetup& setup, void* storage, uint32_t value) {
          // Throws before it records, so a failed one leaves no event.
          Require(s_failing != Name, E_ACCESSDENIED);
          EXPECT_EQ(setup.Version, 0x000C0032'00630000u);
          // The adapter has to report this version while the sub-object is created; EventsOf
          // checks that it reports NewestDdiVersion afterwards.
          EXPECT_EQ(setup.hAdapter.Object()->Version().Packed(), setup.Version);
          EXPECT_NE(setup.FillDdiTable, nullptr);
          // This would crash if it reached the runtime.
          setup.hDevice.Object()->Callbacks.CoreLayerTable[CoreCallback::SetCommandListDdiTable](
              nullptr, nullptr);

          // The first byte holds the name that the destroy function reads back.
          std::memset(storage, Name, Size);
          const auto offset = uintptr_t(storage) - uintptr_t(setup.hDevice.Area);
          s_events.push_back(std::string(1, Name) + " at " + std::to_string(offset) + " with " +
                             std::to_string(value));
          return s_unready != Name;
        },
        [](void* storage) noexcept {
          s_events.push_back(std::string("~") + *static_cast<char*>(storage));
        }};
  }

  static AdapterConfig Config(uint32_t settingA, uint32_t settingB) {
    return {.Settings = {.SubObjectASetting = settingA,
                         .SubObjectBSetting = settingB,
                         .SubObjectBValue = 9,
                         .SubObjectA = Kind<'A', 100>(),
                         .SubObjectB = Kind<'B', 40>()}};
  }

  static std::vector<std::string> EventsOf(uint32_t settingA, uint32_t settingB) {
    {
      const TestDevice device({.Config = Config(settingA, settingB)});
      EXPECT_EQ(device.Adapter.Driver().Version(), NewestDdiVersion);
      // Entry 2 must match a default device's once creation is over.
      EXPECT_EQ(device.CoreCallbacks.Entries[2], TestDevice().CoreCallbacks.Entries[2]);
      EXPECT_EQ(device.Driver().SubObjects.AReplacesMultisampling, settingA == 1);
    }
    // Taken after the device's scope has closed, so that the destroy events are included.
    return std::exchange(s_events, {});
  }

  static inline std::vector<std::string> s_events;
  static inline char s_failing;
  static inline char s_unready;  // Answers that it is not ready, as if it had destroyed itself.
};

TEST_F(SubObjectsTest, LieBehindTheHandleArea) {
  EXPECT_THAT(EventsOf(0, 0), ElementsAre());
  EXPECT_THAT(EventsOf(1, 0), ElementsAre("A at 24 with 0", "~A"));
  EXPECT_THAT(EventsOf(0, 1), ElementsAre("B at 24 with 9", "~B"));
  // A's 100 bytes are rounded up to 112, which puts B at 24 + 112 = 136. With setting 2 B gets 0
  // and not SubObjectBValue.
  EXPECT_THAT(EventsOf(2, 2), ElementsAre("A at 24 with 0", "B at 136 with 0", "~A", "~B"));
}

TEST_F(SubObjectsTest, OneThatIsNotReadyIsForgottenAndTheDeviceGoesOn) {
  s_unready = 'A';
  const TestDevice device({.Config = Config(1, 1)});
  const SubObjects& filters = device.Driver().SubObjects;
  // Declining clears the pointer and both flags, and creation must not run A's destroy function on
  // it.
  EXPECT_EQ(filters.A, nullptr);
  EXPECT_FALSE(filters.AEnabled);
  EXPECT_FALSE(filters.AReplacesMultisampling);
  EXPECT_NE(filters.B, nullptr);
  EXPECT_TRUE(filters.BEnabled);
  // B still lies where the device's size left room for both.
  EXPECT_THAT(s_events, ElementsAre("A at 24 with 0", "B at 136 with 9"));
}

TEST_F(SubObjectsTest, OneThatThrowsFailsTheDeviceAndLeavesTheAdapterAsItWas) {
  s_failing = 'B';
  // The adapter is made separately so that it outlives the failed device. A was already built when
  // B throws, so it has to be destroyed.
  const TestAdapter adapter(sim::DefaultAdapterInfo(), Config(1, 1));
  EXPECT_EQ(Guard([&] { const sim::Device device(adapter); }), E_ACCESSDENIED);
  EXPECT_THAT(s_events, ElementsAre("A at 24 with 0", "~A"));
  EXPECT_EQ(adapter.Driver().Version(), NewestDdiVersion);
}

}  // namespace
}  // namespace TORVA::test
