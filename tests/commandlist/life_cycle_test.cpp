// Creating, closing, resetting and destroying lists, through the DDI.

#include <gmock/gmock.h>

#include "base/bytes.h"
#include "commandlist/command_pool.h"
#include "sim/video/video_sibling.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/host_allocations.h"
#include "tests/support/recording.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr DdiVersion WithAllocators{Interface12_30};
// Tests that loop over these hold for the older interface with command allocators and for the
// newest one alike.
constexpr DdiVersion BothInterfaces[] = {WithAllocators, NewestDdiVersion};

const std::vector<uint32_t> BatchEnd{0x05000000};

DeviceSetup WithComputeEngine() {
  return {.Info = InfoWith([](AdapterInfo& info) { info.Features.ComputeEngine = true; })};
}

TEST(ListLifeCycle, ClosingWithoutCountedWorkWritesNothing) {
  TestDevice device;
  sim::CommandList list(device), unbound(device, {.BeginsRecording = false});
  // Closing would normally restore this state, but a list without counted work has nothing to
  // protect and stays empty.
  list.Driver().Draw.CustomSamplePattern = true;

  EXPECT_THAT(WrittenBy(list.Driver().Batch(), [&] { list.Close(); }), IsEmpty());
  EXPECT_TRUE(list.Driver().History().empty());
  // A list that never began recording must also accept being closed.
  unbound.Close();
}

TEST(ListLifeCycle, AMarkedListWalksFromItsInitialStateToItsEnd) {
  for (const DdiVersion version : BothInterfaces) {
    TestDevice device({.Version = version});
    sim::CommandList list(device);
    list.SetMarker(1);
    list.Close();

    const sim::Trace trace = WalkList(list);
    // The offset depends on where the states were allocated, so it is read from the trace and then
    // used to find the block.
    const uint32_t rates = trace.First<hw::CpsPointers>().Dwords[1];
    EXPECT_EQ(trace.Commands(), (Commands{PipeControlDwords(0x00100000),
                                          {0x11000001, 0x7010, 0x02000000},
                                          {0x78220000, rates},
                                          BatchEnd}));

    // Sixteen entries of eight dwords make the 512 bytes that are read here.
    const auto block =
        device.MemoryAt(device.Adapter.Info().AddressRanges.DynamicState.Base + rates, 512);
    const auto entries = LoadUnaligned<std::array<std::array<uint32_t, 8>, 16>>(block.data());
    EXPECT_THAT(entries, testing::Each(ElementsAre(0x00801880, 0, 0, 0, 0, 0, 0, 0)));
  }
}

TEST(ListLifeCycle, TheQueueDecidesHowAListStarts) {
  using enum QueueFlags;
  const struct {
    // Without a compute engine, a compute queue gets a list that starts as Graphics and does not
    // count as compute by default.
    bool ComputeEngine;
    // The marker setting can change the outcome too. With timestamps a compute list starts as
    // Graphics but is still compute by default, and on a copy queue the value 2 gives no copy list
    // while 3 does.
    sim::ListOptions Options;
    PipelineKind Kind;
    bool ComputeByDefault, CopyList;
  } cases[] = {
      {true, {Graphics | Compute | Copy}, PipelineKind::Graphics, false, false},
      {true, {Compute}, PipelineKind::Compute, true, false},
      {true, {Compute | Copy}, PipelineKind::Compute, true, false},
      {false, {Compute}, PipelineKind::Graphics, false, false},
      {true,
       {.Queue = Compute, .Markers = MarkerTracking::Timestamps},
       PipelineKind::Graphics,
       true,
       false},
      {true, {Copy}, PipelineKind::Graphics, false, true},
      {true, {.Queue = Copy, .Markers = MarkerTracking{2}}, PipelineKind::Graphics, false, false},
      {true, {.Queue = Copy, .Markers = MarkerTracking{3}}, PipelineKind::Graphics, false, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    TestDevice device(test.ComputeEngine ? WithComputeEngine() : DeviceSetup{});
    sim::CommandList list(device, test.Options);
    EXPECT_EQ(list.Driver().CurrentKind(), test.Kind);
    EXPECT_EQ(list.Driver().IsComputeByDefault(), test.ComputeByDefault);
    EXPECT_EQ(list.Driver().Submission.RunsMetaCommands, test.ComputeByDefault);
    EXPECT_EQ(list.Driver().IsCopyList(), test.CopyList);
  }
}

TEST(ListLifeCycle, ACopyListOpensThePredicateInEachStreamThatItUses) {
  TestDevice device(
      {.Info = InfoWith([](AdapterInfo& info) { info.Workarounds.RemapRegisters = true; })});
  sim::CommandList list(device, {QueueFlags::Copy});
  list.Driver().SelectPipeline(PipelineKind::Blit);
  list.SetMarker(1);
  list.Close();

  const std::vector<uint32_t> result{0x11020001, 0x2418, 1}, saved{0x11020001, 0x241C, 1};
  // The slice drops the register write that belongs to the initial state. Two pairs remain, one
  // for the stream the list starts in and one for the blit stream, each setting the result and its
  // saved copy to 1.
  EXPECT_EQ(WalkList(list).Only<hw::LoadRegisterImm>().Slice(1).Commands(),
            (Commands{result, saved, result, saved}));
  // A stream that is never selected must stay empty, so the predicate cannot be written to all of
  // them in advance.
  EXPECT_EQ(list.Driver().Batch(PipelineKind::Compute).Current().Used, 0u) << "never selected";
}

TEST(ListLifeCycle, TheTypeChoosesTheTableAndAnUnknownOneBuildsNothing) {
  for (const DdiVersion version : BothInterfaces) {
    TestDevice device({.Version = version});
    // Compares addresses, so the list must point at the device's own table and not at an equal
    // copy.
    EXPECT_EQ(&sim::CommandList(device).Funcs(), &device.ListFuncs);
    EXPECT_EQ(&sim::CommandList(device, {.Type = CommandListType::Bundle, .BeginsRecording = false})
                   .Funcs(),
              &device.BundleFuncs);
    EXPECT_EQ(Guard([&] { sim::CommandList(device, {.Type = CommandListType{2}}); }), E_INVALIDARG);
  }
}

TEST(ListLifeCycle, VideoListsAreTheSiblingsAndSoAreTheirFailures) {
  // Static, because the entries below are lambdas without captures. Both are set again before use
  // so that a repeated run starts clean.
  static HRESULT answer;
  static int destroyed;
  sim::VideoSibling sibling;
  sibling.DeviceEntries.Set(DeviceDdi::CreateCommandList,
                            [](auto, auto, auto, auto) { return answer; });
  sibling.DeviceEntries.Set(DeviceDdi::DestroyCommandList, [](auto, auto) { ++destroyed; });
  TestDevice device;
  const auto createVideoList = [&] {
    return Guard([&] {
      sim::CommandList list(device, {.Queue = QueueFlags::VideoProcess, .BeginsRecording = false});
      // The driver keeps no object of its own for a video list, so the handle stays empty.
      EXPECT_EQ(list.Handle().Object(), nullptr);
    });
  };

  answer = E_FAIL;
  destroyed = 0;
  // The sibling is not loaded yet, so its E_FAIL must not be seen.
  EXPECT_EQ(createVideoList(), S_OK) << "without a sibling";
  ASSERT_EQ(sim::VideoSibling::Load(device.Adapter.Funcs(), device.Adapter.Handle()), S_OK);
  EXPECT_EQ(createVideoList(), E_FAIL);
  // S_FALSE is a success code, so creation has to go through.
  answer = S_FALSE;
  EXPECT_EQ(createVideoList(), S_OK);
  sim::CommandList{device};
  sim::CommandList{device, {.Queue = QueueFlags::VideoDecode | QueueFlags::VideoProcess}};
  // The one call comes from the list created with S_FALSE. The failed creation leaves nothing to
  // destroy, and the list made before loading was never the sibling's.
  EXPECT_EQ(destroyed, 1) << "the sibling does not hear of the driver's own lists";
}

TEST(ListLifeCycle, OnlyAResetThatReplacesTheListTakesTheNewArguments) {
  for (const DdiVersion version : BothInterfaces) {
    TestDevice device({.Version = version});
    sim::CommandList list(device, {.ToolId = 1, .BeginsRecording = false});
    list.Options.ToolId = 2;
    list.Reset();
    // With allocators the first reset already builds a new list, which takes the new value. On the
    // newest interface it only starts the waiting list, which keeps 1 until the reset after Close
    // replaces it.
    EXPECT_EQ(list.Driver().Desc().ToolId, version == WithAllocators ? 2u : 1u);

    list.SetMarker(1);
    list.Close();
    list.Reset();
    EXPECT_EQ(list.Driver().Desc().ToolId, 2u);
    EXPECT_FALSE(list.Driver().Work.HasWork());
    EXPECT_TRUE(list.Driver().History().empty());
  }
}

TEST(ListLifeCycle, ResetNeedsARecorderWithAPool) {
  TestDevice device;
  sim::CommandList list(device, {.BeginsRecording = false});
  const ResetCommandListArgs noRecorder{};
  list.Call(ListDdi::ResetCommandList, &noRecorder);
  // The recorder is present from here on but has no pool, which is the second way for a reset to
  // be refused.
  list.Pool().Recorder.Driver().TargetPool = nullptr;
  // Holds exactly one error, the one from the call without a recorder.
  EXPECT_THAT(list.TakeErrors(), ElementsAre(E_INVALIDARG));

  EXPECT_EQ(Guard([&] { list.Reset(); }), E_INVALIDARG);
  EXPECT_FALSE(list.Driver().IsBound());
}

TEST(ListLifeCycle, AListThatCannotBeReplacedSaysSoOnceAndThenIgnoresCloseAndReset) {
  for (const DdiVersion version : BothInterfaces) {
    TestDevice device({.Version = version});
    sim::CommandList list(device);
    HostAllocationWatch watch;
    // Fails the first host allocation, the one that the replacement needs.
    watch.Fail(0);
    EXPECT_EQ(Guard([&] { list.Reset(); }), E_OUTOFMEMORY);
    // The old list is already gone when the new one fails, so the handle must be empty and not
    // point at destroyed memory.
    EXPECT_EQ(list.Handle().Object(), nullptr);
    // Neither call is guarded, so an error from either would end the test. The failure was
    // reported once and must not be repeated.
    list.Close();
    list.Reset();
  }
}

TEST(ListLifeCycle, MissingArgumentsTakeTheRouteOfTheirDdi) {
  TestDevice device, older({.Version = WithAllocators});
  sim::CommandPool pool(device);
  // The size of a pool does not depend on its arguments, so a missing one still gets an answer,
  // unlike the size of a list below.
  EXPECT_EQ(device.Call(DeviceDdi::CalcPrivateCommandPoolSize, nullptr), 24u);
  EXPECT_EQ(device.Call(DeviceDdi::CreateCommandPool, nullptr, {}), E_INVALIDARG);
  EXPECT_EQ(device.Call(DeviceDdi::CreateCommandList, nullptr, {}, nullptr), E_INVALIDARG);
  // Entries that return an HRESULT report a missing argument that way. These two return nothing
  // and ignore an empty handle, so no error may reach the device.
  sim::CallDriver(older.Entry(DeviceDdi::ResetCommandAllocator), D3D12DDI_HCOMMANDALLOCATOR{});
  sim::CallDriver(device.ListFuncs[ListDdi::CloseCommandList], D3D12DDI_HCOMMANDLIST{});
  EXPECT_THAT(device.TakeErrors(), IsEmpty());

  EXPECT_EQ(device.Call(DeviceDdi::CalcPrivateCommandListSize, nullptr), 0u);
  device.Call(DeviceDdi::ResetCommandPool, {});
  device.Call(DeviceDdi::DestroyCommandList, {});
  device.Call(DeviceDdi::CommandRecorderSetCommandPoolAsTarget, pool.Recorder, {});
  // The four calls above have no HRESULT to return, so their failures arrive through the device's
  // error callback, one each.
  EXPECT_EQ(device.TakeErrors(), std::vector(4, E_INVALIDARG));
  // The refused call must leave the recorder's earlier target in place.
  EXPECT_EQ(pool.Recorder.Driver().TargetPool, &pool.Pool.Driver());

  EXPECT_EQ(older.Call(DeviceDdi::CalcPrivateCommandAllocatorSize, nullptr), 0u);
  // Only the size query may appear here, which also shows that the allocator reset above was
  // silent.
  EXPECT_THAT(older.TakeErrors(), ElementsAre(E_INVALIDARG));
}

TEST(ListLifeCycle, ASessionIsEnteredOnceAndLeftByClose) {
  sim::VideoSibling sibling;
  // Only low bits of the tag reach the packet: 0x1A5 ends in 0x25, which gives 0x07000025.
  sibling.AdapterEntries.Set(VideoAdapterDdi::GetProtectionTag, [](auto) { return 0x1A5u; });
  Recording recording(
      {.Info = InfoWith([](AdapterInfo& info) { info.Features.ProtectedContent = true; })});
  const TestAdapter& adapter = recording.Device.Adapter;
  ASSERT_EQ(sim::VideoSibling::Load(adapter.Funcs(), adapter.Handle()), S_OK);

  DdiHandleArea session{};
  // Starting without a session changes nothing, and setting the same one twice enters it once. The
  // five commands expected below are therefore one entry and the exit that Close adds.
  for (DdiHandleArea* area : {static_cast<DdiHandleArea*>(nullptr), &session, &session}) {
    recording.List.Check(ListDdi::SetProtectedResourceSession, {area});
  }
  EXPECT_EQ(recording.Finish().Commands(), (Commands{PipeControlDwords(0x00101000),
                                                     PipeControlDwords(0x08101000),
                                                     {0x07000025},
                                                     PipeControlDwords(0x00501000),
                                                     PipeControlDwords(0x08101000)}));
  EXPECT_TRUE(recording.Driver().Submission.UsesProtectedContent);
}

TEST(ListLifeCycle, EveryFailureIsReportedAndLeaksNothing) {
  const DeviceSetup setups[] = {{}, {.Version = WithAllocators, .Info = LocalMemoryInfo()}};
  for (const DeviceSetup& setup : setups) {
    SweepFailures(
        setup,
        [](TestDevice& device) {
          sim::CommandList list(device, {QueueFlags::Copy});
          DdiHandleArea session{};
          list.Check(ListDdi::SetProtectedResourceSession, {&session});
          // This goes to the driver's list directly and not through a DDI entry, so it is wrapped
          // the way the entries are.
          sim::CallDriver([&] { list.Driver().SelectPipeline(PipelineKind::CopyEngine); });
          list.SetMarker(1);
          list.Close();
          // Resetting the list and then its pool takes the sweep through replacement and recycling
          // as well as first-time creation.
          list.Reset();
          list.Pool().Reset();
        },
        {.Tolerated = {"RlmCreateRange", "RlmMakeResident"}});
  }
}

}  // namespace
}  // namespace TORVA::test
