#include "sim/video/video_sibling.h"

#include <gmock/gmock.h>

#include <thread>
#include <vector>

#include "platform/ddi/device_ddis.h"
#include "sim/runtime/descriptors.h"
#include "tests/support/adapter.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/noting_sibling.h"

namespace TORVA::test {
namespace {

class VideoSiblingTest : public testing::Test {
 protected:
  HRESULT Fill(const TestAdapter& adapter, uint32_t type, DdiVersion version = NewestDdiVersion) {
    adapter.Driver().SetVersion(version);
    m_table = {};
    return adapter.Call(AdapterDdi::FillDdiTable, DdiTableType{type}, &m_table, sizeof m_table,
                        CommandListTableVariant::Bundle, this);
  }

  bool FilledBySibling() const { return m_table.Entries[0] == sim::VideoSibling::VideoEntry; }

  static HRESULT AskAboutSessions(const TestAdapter& adapter) {
    return Guard([&] { adapter.GetCaps<ProtectedSessionCaps>(CapsType::ProtectedSessions); });
  }

  sim::VideoSibling m_sibling;
  CommandQueueFuncs m_table;
};

TEST_F(VideoSiblingTest, GetsTheVideoTablesFrom12_30OnAndIsOpenedOnce) {
  const TestAdapter adapter;
  EXPECT_EQ(Fill(adapter, 4, {Interface12_20}), E_INVALIDARG);
  EXPECT_EQ(sim::Calls::Count("OpenDxva12"), 0u);

  std::vector<uint32_t> forwarded;
  for (uint32_t type = 0; type < 70; ++type) {
    if (Fill(adapter, type, {Interface12_30}) == S_OK && FilledBySibling()) {
      forwarded.push_back(type);
    }
  }
  EXPECT_THAT(forwarded, testing::ElementsAre(4, 11, 12, 13, 14, 15, 16, 17, 21, 22));
  EXPECT_EQ(sim::Calls::Count("OpenDxva12"), 1u);
  EXPECT_THAT(m_sibling.FillRequests.back(),
              testing::FieldsAre(adapter.Handle(), DdiTableType{22}, 56,
                                 CommandListTableVariant::Bundle, this));
}

TEST_F(VideoSiblingTest, FillsADeviceTableOfTheNegotiatedSize) {
  m_sibling.DeviceEntries.Entries.fill(sim::VideoSibling::VideoEntry);
  const uint32_t cases[][2] = {{0xC001E, 736}, {0xC0028, 768}, {0xC0032, 912}, {0xC003C, 920},
                               {0xC0041, 736}, {0xC0046, 968}, {0xC0050, 976}, {0xC005A, 976}};
  for (const auto& [interface, size] : cases) {
    const TestAdapter adapter;
    m_sibling.FillRequests.clear();
    ASSERT_EQ(Fill(adapter, 4, DdiVersion::Of(interface, 3)), S_OK);
    EXPECT_EQ(m_sibling.OpenedVersion, DdiVersion::Of(interface, 3));
    EXPECT_THAT(m_sibling.FillRequests.front(),
                testing::FieldsAre(adapter.Handle(), DdiTableType{0}, size,
                                   CommandListTableVariant{0}, nullptr));
    EXPECT_NE(adapter.Driver().SiblingDeviceFuncs[DeviceDdi::DestroyShader], nullptr);
  }
}

TEST_F(VideoSiblingTest, ATableStaysUntouchedWhenNobodyFillsIt) {
  const TestAdapter refusing;
  sim::Calls::Fail("VideoFillDdiTable", S_FALSE, 1);
  EXPECT_EQ(Fill(refusing, 4), E_INVALIDARG);

  m_sibling.AdapterEntries = {};
  EXPECT_EQ(Fill(TestAdapter(), 4), S_OK);
  EXPECT_THAT(m_table.Entries, testing::Each(nullptr));

  AdapterInfo info = sim::DefaultAdapterInfo();
  info.Features.NoVideoTables = true;
  EXPECT_EQ(Fill(TestAdapter(info), 4), S_OK);
  EXPECT_EQ(sim::Calls::Count("OpenDxva12"), 2u);
}

TEST_F(VideoSiblingTest, AFailedLoadCostsNothingElseAndIsTriedAgain) {
  for (const char* library : {"libmissing.so", "libm.so.6"}) {
    const TestAdapter adapter(sim::DefaultAdapterInfo(), {.Libraries = {.VideoSibling = library}});
    EXPECT_EQ(Fill(adapter, 4), E_FAIL);
    EXPECT_EQ(Fill(adapter, 4), E_FAIL);
    EXPECT_EQ(Fill(adapter, 2), S_OK);
    EXPECT_EQ(AskAboutSessions(adapter), S_OK);
  }

  const TestAdapter adapter;
  sim::Calls::Fail("OpenDxva12", E_ACCESSDENIED);
  EXPECT_EQ(Fill(adapter, 4), E_ACCESSDENIED);
  EXPECT_EQ(Fill(adapter, 4), S_OK);
  EXPECT_TRUE(FilledBySibling());
  EXPECT_EQ(AskAboutSessions(adapter), S_OK);
}

TEST_F(VideoSiblingTest, IsAskedAboutCapsFirst) {
  m_sibling.AdapterEntries.Set(AdapterDdi::GetCaps, [](D3D12DDI_HADAPTER, const GetCapsArgs* args) {
    Require(args->Type != CapsType::ProtectedSessions, E_ACCESSDENIED);
    *static_cast<uint32_t*>(args->Output) = 42;
    return args->Type == CapsType::PrioritizedQueues ? S_FALSE : S_OK;
  });
  const TestAdapter adapter;
  ASSERT_EQ(Fill(adapter, 4), S_OK);
  EXPECT_EQ(adapter.GetCaps<uint32_t>(CapsType::FeatureLevel), 42u);
  EXPECT_EQ(adapter.GetCaps<uint32_t>(CapsType{5}), 42u);
  EXPECT_EQ(adapter.GetCaps<uint32_t>(CapsType::PrioritizedQueues), 127u);
  EXPECT_EQ(AskAboutSessions(adapter), E_ACCESSDENIED);
}

TEST_F(VideoSiblingTest, CanBeLoadedWhileAnotherThreadReadsItsTables) {
  m_sibling.DeviceEntries.Entries.fill(sim::VideoSibling::VideoEntry);
  const TestAdapter adapter;
  const std::jthread reader([&](const std::stop_token& stop) {
    while (!adapter.Driver().SiblingDeviceFuncs[DeviceDdi::DestroyShader] &&
           !stop.stop_requested()) {
      ASSERT_EQ(AskAboutSessions(adapter), S_OK);
    }
  });
  EXPECT_EQ(Fill(adapter, 4), S_OK);
}

// The sibling is loaded once the device exists, serves the device's calls, and goes with the
// adapter. Its own fill of the device table is not examined, so its failure may pass unseen; when
// it fails to fill a video table, the driver's own tables answer, which have none.
TEST_F(VideoSiblingTest, LoadingAndServingSurviveEveryFailure) {
  m_sibling.DeviceEntries = NotingSibling<DeviceDdi::CreateDescriptorHeap>();
  SweepFailures(
      [&] {
        TakeSiblingCalls();
        TestDevice device;
        ThrowIfFailed(Fill(device.Adapter, 4));
        ThrowIfFailed(Fill(device.Adapter, 11));
        EXPECT_TRUE(FilledBySibling());
        const sim::DescriptorHeap heap(device, DescriptorHeapType::Sampler, 1);
        const bool served = !TakeSiblingCalls().empty();
        const auto& sibling = device.Adapter.Driver().SiblingDeviceFuncs;
        EXPECT_EQ(served, sibling[DeviceDdi::CreateDescriptorHeap] != nullptr);
      },
      {.Errors = {E_OUTOFMEMORY, E_FAIL, E_INVALIDARG},
       .Tolerated = {"VideoFillDdiTable", "RlmCreateRange", "RlmRegisterCommandCallbacks",
                     "DestroyContext"}});
}

TEST(VideoSiblingThreads, AdaptersLoadAndCloseItSideBySide) {
  constexpr int AdapterCount = 4;
  sim::Calls::Reset();
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < AdapterCount; ++i) {
      threads.emplace_back([] {
        const TestAdapter adapter;
        adapter.Driver().SetVersion(NewestDdiVersion);
        for (int round = 0; round < 3; ++round) {
          ASSERT_EQ(sim::VideoSibling::Load(adapter.Funcs(), adapter.Handle()), S_OK);
          ASSERT_TRUE(adapter.Driver().SiblingLibrary);
        }
      });
    }
  }
  EXPECT_EQ(sim::Calls::Count("OpenDxva12"), size_t{AdapterCount});
}

}  // namespace
}  // namespace TORVA::test
