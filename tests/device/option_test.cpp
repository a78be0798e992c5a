/*
 * Drives the device option table through a simulated device: listing options, asking for their
 * versions, and setting data and values. The core options come first, then hooks kept by the
 * adapter add those of the device's own context, which older devices lack. The last test builds
 * such contexts by hand to look at their callback copies.
 */
#include <gmock/gmock.h>

#include "device/option_context.h"
#include "tests/support/device.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

std::vector<uint32_t> OptionsOf(const sim::Device& device) {
  uint32_t count = 0;
  // With no list the call only reports the count, which sizes the list for the second call.
  EXPECT_EQ(device.CallOption(OptionDdi::EnumerateOptions, &count, nullptr), S_OK);
  std::vector<uint32_t> options(count);
  EXPECT_EQ(device.CallOption(OptionDdi::EnumerateOptions, &count,
                              reinterpret_cast<DeviceOption*>(options.data())),
            S_OK);
  return options;
}

std::vector<uint32_t> VersionsOf(const sim::Device& device, uint32_t option) {
  // Not zero, so that a query which leaves the count alone does not pass for one that reports no
  // versions.
  uint32_t count = 99;
  device.CallOption(OptionDdi::QueryOptionSupport, DeviceOption{option}, &count, nullptr);
  std::vector<uint32_t> versions(count);
  device.CallOption(OptionDdi::QueryOptionSupport, DeviceOption{option}, &count, versions.data());
  return versions;
}

DeviceSetup CapableOf(const DdiCapabilities& ddi) {
  return {.Info = InfoWith([&](AdapterInfo& info) { info.Ddi = ddi; })};
}

TEST(DeviceOptions, TheContextAddsItsOwnBehindTheCoreOnes) {
  EXPECT_THAT(OptionsOf(TestDevice()), ElementsAre(3, 4, 2, 5));
  EXPECT_THAT(OptionsOf(TestDevice(CapableOf({.Ddi12_30 = true}))), ElementsAre(3, 4, 2));

  // The hooks are the adapter's, so an older device has them called without a context.
  const TestDevice newer;
  EXPECT_THAT(OptionsOf(sim::Device(newer.Adapter, {Interface12_20})), ElementsAre(3, 4));
  EXPECT_THAT(OptionsOf(TestDevice({.Version = {Interface12_20}})), ElementsAre(3, 4));
}

TEST(DeviceOptions, BothTablesEnumerateAlikeInEveryBuild) {
  for (const uint32_t build : {92, 99}) {
    const TestDevice device({DdiVersion::Of(Interface12_80, build)});
    DeviceOptionFuncs table;
    ASSERT_EQ(
        device.Adapter.Call(AdapterDdi::FillDdiTable, DdiTableType{27}, &table, 32, {}, nullptr),
        S_OK);
    uint32_t count = 0;
    EXPECT_EQ(table[OptionDdi::EnumerateOptions_Type27](device.Handle(), 77, &count, nullptr),
              S_OK);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(OptionsOf(device).size(), 4u);
  }
}

TEST(DeviceOptions, VersionsFollowTheNewestCapability) {
  // The flags are independent. In the second case 12_80 without build 99 decides the video
  // versions, while the protected one comes from 12_50, as 12_80 adds none. Without a flag the
  // answer is the single version 0, not an empty list.
  const struct {
    DdiCapabilities Ddi;
    std::vector<uint32_t> Video, Protected;
  } cases[] = {
      {{.Ddi12_70 = true, .Ddi12_80 = true, .Ddi12_80Build99 = true}, {25, 24, 22}, {3}},
      {{.Ddi12_50 = true, .Ddi12_80 = true}, {22, 17}, {2}},
      {{.Ddi12_50 = true, .Ddi12_70 = true}, {17}, {3}},
      {{.Ddi12_60 = true}, {15}, {0}},
      {{.Ddi12_40 = true, .Ddi12_50 = true}, {13}, {2}},
      {{.Ddi12_30 = true, .Ddi12_40 = true}, {12}, {0}},
      {{.Ddi12_30 = true}, {8}, {0}},
      {{}, {0}, {0}},
  };
  for (const auto& expected : cases) {
    const TestDevice device(CapableOf(expected.Ddi));
    EXPECT_EQ(VersionsOf(device, 2), expected.Video);
    EXPECT_EQ(VersionsOf(device, 5), expected.Protected);
  }

  const TestDevice device;
  // Option 6 has a version although it is not enumerated.
  for (const uint32_t option : {3, 4, 6}) EXPECT_THAT(VersionsOf(device, option), ElementsAre(1));
  EXPECT_THAT(VersionsOf(device, 7), ElementsAre());
}

TEST(DeviceOptions, DataOfTheWrongSizeIsNotKept) {
  const TestDevice device;
  const uint64_t data[] = {0x1111, 0x2222};
  const auto set = [&](uint32_t option, uint64_t size) {
    return device.CallOption(OptionDdi::SetOptionData, DeviceOption{option}, data, size);
  };
  const auto kept = [&] {
    // Option 10 lands in the driver's device as two words, option 16 in the context as one.
    const auto callbacks = std::bit_cast<std::array<uint64_t, 2>>(device.Driver().OptionData.Get());
    return std::array{callbacks[0], callbacks[1],
                      DeviceOptionContext::Of(device.Handle())->OptionDataWord()};
  };

  // Only the wrong size for option 10 is an error; the other two calls succeed and must still
  // store nothing.
  EXPECT_THAT((std::array{set(10, 12), set(16, 4), set(5, 3)}),
              ElementsAre(E_INVALIDARG, S_OK, S_OK));
  EXPECT_THAT(kept(), ElementsAre(0, 0, 0));
  EXPECT_THAT((std::array{set(10, 16), set(16, 8)}), ElementsAre(S_OK, S_OK));
  EXPECT_THAT(kept(), ElementsAre(0x1111, 0x2222, 0x1111));
}

TEST(DeviceOptions, MissingArgumentsAreRefused) {
  const TestDevice device;
  uint32_t word = 0;
  DeviceOption list[2];
  EXPECT_EQ(device.CallOption(OptionDdi::EnumerateOptions, nullptr, list), E_INVALIDARG);
  EXPECT_EQ(device.CallOption(OptionDdi::QueryOptionSupport, {}, nullptr, &word), E_INVALIDARG);
  EXPECT_EQ(device.CallOption(OptionDdi::SetOptionData, DeviceOption{10}, nullptr, 16),
            E_INVALIDARG);
  EXPECT_EQ(device.OptionFuncs[OptionDdi::SetOptionValue]({}, {}, 0), E_INVALIDARG);

  // A count too small for the context's options must not put them in front of the list.
  std::array<DeviceOption, 4> guarded{};
  // The list begins at the third element, so the two before it would show a stray write.
  device.CallOption(OptionDdi::EnumerateOptions, &word, &guarded[2]);
  EXPECT_THAT(guarded,
              ElementsAre(DeviceOption{}, DeviceOption{}, DeviceOption{3}, DeviceOption{4}));
}

TEST(DeviceOptions, AHookSeesTheValueAndOnlyItsExceptionsCount) {
  const TestDevice device;
  DeviceOptionFuncs hooks;
  hooks.Set(OptionDdi::SetOptionValue, [](D3D12DDI_HDEVICE, DeviceOption, uint32_t version) {
    Require(version == 1, E_ACCESSDENIED);
    return E_FAIL;
  });
  device.Adapter.Driver().OptionHooks.Publish(hooks);
  // Option 4 succeeds, so the hook's E_FAIL does not count and its check did not throw despite the
  // 7. For option 3 the check fails, and the code it throws reaches the caller.
  EXPECT_EQ(device.CallOption(OptionDdi::SetOptionValue, DeviceOption{4}, 7), S_OK);
  EXPECT_EQ(device.CallOption(OptionDdi::SetOptionValue, DeviceOption{3}, 7), E_ACCESSDENIED);
}

TEST(DeviceOptions, TheCallbackCopyFollowsTheVersionWord) {
  // An older device has no context, which leaves the place free for the ones built below.
  TestDevice device({.Version = {Interface12_20}});
  D3DDDI_DEVICECALLBACKS full;
  // Every entry is filled, so the first null in the copy tells how many were taken over.
  full.Entries.fill([] {});
  const CreateDeviceArgs args{.pKTCallbacks = &full, .hDrvDevice = device.Handle()};

  // The last entry always gives way to the option data.
  const std::pair<uint32_t, ptrdiff_t> cases[] = {{0xC0013, 65}, {0xC0014, 62}, {0xC0027, 62},
                                                  {0xC0028, 63}, {0xC0032, 64}, {0xC003C, 65}};
  // Neighbouring words mark the steps: 0xC0027 still gives 62 entries and 0xC0028 gives 63.
  // 0xC0013, below the first step, gets as many as 0xC003C.
  for (const auto& [versionWord, entries] : cases) {
    DeviceOptionContext::CreateAndInstallHooks(device.Adapter.Driver(), args, {versionWord});
    const auto& copy = DeviceOptionContext::Of(device.Handle())->Callbacks.Entries;
    EXPECT_EQ(std::ranges::find(copy, nullptr) - copy.begin(), entries) << versionWord;
    // Makes room for the next round's context and ends the reference above.
    DeviceOptionContext::Destroy(device.Handle());
  }
}

}  // namespace
}  // namespace TORVA::test
