/*
 * Checks the wrappers, called frames, that stand between a device entry point and the work behind
 * it. A frame turns exceptions into results or reported errors and passes the call on to the video
 * sibling. The fixture loads a simulated sibling whose entries count their calls in the global
 * heard and can be told to throw. The tests then read three things: the returned value,
 * heard.Calls, and the errors taken from the device or list. Taking the errors matters to the
 * later assertions, which list just what has gathered since.
 */
#include "ddi/frames.h"

#include <gmock/gmock.h>

#include <stdexcept>

#include "commandlist/command_list.h"
#include "descriptor/fence.h"
#include "sim/runtime/command_list.h"
#include "sim/runtime/descriptors.h"
#include "sim/video/video_sibling.h"
#include "tests/support/device.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// What the video sibling has heard, and how it answers.
struct Heard {
  int Calls = 0;
  bool Throws = false;
  void* ObjectWhenDestroyed = nullptr;

  // Counts before it throws, so a call that fails still shows in Calls.
  void Call() {
    ++Calls;
    if (Throws) Throw(E_ACCESSDENIED);
  }
} heard;

class Frames : public testing::Test {
 protected:
  // heard is global and outlives a test, so it is reset here. The entries are filled in before
  // Load presents the sibling to the adapter.
  Frames() {
    heard = {};
    DeviceFuncs& entries = sibling.DeviceEntries;
    entries.Set(DeviceDdi::CalcPrivateFenceSize,
                [](auto...) { return heard.Call(), uint64_t{40}; });
    // The sibling answers E_FAIL, yet the first test expects S_OK, which shows that the frame
    // drops the sibling's result and returns its own.
    entries.Set(DeviceDdi::CreateFence, [](auto...) { return heard.Call(), E_FAIL; });
    entries.Set(DeviceDdi::GetDescriptorSizeInBytes, [](auto...) { return heard.Call(), 1u; });
    entries.Set(DeviceDdi::CopyDescriptors, [](auto...) { heard.Call(); });
    entries.Set(DeviceDdi::CreateSampler, [](auto...) { heard.Call(); });
    entries.Set(DeviceDdi::DestroyFence, [](D3D12DDI_HDEVICE, D3D12DDI_HFENCE hFence) {
      // Recorded before Call, which may throw and would otherwise lose the value.
      heard.ObjectWhenDestroyed = hFence.Area->Object;
      heard.Call();
    });
    EXPECT_EQ(sim::VideoSibling::Load(device.Adapter.Funcs(), device.Adapter.Handle()), S_OK);
  }

  auto SiblingOfResult() { return Sibling(DeviceDdi::CreateFence, hFence, &args); }

  sim::VideoSibling sibling;
  // Members are initialised in this order: hDevice needs device, and hFence needs memory.
  TestDevice device;
  const D3D12DDI_HDEVICE hDevice = device.Handle();
  const CreateFenceArgs args{};
  sim::PrivateMemory memory{sizeof(DdiHandleArea)};
  const D3D12DDI_HFENCE hFence{memory.Area()};
};

TEST_F(Frames, TheResultFrameReturnsItsOwnResultAndCallsTheSiblingUnlessItThrew) {
  const auto run = [&](auto work) { return ResultFrame(hDevice, SiblingOfResult(), work); };
  EXPECT_EQ(run([](Device&) {}), S_OK);
  EXPECT_EQ(run([](Device&) { return E_PENDING; }), E_PENDING);
  // A returned failure such as E_PENDING still reaches the sibling, so both runs count.
  EXPECT_EQ(heard.Calls, 2);

  EXPECT_EQ(run([](Device&) { Throw(E_POINTER); }), E_POINTER);
  EXPECT_EQ(run([](Device&) { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  EXPECT_EQ(run([](Device&) { throw std::length_error("vector"); }), E_FAIL);
  // An empty device handle is refused before the work runs.
  EXPECT_EQ(ResultFrame({}, SiblingOfResult(), [](Device&) { ADD_FAILURE(); }), E_INVALIDARG);
  EXPECT_EQ(heard.Calls, 2);

  heard.Throws = true;
  // An exception from the sibling replaces the S_OK of work that had succeeded.
  EXPECT_EQ(run([](Device&) {}), E_ACCESSDENIED);
  EXPECT_THAT(device.TakeErrors(), IsEmpty());
}

TEST_F(Frames, TheOtherFramesReportAndAnswerZero) {
  // One pass makes three sibling calls when the handle is good: the forwarded one and the two size
  // queries.
  const auto callEach = [&](D3D12DDI_HDEVICE handle) {
    ForwardOnlyFrame(handle, SiblingOfResult());
    return std::vector<uint64_t>{
        device.Entry(DeviceDdi::CalcPrivateFenceSize)(handle, &args),
        device.Entry(DeviceDdi::GetDescriptorSizeInBytes)(handle, DescriptorHeapType::Sampler)};
  };
  EXPECT_THAT(callEach(hDevice), ElementsAre(64, 16));
  EXPECT_THAT(callEach({}), ElementsAre(0, 0));
  // All three come from the first pass. The empty handle gave zeros without a sibling call or a
  // report.
  EXPECT_EQ(heard.Calls, 3);
  EXPECT_THAT(device.TakeErrors(), IsEmpty());

  EXPECT_EQ(VoidFrame(hDevice, SiblingOfResult(), [](Device&) -> int { throw std::bad_alloc(); }),
            0);
  EXPECT_EQ(heard.Calls, 3);
  heard.Throws = true;
  EXPECT_THAT(callEach(hDevice), ElementsAre(0, 0));
  // The first error is from the VoidFrame above, and the other three are from one pass with a
  // throwing sibling.
  EXPECT_THAT(device.TakeErrors(),
              ElementsAre(E_OUTOFMEMORY, E_ACCESSDENIED, E_ACCESSDENIED, E_ACCESSDENIED));
}

TEST_F(Frames, TheListFrameReportsEveryFailureThroughTheList) {
  sim::CommandList list(device);
  const D3D12DDI_HCOMMANDLIST hList = list;
  ListFrame(hList, [](CommandList&) { Throw(E_POINTER); });
  ListFrame(hList, [](CommandList&) { throw std::bad_alloc(); });
  ListFrame(hList, [](CommandList&) { throw std::length_error("vector"); });
  // The empty handle runs no work and adds nothing to the list's errors, hence three errors from
  // four frames.
  ListFrame(D3D12DDI_HCOMMANDLIST{}, [](CommandList&) { ADD_FAILURE(); });
  EXPECT_THAT(list.TakeErrors(), ElementsAre(E_POINTER, E_OUTOFMEMORY, E_FAIL));
}

TEST_F(Frames, TheSiblingFindsADestroyedHandleCleared) {
  ASSERT_EQ(device.Call(DeviceDdi::CreateFence, hFence, &args), S_OK);
  EXPECT_EQ(hFence.Object()->Handle(), hFence);
  EXPECT_FALSE(hFence.Area->OptionContext || hFence.Area->Reserved);

  // Without a device the fence stays in place.
  device.Entry(DeviceDdi::DestroyFence)({}, hFence);
  EXPECT_NE(hFence.Object(), nullptr);

  // Restarts the count after creation. The non-null marker makes a null seen later proof that the
  // sibling ran and found the handle cleared.
  heard = {.Throws = true, .ObjectWhenDestroyed = this};
  device.Call(DeviceDdi::DestroyFence, hFence);
  EXPECT_EQ(heard.ObjectWhenDestroyed, nullptr);
  heard.Throws = false;
  // Destroying a cleared handle again still reaches the sibling and reports nothing, whereas the
  // empty handle below is refused without a call.
  device.Call(DeviceDdi::DestroyFence, hFence);
  device.Call(DeviceDdi::DestroyFence, {});
  EXPECT_EQ(heard.Calls, 2);
  EXPECT_THAT(device.TakeErrors(), ElementsAre(E_ACCESSDENIED, E_INVALIDARG));
}

TEST_F(Frames, TheSiblingHearsNeitherOfAnEmptyCopyNorOfTheNewestSamplers) {
  const sim::DescriptorHeap heap(device, DescriptorHeapType::Sampler, 2);
  heard = {};
  // Written after the reset, so a sibling call for this sampler would already show as 1 in the
  // round where count is 0.
  heap.Write(0, sim::DefaultSampler);
  const auto from = heap.Cpu(0), to = heap.Cpu(1);
  for (const uint32_t count : {0, 1}) {
    device.Check(DeviceDdi::CopyDescriptors, count, &to, nullptr, 1, &from, nullptr,
                 DescriptorHeapType::Sampler);
    EXPECT_EQ(heard.Calls, int(count));
  }
}

TEST_F(Frames, SuccessAllocatesNothing) {
  const HostAllocationWatch allocations;
  const sim::DriverScope scope;
  ResultFrame(hDevice, SiblingOfResult(), [](Device&) {});
  VoidFrame(hDevice, SiblingOfResult(), [](Device&) {});
  SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivateFenceSize, &args));
  ForwardOnlyFrame(hDevice, SiblingOfResult());
  *hFence.Area = {};
  DestroyFrame(DeviceDdi::DestroyFence, hDevice, hFence);
  EXPECT_EQ(allocations.Count(), 0u);
  EXPECT_EQ(heard.Calls, 5);
}

// An object whose construction fails after its memory was taken.
struct Refusing : DdiObject<Refusing> {
  // The base has already been given the handle when this throws.
  Refusing(DdiHandle<Refusing> handle, HRESULT result) : DdiObject(handle) { Throw(result); }
};

TEST_F(Frames, ACreationThatFailsLeavesNothingInTheHandle) {
  const DdiHandle<Refusing> handle{memory.Area()};
  HostAllocationWatch allocations;
  const sim::DriverScope scope;
  // The first pass fails in the constructor after allocating, the second in the allocation itself.
  // Both must clear the three fields filled in below.
  for (const bool allocationFails : {false, true}) {
    *handle.Area = {.Object = this, .OptionContext = this, .Reserved = 7};
    if (allocationFails) allocations.Fail(0);
    const HRESULT result = Guard([&] { CreateObject<Refusing>(handle, E_ACCESSDENIED); });
    EXPECT_EQ(result, allocationFails ? E_OUTOFMEMORY : E_ACCESSDENIED);
    EXPECT_FALSE(handle.Area->Object || handle.Area->OptionContext || handle.Area->Reserved);
  }
  // One attempt per pass, the refused one included, and no memory left held.
  EXPECT_EQ(allocations.Count(), 2u);
  EXPECT_EQ(allocations.Live(), 0u);
}

}  // namespace
}  // namespace TORVA::test
