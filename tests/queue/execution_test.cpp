// How lists become submissions, with plain and shadowed memory and in both modes of submission.

#include <algorithm>
#include <atomic>
#include <thread>

#include "ddi/device/extension_memory_ddis.h"
#include "tests/queue/queue_fixture.h"
#include "tests/support/drawing.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

using enum PipelineKind;

// Checks how a queue turns executed command lists into kernel submissions, waits and signals. The
// fixture runs its tests in four combinations, with the first parameter choosing hardware queues
// and the second shadowed memory; the Submission tests set up devices of their own. A TaggedList
// numbers its segments from a given id, and TagsOf reads back which ones ran, while InWords gives
// the operations of the last Execute as text. Lists are joined by patching the end of one to jump
// to the next, so many tests run a list again in other company to show that no old link is left.
class Execution : public testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  static AdapterInfo Info() {
    return WithMode(sim::DefaultAdapterInfo(), get<0>(GetParam()), get<1>(GetParam()));
  }

  // Must stay ahead of the queue, which is constructed from it and destroyed before it.
  TestDevice device{{.Info = Info()}};
  sim::CommandQueue queue{device};
};

// Neighbouring segments for the same engine share a submission, even across lists. A change of
// engine ends the run, and the old engine signals a value that the new one waits for.
TEST_P(Execution, SubmitsOnceForEachRunAndOrdersTheEngines) {
  const TaggedList a(device, 10, {Graphics, Compute}), b(device, 20, {Blit, MetaCommand});
  EXPECT_EQ(TagsOf(queue.Execute(a, b)), (Ids{10, 11, 20, 21}));
  EXPECT_EQ(InWords(queue.Operations), Texts{"submit render"});

  const TaggedList c(device, 30, {CopyEngine, Graphics, CopyEngine});
  EXPECT_EQ(TagsOf(queue.Execute(a, c, b)), (Ids{10, 11, 30, 31, 32, 20, 21}));
  EXPECT_EQ(
      InWords(queue.Operations),
      (Texts{"submit render", "signal render 1", "wait copy 1", "submit copy", "signal copy 2",
             "wait render 2", "submit render", "signal render 3", "wait copy 3", "submit copy",
             "signal copy 4", "wait render 4", "submit render"}));

  // Starting on the render engine after value 4, this uses up values 5 to 7 and ends on the copy
  // engine without a signal. The next call has to hand over first, which explains the 8 below.
  queue.Execute(c);
  queue.Execute(a);
  EXPECT_EQ(InWords(queue.Operations), (Texts{"signal copy 8", "wait render 8", "submit render"}));
}

TEST_P(Execution, RunsJustTheListsGivenInAnyGrouping) {
  const TaggedList a(device, 1), b(device, 2), c(device, 3, {CopyEngine});
  const std::array handles{a.Handle(), b.Handle(), c.Handle()};

  // Every sequence of one to three lists, repeated ones included, one after the other.
  for (uint32_t code = 1; code < 64; ++code) {
    Ids expected;
    std::vector<D3D12DDI_HCOMMANDLIST> lists;
    // The code holds three fields of two bits, each naming a list or, when 0, a gap. Code 39 gives
    // 3, 1 and 2, so it runs c, a, b. Codes start at 1, so at least one list is present and
    // expected[0] exists.
    for (const uint32_t id : {code & 3, code >> 2 & 3, code >> 4}) {
      if (id == 0) continue;
      expected.push_back(id);
      lists.push_back(handles[id - 1]);
    }
    ASSERT_EQ(TagsOf(queue.ExecuteAll(lists)), expected);
    // The first list alone must now stop at its own end, although the call before may have linked
    // it to another.
    ASSERT_EQ(TagsOf(queue.ExecuteAll({lists.data(), 1})), Ids{expected[0]});
  }
}

// The first call leaves a linked to b. The call that should undo this fails, so the link must not
// be taken as removed, or the last call would run b as well.
TEST_P(Execution, StillUnlinksAListAfterASubmissionThatFailed) {
  const TaggedList a(device, 1), b(device, 2);
  queue.Execute(a, b);
  // The mode decides which kernel call carries the submission, so the failure has to be set on the
  // matching one.
  sim::Calls::Fail(get<0>(GetParam()) ? "SubmitCommandToHwQueue" : "SubmitCommand");
  EXPECT_THROW(queue.Execute(a), Exception);
  EXPECT_EQ(TagsOf(queue.Execute(a)), Ids{1});
}

TEST_P(Execution, PassesOverListsWithoutWorkOrSegments) {
  sim::CommandList empty(device), unbound(device, {.BeginsRecording = false});
  empty.Close();
  // Makes the list claim work while it still has no segment, so it must be the missing segment
  // that causes it to be passed over.
  ++unbound.Driver().Work.Draws;
  const TaggedList a(device, 1), b(device, 2);

  queue.Execute(empty, unbound);
  EXPECT_TRUE(queue.Operations.empty());
  EXPECT_EQ(TagsOf(queue.Execute(unbound, a, empty, unbound, b)), (Ids{1, 2}));
  // Lists that are passed over do not split a run: a and b are still joined into one submission.
  EXPECT_EQ(queue.Operations.size(), 1u);
}

// The tool and the wait on pipeline destruction are both enabled so that their extra steps take
// part in the sweep. It uses devices of its own and not the one in the fixture.
TEST_P(Execution, ReportsEveryFailureAndLeaksNothing) {
  const AdapterConfig config{
      .SelectFeatures = [](AilFeatureSet& set) { set.AilWaitOnDestroyPSO.Enable(); },
      .Tool = {.Enabled = true}};
  SweepFailures({.Info = Info(), .Config = config},
                [](TestDevice& swept) {
                  swept.Adapter.GetCaps<uint32_t>(CapsType::ProgressMarkers);
                  sim::CommandQueue sweptQueue(swept);
                  sim::CommandList list(swept, {.Markers = MarkerTracking::RegisterStores});
                  list.SetMarker(1);
                  list.Close();
                  sweptQueue.Execute(list, list);
                },
                {.Tolerated = {"RlmCreateRange", "RlmMakeResident"}});
}

INSTANTIATE_TEST_SUITE_P(HardwareQueuesAndShadows, Execution,
                         testing::Combine(testing::Bool(), testing::Bool()));

// Lists in shadowed memory have the jump at their end written by the GPU. A short tail does this
// and then jumps to the first list, so the stores have run before that list reaches its end.
TEST(Submission, PatchesShadowedListsThroughATailThatRunsFirst) {
  TestDevice device({.Info = LocalMemoryInfo()});
  sim::CommandQueue queue(device);
  const TaggedList a(device, 1), b(device, 2);
  const Segment &first = a.Driver().History()[0], &second = b.Driver().History()[0];
  // The expected store command: a header, the two halves of an address inside the slot at the end
  // of the first list, and the dword to be written there.
  const auto store = [&](uint32_t offset, uint32_t value) {
    const GpuAddress address = first.SlotPosition().GpuVa + offset;
    return std::vector<uint32_t>{0x10000002, Low32(address), High32(address), value};
  };

  queue.Execute(a);
  // Alone and not linked before, the list needs no patch, so the submission starts directly in it.
  EXPECT_EQ(queue.Operations[0].Start, first.StartAddress());
  EXPECT_EQ(queue.Operations[0].Length, first.StartChunk->Used);
  // The three stores at offsets 0, 4 and 8 form a jump in the slot, with the same header as the
  // jump that closes the tail: 0x18800101 and the two halves of the second list's address.
  EXPECT_EQ(queue.Execute(a, b).Slice(0, 9).Commands(),
            (Commands{store(0, 0x18800101),
                      {0},
                      store(4, Low32(second.StartAddress())),
                      {0},
                      store(8, High32(second.StartAddress())),
                      {0},
                      {0x02800101},
                      {0x02800100},
                      {0x18800101, Low32(first.StartAddress()), High32(first.StartAddress())}}));
  // The slot still jumps to b, so it is overwritten with the end command 0x05000000 and two zeros.
  EXPECT_EQ(queue.Execute(a).Only<hw::StoreDataImm>().Commands(),
            (Commands{store(0, 0x05000000), store(4, 0), store(8, 0)}));
  // The slot already ends the list, so there is nothing left to patch.
  EXPECT_EQ(queue.Execute(a).Count<hw::StoreDataImm>(), 0u);
}

TEST(Submission, AllocatesNothingOnceWarm) {
  TestDevice device;
  sim::CommandQueue queue(device);
  const TaggedList a(device, 1), b(device, 2);
  // Lets the queue and the lists obtain what they need before the counting starts.
  queue.Execute(a, b);

  const HostAllocationWatch watch;
  sim::Calls::StartLog();
  // The order is reversed, so both lists have to be linked anew, and this too must manage without
  // an allocation or a further kernel call.
  queue.Execute(b, a);
  EXPECT_EQ(sim::Calls::TakeLog(), Texts{"SubmitCommand"});
  EXPECT_EQ(watch.Count(), 0u);
}

TEST(Submission, RefusesNullHandlesAndBundles) {
  TestDevice device;
  sim::CommandQueue queue(device);
  const TaggedList list(device, 1);
  const sim::CommandList bundle(device,
                                {.Type = CommandListType::Bundle, .BeginsRecording = false});
  // Calls the driver's function table directly, so that null handles and odd counts reach the
  // driver. Taking the log and the errors empties them, so each outcome covers one call.
  const auto execute = [&](D3D12DDI_HCOMMANDQUEUE hQueue, uint32_t count,
                           const D3D12DDI_HCOMMANDLIST* lists) {
    sim::CallDriver(device.QueueFuncs[QueueDdi::ExecuteCommandLists], hQueue, count, lists);
    return std::pair(device.Gpu.TakeLog().size(), device.TakeErrors());
  };
  using Outcome = std::pair<size_t, std::vector<HRESULT>>;

  std::array lists{list.Handle(), D3D12DDI_HCOMMANDLIST{}};
  EXPECT_EQ(execute({}, 1, lists.data()), Outcome{});
  EXPECT_EQ(execute(queue.Handle(), 0, nullptr), Outcome{});
  EXPECT_EQ(execute(queue.Handle(), 1, nullptr), (Outcome{0, {E_INVALIDARG}}));
  // One null handle refuses the whole call: the valid list in front of it is not submitted either.
  EXPECT_EQ(execute(queue.Handle(), 2, lists.data()), (Outcome{0, {E_INVALIDARG}}));
  lists[1] = bundle;
  // A bundle without work is passed over like any other empty list, with no error.
  EXPECT_EQ(execute(queue.Handle(), 2, lists.data()), (Outcome{1, {}}));
  ++bundle.Driver().Work.Draws;
  // Once the bundle has work the call reports an error, but unlike with a null handle one
  // submission still goes out.
  EXPECT_EQ(execute(queue.Handle(), 2, lists.data()), (Outcome{1, {E_INVALIDARG}}));
}

// Values 1 to 4 form a single sequence over the protected, copy and plain render contexts. Each is
// signalled once and waited for by the context that submits next.
TEST(Submission, TakesProtectedWorkToTheProtectedContextEvenFromTheCopyEngine) {
  TestDevice device(
      {.Info = InfoWith([](AdapterInfo& info) { info.Features.ProtectedContent = true; })});
  sim::CommandQueue queue(device);
  const TaggedList list(device, 1, {CopyEngine, Compute, CopyEngine, Blit});
  list.Driver().Submission.UsesProtectedContent = true;
  queue.Execute(list);
  EXPECT_EQ(InWords(queue.Operations),
            (Texts{"submit protected render", "signal render 1", "wait copy 1", "submit copy",
                   "signal copy 2", "wait protected render 2", "submit protected render",
                   "signal render 3", "wait copy 3", "submit copy", "signal copy 4",
                   "wait render 4", "submit render"}));
}

// Without a pipeline selection of its own, the dispatch goes to the compute engine and needs a
// hand-over. With one it stays on the render engine, where the queue already is, so a single
// submission is enough.
TEST(Submission, MovesComputeWorkThatSelectsItsPipelineToTheRenderEngine) {
  const AdapterInfo info = InfoWith([](AdapterInfo& info) {
    info.Features.ComputeEngine = info.Workarounds.RenderEngineFor3dWork = true;
  });
  for (const bool selects : {false, true}) {
    Drawing drawing({.Info = info}, {QueueFlags::Compute});
    drawing.List.SetPipeline(drawing.Compute(Program(1, {.OwnPipelineSelect = selects})));
    drawing.List.Dispatch();
    drawing.Run();
    // The queue's set-up has ended on the render engine.
    const Texts onCompute{"signal render 1", "wait compute 1", "submit compute"};
    EXPECT_EQ(InWords(drawing.Queue.Operations), selects ? Texts{"submit render"} : onCompute);
  }
}

TEST(Submission, WaitsForThePagingFenceOnlyWhileItIsBehind) {
  TestDevice device;
  sim::CommandQueue queue(device);
  const TaggedList a(device, 1), b(device, 2);
  // Just b asks for the fence, but both lists go out in one submission, so the wait has to come
  // before a as well.
  const uint64_t value = b.Driver().Submission.RequiredPagingFence =
      device.Kernel.SubmitPaging(/*pending=*/true);
  queue.Execute(a, b);
  EXPECT_EQ(InWords(queue.Operations),
            (Texts{"wait render " + std::to_string(value), "submit render"}));
  EXPECT_EQ(queue.Operations[0].Fence, device.Driver().PagingQueue.SyncObject);
  queue.Execute(a, b);
  // The lists still ask for the same value, but it has been waited for, so no second wait is made.
  EXPECT_EQ(InWords(queue.Operations), Texts{"submit render"});
}

TEST(Submission, TellsOfEndOfWorkFlushesAndMetaCommands) {
  for (const PipelineKind kind : {Graphics, Compute}) {
    Recording recording;
    recording.Driver().SelectPipeline(kind);
    recording.Driver().Submission.EndOfWorkFlushDue = true;
    Commands flush{PipeControlDwords(0x00100000, 0x7A000204),
                   PipeControlDwords(0x12101000, 0x7A000204)};
    // A compute list selects the other pipeline before the flush, so its ending is one command
    // longer.
    if (kind == Compute) flush.insert(flush.begin(), {0x69041310});
    const sim::Trace trace = recording.Execute();
    EXPECT_EQ(trace.Slice(trace.size() - flush.size()).Commands(), flush);

    const auto privateData = [&](const auto&... lists) {
      recording.Queue().Execute(lists...);
      return hw::DwordsOf(recording.Queue().Operations.at(0).PrivateData);
    };
    const TaggedList plain(recording.Device, 1);
    EXPECT_EQ(privateData(plain), (std::array<uint32_t, 46>{0x00070FC0, 0, 4, 0, 0, 0, 0, 8192}));
    // One list with meta commands changes the private data of the whole submission: dword 0
    // becomes 0x000C0FC0 and dword 2 drops from 4 to 0.
    recording.Driver().Submission.RunsMetaCommands = true;
    EXPECT_EQ(privateData(plain, recording.List),
              (std::array<uint32_t, 46>{0x000C0FC0, 0, 0, 0, 0, 0, 0, 8192}));
  }
}

// Both threads of the test below compare this right after their own Execute, so a shared variable
// would mix up their queues.
thread_local std::vector<uint64_t> told;  // What the tool last heard on this thread.

TEST(Submission, SignalsTheFencesOfTheToolAndOfPipelineDestructionFromSeveralThreads) {
  AdapterConfig config{
      .SelectFeatures = [](AilFeatureSet& set) { set.AilWaitOnDestroyPSO.Enable(); },
      .Tool = {.Enabled = true}};
  config.Tool.NotifyExecute = [](Device&, uint64_t queueId, std::span<const uint64_t> lists,
                                 uint64_t value) {
    told = {queueId, value};
    told.insert(told.end(), lists.begin(), lists.end());
  };
  TestDevice device({.Config = config});

  const auto drive = [&] {
    sim::CommandQueue queue(device);
    const TaggedList a(device, 1, {Graphics}, {.ToolId = 70}),
        b(device, 2, {CopyEngine}, {.ToolId = 80});
    // The values are counted per queue, so both threads expect 1 to 20 whatever the other one
    // does.
    for (uint64_t value = 1; value <= 20; ++value) {
      queue.Execute(a, b);
      EXPECT_EQ(told, (std::vector<uint64_t>{queue.Driver().Id(), value, 70, 80}));
      const Texts words = InWords(queue.Operations);
      // The last two operations are signals with the same value, one on each engine, and come
      // after the work of both lists.
      EXPECT_EQ(Texts(words.end() - 2, words.end()),
                (Texts{"signal copy " + std::to_string(value),
                       "signal render " + std::to_string(value)}));
    }
  };
  std::thread other(drive);
  drive();
  other.join();
  // Both queues are gone by now, and none of their submissions may still be on record for pipeline
  // destruction.
  EXPECT_TRUE(device.Adapter.Driver().AilFeatures.AilWaitOnDestroyPSO.Submissions.empty());
}

TEST(Submission, NotifiesTheExtensionComponentOfARegisteredKey) {
  TestDevice device;
  sim::CommandQueue queue(device);
  const TaggedList list(device, 1);
  ExtensionContext& extension = device.Driver().ExtensionContext;
  extension.Enable(0);
  extension.RuntimeHandles = {5, 6};

  queue.Driver().ExtensionKey = 5;
  // Key 5 is registered but there is no callback to tell, so the execution is refused. The key
  // stays set for the next attempt.
  EXPECT_THROW(queue.Execute(list), Exception);
  // Zero means success, so key 5 is accepted and any other key fails.
  extension.Notify = [](uint64_t key, uint32_t*) -> uint32_t { return key != 5; };
  EXPECT_EQ(TagsOf(queue.Execute(list)), Ids{1});
  queue.Driver().ExtensionKey = 6;
  EXPECT_THROW(queue.Execute(list), Exception);
  // The callback runs before the submission, so its failure leaves nothing submitted.
  EXPECT_TRUE(queue.Operations.empty());
  // Key 7 is not among the handles. The callback would return 1 for it and make Execute throw, so
  // a call that succeeds shows that it was not asked. The unknown key is then reset to 0.
  queue.Driver().ExtensionKey = 7;
  queue.Execute(list);
  EXPECT_EQ(queue.Driver().ExtensionKey, 0u);
}

// The queue looks up its key while another thread adds and removes handles in the same collection.
// The key has to be found on each of the 50 executions, since a miss would reset it to 0.
TEST(Submission, FindsItsKeyWhileAnotherThreadRegistersHandles) {
  // The callback below captures nothing, so the counter is static, and it is atomic because
  // callbacks may run on different threads.
  static std::atomic<uint64_t> nextHandle = 100;
  ExtensionComponent component{};
  component.Entries.Set(ComponentEntry::CreateHandle,
                        [](uint64_t, uint32_t, uint64_t* handle) -> uint32_t {
                          *handle = nextHandle++;
                          return 0;
                        });
  TestDevice device;
  ExtensionContext& extension = device.Driver().ExtensionContext;
  extension.Component = &component;
  extension.Capabilities = 1;
  extension.Notify = [](uint64_t, uint32_t*) -> uint32_t { return 0; };
  ASSERT_EQ(DdiDeviceExtensionMemory::Enable(device.Handle(), 1), S_OK);
  uint64_t key = 0;
  ASSERT_EQ(DdiDeviceExtensionMemory::RegisterRuntimeHandle(device.Handle(), &key), S_OK);

  sim::CommandQueue queue(device);
  const TaggedList list(device, 1);
  queue.Driver().ExtensionKey = key;
  std::jthread registering([&] {
    for (int i = 0; i < 200; ++i) {
      uint64_t handle = 0;
      ASSERT_EQ(sim::CallDriver(DdiDeviceExtensionMemory::RegisterRuntimeHandle, device.Handle(),
                                &handle),
                S_OK);
      // Odd rounds take their handle back, so 100 of the 200 remain.
      if (i % 2)
        sim::CallDriver(DdiDeviceExtensionMemory::UnregisterRuntimeHandle, device.Handle(),
                        &handle);
    }
  });
  for (int i = 0; i < 50; ++i) queue.Execute(list);
  // Joined here and not at the end of the scope, because the size is read without a lock below.
  registering.join();
  EXPECT_EQ(queue.Driver().ExtensionKey, key);
  // The 100 handles that the thread kept and the queue's own key.
  EXPECT_EQ(extension.RuntimeHandles.size(), 101u);
}

}  // namespace
}  // namespace TORVA::test
