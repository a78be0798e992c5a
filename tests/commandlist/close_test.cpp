// What Close adds to a list, and what it leaves for the queue.

#include <gmock/gmock.h>

#include "commandlist/command_pool.h"
#include "tests/support/recording.h"

namespace TORVA::test {
namespace {

TEST(Close, RestoresWhatRecordingHasChanged) {
  Recording recording(
      {.Info = InfoWith([](AdapterInfo& info) { info.Workarounds.OverrideRegister2580 = true; }),
       .Config = {.Tool = {.Enabled = true}}});
  CommandList& list = recording.Driver();
  // The flags are raised by hand and the test emits no packet itself, so the expected commands are
  // what finishing the list adds to put the state back.
  list.Draw.CustomSamplePattern = true;
  list.Draw.PipelineOverridesPreemption = true;
  // This work is only merged into the list's coherency state, so it is still pending when the list
  // is finished and must be written out then.
  list.Coherency.Merge(PipelineKind::MetaCommand, FlushPreset::DepthStall);

  Commands expected{{0x791C0007, 0xC75A7599, 0xB3DBAD36, 0x2C42816E, 0x10EFF408, 0xF1BF173D,
                     0x53D97B95, 0xAE2AE662, 0x008844CC},
                    PipeControlDwords(0x00002000),
                    PipeControlDwords(0x10101021, 0x7A000204),
                    {0x11000001, 0x2580, 0x04000001},
                    PipeControlDwords(0x00100000)};
  // The braces build a vector that holds one zero, so this appends 250 one-dword commands rather
  // than 250 empty ones.
  expected.insert(expected.end(), 250, {0});
  EXPECT_EQ(recording.Finish().Commands(), expected);
}

TEST(Close, RestoresPreemptionWhicheverKindIsCurrent) {
  Recording recording;
  // The flag is raised before the switch to the blit pipeline, so a restore tied to the kind that
  // was current at the time would miss it.
  recording.Driver().Draw.ObjectPreemptionDisabled = true;
  recording.Driver().SelectPipeline(PipelineKind::Blit);
  recording.Mark();
  EXPECT_EQ(recording.Finish().Commands(),
            (Commands{PipeControlDwords(0x00100000), {0x11000001, 0x2580, 0x00010001}}));
}

TEST(Close, LeavesThe3DPipelineSelectedExceptOnTheComputeEngine) {
  for (const bool computeEngine : {false, true}) {
    Recording recording(
        {.Info = InfoWith([&](AdapterInfo& info) { info.Features.ComputeEngine = computeEngine; })},
        {QueueFlags::Compute});
    // A compute list starts as Compute when there is a compute engine and as Graphics when there
    // is none. Selecting Graphics first makes the next line a real change of kind in both rounds.
    recording.Driver().SelectPipeline(PipelineKind::Graphics);
    recording.Driver().SelectPipeline(PipelineKind::Compute);
    recording.Mark();
    const Commands select3D{PipeControlDwords(0x00110000, 0x7A000204), {0x69041310}};
    EXPECT_EQ(recording.Finish().Commands(), computeEngine ? Commands{} : select3D);
  }
}

TEST(Close, RequiresThePagingFenceOfItsCommandsAndStates) {
  Recording recording;
  CommandStreams& streams = recording.Driver().Streams;
  streams.BindingTables.Reserve(64);
  streams.Vertices.Reserve(64);
  // The vertex chunk gets the higher fence on purpose. A maximum taken over both streams would
  // give 2,000,000, while the list must ask for the 1,000,000 of its binding tables.
  streams.BindingTables.Current().Record.PagingFenceValue = 1'000'000;
  streams.Vertices.Current().Record.PagingFenceValue = 2'000'000;
  recording.Finish();
  EXPECT_EQ(recording.Driver().Submission.RequiredPagingFence, 1'000'000u);
}

TEST(Close, RequiresTheHighestFenceOfItsPoolsRanges) {
  TestDevice device;
  LayoutContext& library = device.Driver().Layout();
  const LayoutContextSlots::Table* const real = library.Operations;
  LayoutContextSlots::Table fenced = *real;
  // A lambda without captures is needed to fill a slot of the table, so the values live in a
  // static, which is assigned afresh on each run.
  static std::vector<uint64_t> fences;
  // Values are taken from the back, so the calls see 0, 5,000,000, 9,000,000, 7,000,000 and 0.
  // With the highest in the middle, keeping only the first or the last fence fails. A sixth call
  // would read an empty vector.
  fences = {0, 7'000'000, 9'000'000, 5'000'000, 0};
  fenced.Set(LayoutContextSlots::MakeResident,
             [](auto, auto, auto, auto, auto, uint64_t* fence, auto) {
               *fence = fences.back();
               fences.pop_back();
               return RlmStatus::Done;
             });
  library.Operations = &fenced;
  sim::CommandList list(device);
  // The real table goes back as soon as the pool has its ranges, since later calls must not draw
  // on the used-up values and the replacement is a local.
  library.Operations = real;

  list.SetMarker(1);
  list.Close();
  EXPECT_EQ(list.Driver().Submission.RequiredPagingFence, 9'000'000u);
}

TEST(Close, EndsAnOpenIndirectGroupAndCallsIt) {
  TestDevice device;
  sim::CommandList client(device, {.BeginsRecording = false});
  CommandList& list = client.Driver();
  list.Indirect.Enabled = true;
  client.Reset();

  list.Indirect.OpenGroup(list.Streams.IndirectPatches);
  // The call's place is reserved ahead of the primitive, so the walk enters the group first
  // although its walker is emitted last. Close has to end the group and fill in the call.
  list.Indirect.ReserveCall(list.Batch());
  list.Emit<hw::Primitive>();
  list.Streams.IndirectPatches.Emit<hw::GpgpuWalker>();
  client.SetMarker(1);
  client.Close();
  // The three commands skipped are the initial state that a new list writes.
  EXPECT_THAT(WalkList(client).Slice(3).Names(),
              testing::ElementsAre("MI_BATCH_BUFFER_START", "GPGPU_WALKER", "MI_BATCH_BUFFER_END",
                                   "3DPRIMITIVE", "MI_BATCH_BUFFER_END"));
}

// Serves one resource, and tries to enter it again when it hears of it.
struct OneResourceFilter final : ImageFilter {
  explicit OneResourceFilter(Resource* served) : Served(served) {}

  size_t GetResourcePrivateSize() const override { return 0; }
  bool OnResourceCreated(D3D10DDI_HRESOURCE, const ResourceArgs&, void*) override { return true; }
  void ReleaseResourceData(void*) noexcept override {}

  // Compares addresses only, which lets the test pass resources that were never constructed.
  bool Serves(const Resource& resource) const override { return &resource == Served; }
  void OnCommandListSubmit(Resource& resource, D3D12DDI_HCOMMANDLIST hList) override {
    ++Notifications;
    // Tracks the resource again while the list is still telling the filters, so a list that
    // accepted it would notify twice or disturb its own iteration.
    hList.Object()->Filtered.TrackHelperResource(hList.Object()->GetDevice().SubObjects, resource);
  }

  Resource* Served;
  int Notifications = 0;
};

TEST(Close, TellsTheEnabledImageFiltersOfTheirResourcesOnGraphicsLists) {
  for (const QueueFlags queue : {QueueFlags::Graphics, QueueFlags::Compute}) {
    Recording recording({}, {queue});
    std::max_align_t storage[2];  // Only the addresses of the resources matter.
    OneResourceFilter enabled(reinterpret_cast<Resource*>(&storage[0])),
        disabled(reinterpret_cast<Resource*>(&storage[1]));
    SubObjects& filters = recording.Device.Driver().SubObjects;
    filters.FilterA = &enabled;
    filters.FilterB = &disabled;
    filters.AEnabled = true;

    // The enabled filter's resource is tracked twice, and once more from inside the notification,
    // yet one notification is expected.
    for (Resource* resource : {enabled.Served, disabled.Served, enabled.Served}) {
      recording.Driver().Filtered.TrackHelperResource(filters, *resource);
    }
    recording.Finish();
    EXPECT_EQ(enabled.Notifications, queue == QueueFlags::Graphics ? 1 : 0);
    EXPECT_EQ(disabled.Notifications, 0);
  }
}

}  // namespace
}  // namespace TORVA::test
