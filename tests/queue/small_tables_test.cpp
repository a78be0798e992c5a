// The DDIs around queues that submit nothing: sizes, protected sessions, fences, the display and
// the extension table.

#include "sim/video/video_sibling.h"
#include "tests/queue/queue_fixture.h"

namespace TORVA::test {
namespace {

template <class Table>
Table FilledTable(const TestDevice& device, DdiTableType type) {
  // Only the address and the size reach the driver, so the caller must see to it that the table's
  // type and the DDI type belong together.
  Table table;
  EXPECT_EQ(device.Adapter.Call(AdapterDdi::FillDdiTable, type, &table, sizeof table,
                                CommandListTableVariant::Direct, nullptr),
            S_OK);
  return table;
}

TEST(QueueDdis, LeaveProtectedSessionsAndPartOfEachQueueToTheSibling) {
  // The entries below are plain functions that cannot capture, so the result they answer has to be
  // static.
  static HRESULT siblingResult;
  sim::VideoSibling sibling;
  DeviceFuncs& entries = sibling.DeviceEntries;
  entries.Set(DeviceDdi::CalcPrivateCommandQueueSize, [](auto, auto) -> uint64_t { return 40; });
  entries.Set(DeviceDdi::CreateCommandQueue,
              [](auto, auto, auto, auto) { return sim::StandInCall("VideoCreate").Result(); });
  entries.Set(DeviceDdi::DestroyCommandQueue, [](auto, auto) { sim::StandInCall("VideoDestroy"); });
  entries.Set(DeviceDdi::CalcPrivateProtectedResourceSessionSize,
              [](auto, auto) -> uint64_t { return 40; });
  entries.Set(DeviceDdi::CreateProtectedResourceSession,
              [](auto, auto, auto, auto) { return siblingResult; });
  entries.Set(DeviceDdi::DestroyProtectedResourceSession,
              [](auto, auto) { sim::StandInCall("VideoDestroy"); });

  TestDevice device;
  const auto createSession = [&] {
    return device.Call(DeviceDdi::CreateProtectedResourceSession, nullptr, {}, nullptr);
  };
  // Without a sibling a session needs no memory and its creation succeeds all the same, while a
  // queue without arguments is refused.
  EXPECT_EQ(device.Call(DeviceDdi::CalcPrivateProtectedResourceSessionSize, nullptr), 0u);
  EXPECT_EQ(createSession(), S_OK);
  EXPECT_EQ(device.Call(DeviceDdi::CreateCommandQueue, nullptr, {}, nullptr), E_INVALIDARG);

  ASSERT_EQ(sim::VideoSibling::Load(device.Adapter.Funcs(), device.Adapter.Handle()), S_OK);
  // A queue has a part of the driver's own beside the sibling's 40 bytes, hence 64. A session is
  // the sibling's alone, so its size passes through unchanged.
  EXPECT_EQ(device.Call(DeviceDdi::CalcPrivateCommandQueueSize, nullptr), 64u);
  EXPECT_EQ(device.Call(DeviceDdi::CalcPrivateProtectedResourceSessionSize, nullptr), 40u);
  siblingResult = E_ACCESSDENIED;
  EXPECT_EQ(createSession(), E_ACCESSDENIED);
  // A success code other than S_OK does not reach the runtime, whereas the failure above does.
  siblingResult = S_FALSE;
  EXPECT_EQ(createSession(), S_OK);
  device.Call(DeviceDdi::DestroyProtectedResourceSession, {});
  // The temporary queue is created and destroyed within this statement, which gives one creation
  // and one of the two destructions. The other destruction is the session's.
  sim::CommandQueue{device};
  EXPECT_EQ(sim::Calls::Count("VideoCreate"), 1u);
  EXPECT_EQ(sim::Calls::Count("VideoDestroy"), 2u);
}

TEST(QueueDdis, HaveTheRuntimeSignalItsFencesOnEveryNode) {
  TestDevice device;
  sim::CommandQueue queue(device);
  FenceOperation operation{.NodeMask = 1};
  // Neither a call without a queue nor the next slot may touch the operation, so the mask must
  // still be 1 after both.
  sim::CallDriver(device.QueueFuncs[QueueDdi::QueueSlot5], D3D12DDI_HCOMMANDQUEUE{}, &operation);
  queue.Check(QueueDdi::QueueSlot6, &operation);
  EXPECT_EQ(operation.NodeMask, 1u);
  queue.Check(QueueDdi::QueueSlot5, &operation);
  EXPECT_EQ(operation.NodeMask, 0xFFFFFFFFu);
}

TEST(DxgiDdis, DescribeALinearGammaRampAndPassTheDisplayModeOn) {
  TestDevice device;
  const auto table = FilledTable<DxgiFuncs>(device, DdiTableType::Dxgi);
  // The starting values differ from the expected ones, so a field that the driver skipped would
  // show.
  GammaCaps caps{1, 5, 5};
  GetGammaCapsArgs gamma{nullptr, &caps};
  EXPECT_EQ(sim::CallDriver(table[DxgiDdi::GetGammaCaps], nullptr), S_OK);
  EXPECT_EQ(sim::CallDriver(table[DxgiDdi::GetGammaCaps], &gamma), S_OK);
  EXPECT_THAT(caps, testing::FieldsAre(0, 1.0f, 0.0f, 256, testing::_));
  // The 256 points run from 0 to 1 in steps of 1/255, and 51/255 is 0.2.
  EXPECT_EQ(caps.ControlPointPositions[51], 0.2f);
  EXPECT_EQ(caps.ControlPointPositions[255], 1.0f);

  device.KernelCallbacks.Set(
      KernelCallback::SetDisplayMode, [](RuntimeHandle, D3DDDICB_SETDISPLAYMODE* request) {
        // Answering the sum lets one result show both values that the driver passed in.
        return HRESULT(request->hPrimaryAllocation + request->PrivateDriverFormatAttribute);
      });
  SetDisplayModeArgs mode{&device.Driver(), {}};
  // No primary is named yet, so the request is refused.
  EXPECT_EQ(sim::CallDriver(table[DxgiDdi::SetDisplayMode], &mode), E_INVALIDARG);
  // An allocation handle has 32 bits: the 9 in the upper half is dropped and 0x42 comes back, with
  // nothing added by the format attribute.
  DdiHandleArea primary{nullptr, reinterpret_cast<void*>(0x9'00000042)};
  mode.hResource = {&primary};
  EXPECT_EQ(sim::CallDriver(table[DxgiDdi::SetDisplayMode], &mode), 0x42);
}

TEST(DxgiDdis, AskTheKernelModeDriverForPresentDurations) {
  static HRESULT escapeResult;
  TestDevice device;
  const auto check =
      FilledTable<DxgiFuncs>(device, DdiTableType::Dxgi)[DxgiDdi::CheckPresentDurationSupport];
  device.KernelCallbacks.Set(
      KernelCallback::Escape, [](RuntimeHandle adapter, const D3DDDICB_ESCAPE* escape) {
        const sim::StandInScope scope;
        auto& words = *static_cast<std::array<uint32_t, 8>*>(escape->pPrivateDriverData);
        EXPECT_EQ(adapter, sim::Device::Named(escape->hDevice).Owner().RuntimeName());
        EXPECT_EQ(escape->PrivateDriverDataSize, 32u);
        // Words 4 and 5 carry the swap chain buffer duration arguments 3 and 500. Words 6 and 7 go
        // out as zero, although the caller's fields held ones, and bring the answer back.
        EXPECT_EQ(words, (std::array<uint32_t, 8>{16, 0, 102, 0, 3, 500, 0, 0}));
        words[6] = 400;
        words[7] = 600;
        return escapeResult;
      });

  CheckPresentDurationSupportArgs args{&device.Driver(), {3, 500, 1, 1}};
  // S_FALSE counts as success, so it is returned as it is, together with the durations 400 and
  // 600.
  escapeResult = S_FALSE;
  EXPECT_EQ(sim::CallDriver(check, &args), S_FALSE);
  EXPECT_THAT(args.Durations, testing::FieldsAre(3, 500, 400, 600));
  escapeResult = E_FAIL;
  EXPECT_EQ(sim::CallDriver(check, &args), S_OK);
  EXPECT_THAT(args.Durations, testing::FieldsAre(3, 500, 0, 0));
  args.pDevice = nullptr;
  EXPECT_EQ(sim::CallDriver(check, &args), E_INVALIDARG);
}

TEST(ExtensionTable, ServesItsObjectItsModesAndLists) {
  Recording recording;
  const D3D12DDI_HDEVICE hDevice = recording.Device.Handle();
  const auto table = FilledTable<ExtensionFuncs>(recording.Device, DdiTableType::Extension);
  const auto call = [&](auto ddi, auto... args) { return sim::CallDriver(table[ddi], args...); };
  EXPECT_EQ(call(ExtensionDdi::GetExtensionVersion, hDevice), 2u);
  EXPECT_EQ(call(ExtensionDdi::GetExtensionVersion, D3D12DDI_HDEVICE{}), 0u);

  // The table itself tells how much memory the object needs. Creation builds the object there, and
  // destruction leaves the memory empty but does not free it.
  const sim::PrivateMemory memory(call(ExtensionDdi::CalcPrivateExtensionObjectSize, hDevice));
  const ExtensionObjectHandle hObject{memory.Area()};
  EXPECT_EQ(call(ExtensionDdi::CreateExtensionObject, hDevice, nullptr, ExtensionObjectHandle{}),
            E_INVALIDARG);
  EXPECT_EQ(call(ExtensionDdi::CreateExtensionObject, hDevice, nullptr, hObject), S_OK);
  EXPECT_TRUE(memory.HoldsObject());
  call(ExtensionDdi::DestroyExtensionObject, hDevice, hObject);
  EXPECT_FALSE(memory.HoldsObject());

  uint32_t count = 0;
  // Without an array the call only answers the count, which the second call then hands back in.
  call(ExtensionDdi::EnumerateExtensionModes, hDevice, 0, &count, nullptr);
  std::array<uint64_t, 4> modes{};
  call(ExtensionDdi::EnumerateExtensionModes, hDevice, 0, &count, modes.data());
  // The array has room for one more than there are modes, and the last zero shows that nothing is
  // written past the third.
  EXPECT_THAT(modes, testing::ElementsAre(3, 3, 3, 0));

  // A list that has not begun recording has no pipeline, and the call must neither select one nor
  // report an error.
  sim::CommandList fresh(recording.Device, {.BeginsRecording = false});
  ASSERT_EQ(fresh.Driver().CurrentKind(), PipelineKind::None);
  call(ExtensionDdi::ExtensionSlot5, fresh.Handle(), &count);
  EXPECT_EQ(fresh.Driver().CurrentKind(), PipelineKind::None);
  EXPECT_THAT(fresh.TakeErrors(), testing::IsEmpty());
  for (const PipelineKind kind : {PipelineKind::Compute, PipelineKind::CopyEngine}) {
    recording.Driver().SelectPipeline(kind);
    call(ExtensionDdi::ExtensionSlot4, recording.List.Handle(), &count, 0);
    // Compute can serve the call and stays selected, but the copy engine cannot, so the list moves
    // to graphics.
    EXPECT_EQ(recording.Driver().CurrentKind(),
              kind == PipelineKind::Compute ? kind : PipelineKind::Graphics);
  }
  // The entry has no result to fail with, so the missing argument is reported as an error of the
  // list.
  call(ExtensionDdi::ExtensionSlot5, recording.List.Handle(), nullptr);
  EXPECT_THAT(recording.List.TakeErrors(), testing::ElementsAre(E_INVALIDARG));
}

}  // namespace
}  // namespace TORVA::test
