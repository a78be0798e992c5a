/*
 * Records query and predication calls on a simulated device, then checks either the exact command
 * dwords or the values left in memory once the list has run. QueryFixture adds a query heap to a
 * recording, and its view of the slots lets a test write snapshots by hand, so resolves are tested
 * apart from the snapshots that begin and end calls store. Finish answers the commands for
 * comparison, while Execute and Run play them. Resolve wraps the second path: it fills the heap
 * with the numbers that SlotWord computes, resolves into a buffer of ones and hands back the
 * results.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "base/bits.h"
#include "resource/query_heap.h"
#include "sim/runtime/resource.h"
#include "tests/support/drawing.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

// The snapshot dwords of an address, as commands hold it.
Words At(GpuAddress address) { return {Low32(address), High32(address)}; }

// Joins the pieces in order, so that an address from At can stand in the middle of an expected
// command.
Words Concat(std::initializer_list<Words> parts) {
  Words all;
  for (const Words& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The heap is created from the base's Device, which works because a base is complete before the
// members of the derived struct are initialised.
struct QueryFixture : Recording {
  explicit QueryFixture(QueryHeapType heapType, uint32_t count = 64, const DeviceSetup& setup = {},
                        const sim::ListOptions& options = {})
      : Recording(setup, options), Queries(sim::CreateQueryHeap(Device, heapType, count)) {}

  GpuAddress Base() const { return Queries.Handle().Object()->Memory().GpuVa; }
  // Views the heap's memory in place as 64-bit words, so a value written through the span is what
  // a later resolve reads. The span stays useful only while the fixture lives.
  std::span<uint64_t> Slots() const {
    const AllocationInfo& memory = Queries.Handle().Object()->Memory();
    const auto bytes = Device.MemoryAt(memory.GpuVa, memory.Size);
    return {reinterpret_cast<uint64_t*>(bytes.data()), bytes.size() / 8};
  }

  sim::Object<QueryHeap> Queries;
};

// A slot with two snapshots keeps the begin half first and the end half behind it. An occlusion
// slot is 16 bytes, so the end of query 3 goes to 3 * 16 + 8 = 56 and the begin of query 1 to 16.
// A timestamp slot is a single 8-byte value, so query 5 goes to 40.
TEST(Queries, SnapshotsGoToTheirHalfOfTheSlot) {
  struct Case {
    QueryHeapType Heap;
    QueryType Type;
    uint32_t Index;
    bool End;
    Words (*Expected)(GpuAddress base);
  };
  const Case cases[] = {
      {QueryHeapType::Occlusion, QueryType::Occlusion, 3, true,
       [](GpuAddress a) {
         return Concat({{0x7A000004, 0x0000A000}, At(a + 56), {0, 0}});
       }},
      {QueryHeapType::Occlusion, QueryType::BinaryOcclusion, 1, false,
       [](GpuAddress a) {
         return Concat({{0x7A000004, 0x0000A000}, At(a + 16), {0, 0}});
       }},
      {QueryHeapType::Timestamp, QueryType::Timestamp, 5, true,
       [](GpuAddress a) {
         return Concat({{0x7A000004, 0x0000C000}, At(a + 40), {0, 0}});
       }},
      {QueryHeapType::StreamOutputStatistics, QueryType::StreamOutputStatistics2, 0, true,
       [](GpuAddress a) {
         // A slot of this heap is 32 bytes, so its end half starts at 16. Each of the two 64-bit
         // counters is stored as two register halves, low dword first, which gives the stores to
         // 16, 20, 24 and 28 behind one PipeControl command.
         return Concat({{0x7A000004, 0x00103021, 0, 0, 0, 0},
                        {0x12000002, 0x5210},
                        At(a + 16),
                        {0x12000002, 0x5214},
                        At(a + 20),
                        {0x12000002, 0x5250},
                        At(a + 24),
                        {0x12000002, 0x5254},
                        At(a + 28)});
       }},
  };
  for (const Case& test : cases) {
    QueryFixture fixture(test.Heap);
    fixture.List.Check(test.End ? ListDdi::EndQuery : ListDdi::BeginQuery, fixture.Queries.Handle(),
                       test.Type, test.Index);
    // The dwords of the whole list are compared, so a command written in addition to the snapshot
    // fails the test too.
    EXPECT_EQ(fixture.Finish().Dwords(), test.Expected(fixture.Base())) << ToUnderlying(test.Type);
  }
}

// Each half of a slot is 15 words: 11 counters stored from registers, three written as 0, and the
// extra pixel count in word 14. A begin is recorded here, so the stores go to the first half.
TEST(Queries, StatisticsStoreEveryCounterAndTheExtraPixelCountBehindThem) {
  for (const bool loadsFirst : {false, true}) {
    QueryFixture fixture(QueryHeapType::MeshPipelineStatistics, 4,
                         {.Info = InfoWith([&](AdapterInfo& info) {
                            info.Workarounds.LoadBesideRegisterStore = loadsFirst;
                          })});
    fixture.List.Check(ListDdi::BeginQuery, fixture.Queries.Handle(),
                       QueryType::PipelineStatistics1, 1);
    const sim::Trace written = fixture.Finish();
    // Two halves of 15 words make a slot of 30 * 8 = 240 bytes, which is where query 1 starts.
    const GpuAddress slot = fixture.Base() + 240;
    const auto commands = written.Commands();
    // One PipeControl, 11 counters in two stores each, three immediate zeros, then the extra
    // counter's two stores, each with a load in front when the workaround is on. The assertion
    // ends the test here because the indexing below would run past a shorter list.
    ASSERT_EQ(commands.size(), 1 + 22 + 3 + (loadsFirst ? 4 : 2));
    EXPECT_EQ(commands[0], PipeControlDwords(0x00103021));
    // Command 15 is the fifteenth store, the low half of counter 7 at 7 * 8 = 56. Command 22 is
    // the last of the 22, the high half of counter 10 at 10 * 8 + 4 = 84.
    EXPECT_EQ(commands[15], Concat({{0x12000002, 0x2348}, At(slot + 56)}));
    EXPECT_EQ(commands[22], Concat({{0x12000002, 0x2294}, At(slot + 84)}));
    // The amplification and mesh counters, which this GPU does not keep, are 0.
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(commands[23 + i], Concat({{0x10200003}, At(slot + 88 + 8 * i), {0, 0}}));
    // The extra counter is word 14 of the half, so its low dword lies at 14 * 8 = 112 and its high
    // dword at 116.
    const Words storeLow = Concat({{0x12000002, 0x2478}, At(slot + 112)});
    const Words storeHigh = Concat({{0x12000002, 0x247C}, At(slot + 116)});
    // With the workaround the low half is loaded into another register from the very address that
    // the next command stores to. The high half's store therefore moves from command 27 to 29.
    if (loadsFirst) {
      EXPECT_EQ(commands[26], Concat({{0x14800002, 0x2640}, At(slot + 112)}));
      EXPECT_EQ(commands[27], storeLow);
      EXPECT_EQ(commands[29], storeHigh);
    } else {
      EXPECT_EQ(commands[26], storeLow);
      EXPECT_EQ(commands[27], storeHigh);
    }
  }
}

// A timestamp has no begin, so BeginQuery must refuse it even on a timestamp heap, and type values
// that name no query are refused by begin, end and resolve alike. A refused call leaves one
// E_INVALIDARG and neither a counted query nor a command.
TEST(Queries, RefuseWhatNamesNoQueryAndWriteNothing) {
  struct Case {
    // Both entries have the same type, so a pointer declared from BeginQuery can also hold
    // EndQuery.
    const decltype(ListDdi::BeginQuery)* Entry;
    QueryType Type;
  };
  for (const Case test :
       {Case{&ListDdi::BeginQuery, QueryType::Timestamp}, Case{&ListDdi::BeginQuery, QueryType{9}},
        Case{&ListDdi::EndQuery, QueryType{9}}, Case{&ListDdi::EndQuery, QueryType{11}}}) {
    QueryFixture fixture(QueryHeapType::Timestamp);
    fixture.List.Call(*test.Entry, fixture.Queries.Handle(), test.Type, 0);
    EXPECT_EQ(fixture.List.TakeErrors(), std::vector{E_INVALIDARG});
    EXPECT_EQ(fixture.Driver().Work.Queries, 0u);
    EXPECT_TRUE(fixture.Finish().Commands().empty());
  }
  QueryFixture fixture(QueryHeapType::Timestamp);
  // The query range and the buffer are valid, which leaves the type as the reason for the refusal.
  const sim::Resource results = sim::Buffer(fixture.Device, 256);
  for (const QueryType type : {QueryType{9}, QueryType{12}})
    fixture.List.Call(ListDdi::ResolveQueryData, fixture.Queries.Handle(), type, 0, 1, results, 0);
  EXPECT_EQ(fixture.List.TakeErrors(), (std::vector{E_INVALIDARG, E_INVALIDARG}));
  EXPECT_TRUE(fixture.Finish().Commands().empty());
}

// Fills the heap with snapshots whose differences are known, resolves them on the GPU, and answers
// the results as 64-bit values.
std::vector<uint64_t> Resolve(QueryHeapType heapType, QueryType type, uint32_t start,
                              uint32_t count, const DeviceSetup& setup = {},
                              const sim::ListOptions& options = {}) {
  QueryFixture fixture(heapType, 64, setup, options);
  const std::span<uint64_t> slots = fixture.Slots();
  // Squares make a difference depend on where its two words lie, and the i % 3 term varies the
  // high half, so arithmetic on 32 bits alone gives a wrong number. Words 4 and 5 hold 0x100000010
  // and 0x200000019 and differ by 0x100000009. Word 9 is less than word 8, so their difference
  // wraps in 64 bits.
  for (size_t i = 0; i < slots.size(); ++i) slots[i] = 0x100000000 * (i % 3) + i * i;
  // There is room for 64 queries of 240 bytes, the largest slot used here, behind the 64 bytes
  // that the resolve has to skip.
  const sim::Resource results = sim::Buffer(fixture.Device, 64 * 240 + 64);
  // Ones mark the words that the resolve did not touch, which lets callers look for writes beyond
  // the last result.
  std::ranges::fill(results.Contents<uint64_t>(), ~uint64_t{0});
  fixture.List.Check(ListDdi::ResolveQueryData, fixture.Queries.Handle(), type, start, count,
                     results, 64);
  fixture.Execute();
  // Eight words are the 64 bytes in front of the results, so element 0 is the first result. The
  // untouched tail is kept for the callers' checks.
  return {results.Contents<uint64_t>().begin() + 8, results.Contents<uint64_t>().end()};
}

// Answers what Resolve wrote to word i of the heap. Both places hold the same formula and must
// change together, or the expected results no longer fit the snapshots.
uint64_t SlotWord(size_t i) { return 0x100000000 * (i % 3) + i * i; }

// Works out each result on the CPU as the end word less the begin word of its slot, in wrapping
// 64-bit arithmetic, and compares it with what the GPU wrote. Starting at query 2 shows that the
// start index is scaled by the slot size.
TEST(Queries, ResolveEveryTypeAsItsResultsSay) {
  struct Case {
    QueryHeapType Heap;
    QueryType Type;
    uint32_t Count;
    uint32_t SlotWords;
    std::vector<std::pair<uint32_t, uint32_t>> EndAndBegin;  // by result word: words of the slot
  };
  // Pairs each begin word w with the end word that lies one half further on. For a first word of
  // 0, a limit of 11 and a distance of 12 this gives {12, 0} up to {22, 10}, leaving out words 11
  // and 23, which hold the extra pixel count.
  const auto differences = [](uint32_t words, uint32_t from, uint32_t to, uint32_t distance) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t w = from; w < to; ++w) pairs.emplace_back(w + distance, w);
    (void)words;
    return pairs;
  };
  // The occlusion counts 19 and 40 lie below and above the 20 queries that the kernel tests
  // further down resolve with a dispatch.
  const Case cases[] = {
      {QueryHeapType::Occlusion, QueryType::Occlusion, 19, 2, {{1, 0}}},
      {QueryHeapType::Occlusion, QueryType::Occlusion, 40, 2, {{1, 0}}},
      {QueryHeapType::PipelineStatistics, QueryType::PipelineStatistics, 3, 24,
       differences(24, 0, 11, 12)},
      {QueryHeapType::MeshPipelineStatistics, QueryType::PipelineStatistics1, 2, 30,
       differences(30, 0, 14, 15)},
      {QueryHeapType::StreamOutputStatistics,
       QueryType::StreamOutputStatistics3,
       5,
       4,
       {{2, 0}, {3, 1}}},
  };
  for (const Case& test : cases) {
    const uint32_t start = 2;
    const std::vector<uint64_t> results = Resolve(test.Heap, test.Type, start, test.Count);
    const size_t perQuery = test.EndAndBegin.size();
    for (uint32_t q = 0; q < test.Count; ++q) {
      for (size_t r = 0; r < perQuery; ++r) {
        // This is the first word of the query's slot: with 24-word slots, query 1 of a resolve
        // that starts at 2 begins at word 72.
        const size_t slot = (start + q) * test.SlotWords;
        const auto [end, begin] = test.EndAndBegin[r];
        ASSERT_EQ(results[q * perQuery + r], SlotWord(slot + end) - SlotWord(slot + begin))
            << ToUnderlying(test.Type) << " query " << q << " word " << r;
      }
    }
    EXPECT_EQ(results[test.Count * perQuery], ~uint64_t{0}) << "written beyond the results";
  }
}

// Timestamps are copied as they are, so result q is the slot word at start + q. Binary occlusion
// answers 0 or 1 for whether the two snapshots differ.
TEST(Queries, ResolveTimestampsAndBinaryOcclusionOnBothPaths) {
  for (const uint32_t count : {19u, 20u, 33u}) {
    const std::vector<uint64_t> times =
        Resolve(QueryHeapType::Timestamp, QueryType::Timestamp, 1, count);
    for (uint32_t q = 0; q < count; ++q) ASSERT_EQ(times[q], SlotWord(1 + q)) << count;
    EXPECT_EQ(times[count], ~uint64_t{0});
  }
  // A copy list cannot dispatch a kernel, so these 25 timestamps have to come out right without
  // one.
  const std::vector<uint64_t> copied =
      Resolve(QueryHeapType::CopyQueueTimestamp, QueryType::Timestamp, 0, 25, {},
              {.Queue = QueueFlags::Copy});
  for (uint32_t q = 0; q < 25; ++q) ASSERT_EQ(copied[q], SlotWord(q));

  QueryFixture fixture(QueryHeapType::Occlusion);
  const std::span<uint64_t> slots = fixture.Slots();
  slots[0] = slots[1] = 7;  // equal: 0
  slots[2] = 7;
  // The low halves of words 2 and 3 are both 7, so a comparison that looked at 32 bits would
  // answer 0 here.
  slots[3] = 7 + (uint64_t{1} << 32);  // differ only in the high half: 1
  const sim::Resource results = sim::Buffer(fixture.Device, 64);
  std::ranges::fill(results.Contents<uint64_t>(), ~uint64_t{0});
  fixture.List.Check(ListDdi::ResolveQueryData, fixture.Queries.Handle(),
                     QueryType::BinaryOcclusion, 0, 2, results, 0);
  fixture.Execute();
  EXPECT_EQ(results.Contents<uint64_t>()[0], 0u);
  EXPECT_EQ(results.Contents<uint64_t>()[1], 1u);
  EXPECT_EQ(results.Contents<uint64_t>()[2], ~uint64_t{0});
}

// Resolving 20 occlusion queries runs a compute kernel, so the pipeline selection has to change to
// compute and back. The way in carries a load of register 0x2084 that the way back does not.
TEST(Queries, AKernelResolveLeavesAndReentersThe3DPipelineWithTheBlocksRegisterLoads) {
  QueryFixture fixture(QueryHeapType::Occlusion);
  const sim::Resource results = sim::Buffer(fixture.Device, 256);
  fixture.Mark();
  fixture.List.Check(ListDdi::ResolveQueryData, fixture.Queries.Handle(), QueryType::Occlusion, 0,
                     20, results, 0);
  // The module's block; then, with no graphics state bound, the 3D selection and its partition.
  EXPECT_EQ(PipelineSelects(fixture.Finish()),
            (Commands{{0x69041312, 0x11000001, 0xB134, 0xD0000020, 0x11000001, 0xB138, 4,
                       0x11000001, 0x2084, 0},
                      {0x69041310, 0x11000001, 0xB134, 0xD0000020, 0x11000001, 0xB138, 4}}));
}

// The kernel replaces the compute state of the list. A state that an earlier dispatch had written
// must be written again behind the kernel, while a pipeline that was set but not yet used has
// nothing to restore.
TEST(Queries, AKernelResolveWritesAgainOnlyAComputeStateThatWasWritten) {
  for (const bool dispatched : {false, true}) {
    Drawing drawing;
    const auto heap = sim::CreateQueryHeap(drawing.Device, QueryHeapType::Occlusion, 32);
    const sim::Resource results = sim::Buffer(drawing.Device, 256);
    drawing.List.SetPipeline(drawing.Compute());
    if (dispatched) drawing.List.Dispatch(1, 1, 1);
    drawing.Mark();
    drawing.List.Check(ListDdi::ResolveQueryData, heap.Handle(), QueryType::Occlusion, 0, 20,
                       results, 0);
    const sim::Trace written = drawing.Finish();
    const auto walker = std::ranges::find_if(
        written, [](const sim::TracedCommand& c) { return c.Is<hw::GpgpuWalker>(); });
    // The count below starts one past the walker, which would be undefined if no walker had been
    // found.
    ASSERT_NE(walker, written.end());
    // Counting from behind the kernel's walker leaves out the state that was written for the
    // kernel itself.
    EXPECT_EQ(std::count_if(std::next(walker), written.end(),
                            [](const sim::TracedCommand& c) { return c.Is<hw::MediaVfeState>(); }),
              dispatched ? 1 : 0)
        << dispatched;
  }
}

// The heap, buffer and list are created inside the callback, so each run of the sweep starts from
// new objects. Resolving 32 occlusion queries brings in the kernel, and the two timestamps add a
// short resolve.
TEST(Queries, RecordingSurvivesEveryFailure) {
  SweepFailures({},
                [](TestDevice& device) {
                  const auto heap = sim::CreateQueryHeap(device, QueryHeapType::Occlusion, 32);
                  const sim::Resource results = sim::Buffer(device, 256);
                  sim::CommandList list(device);
                  list.Check(ListDdi::BeginQuery, heap.Handle(), QueryType::Occlusion, 0);
                  list.Check(ListDdi::EndQuery, heap.Handle(), QueryType::Occlusion, 0);
                  list.Check(ListDdi::ResolveQueryData, heap.Handle(), QueryType::Occlusion, 0, 32,
                             results, 0);
                  list.Check(ListDdi::ResolveQueryData, heap.Handle(), QueryType::Timestamp, 0, 2,
                             results, 0);
                  list.Close();
                },
                {.Errors = {E_OUTOFMEMORY, E_FAIL},
                 .Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
}

// When the pixel shader runs per sample, result 7 is taken from the extra counter in words 11 and
// 23 instead of words 7 and 19. The other results stay with their own words, as result 6 shows.
TEST(Queries, PixelShadersThatRunPerSampleAreCountedByTheExtraCounter) {
  QueryFixture fixture(QueryHeapType::PipelineStatistics);
  const std::span<uint64_t> slots = fixture.Slots();
  std::iota(slots.begin(), slots.end(), 0);
  // With the plain indices each difference would be 12 and a wrong pair could not be told from the
  // right one. Squares give 529 - 121 = 408 for the extra counter, but 361 - 49 = 312 for words 19
  // and 7.
  for (size_t i = 0; i < 24; ++i) slots[i] = i * i;
  const sim::Resource results = sim::Buffer(fixture.Device, 88);
  // The flag must be set before the resolve is recorded, since the list's pipeline state at that
  // moment decides which counter is used.
  fixture.Driver().Pipeline.RunsPerSample = true;
  fixture.List.Check(ListDdi::ResolveQueryData, fixture.Queries.Handle(),
                     QueryType::PipelineStatistics, 0, 1, results, 0);
  fixture.Execute();
  EXPECT_EQ(results.Contents<uint64_t>()[7], 23u * 23 - 11u * 11);
  EXPECT_EQ(results.Contents<uint64_t>()[6], 18u * 18 - 6u * 6);
}

// The operation names the condition under which work is skipped, so EqualZero with a 0 in memory
// skips. Work recorded before predication is set and after it is cleared must run in each case.
TEST(Predication, SkipsExactlyThePredicatedWork) {
  struct Case {
    uint64_t Value;
    PredicationOp Operation;
    bool Runs;
  };
  // The value 1 << 40 has a low half of 0, so it is skipped under NotEqualZero only if the full 64
  // bits are tested.
  for (const Case test :
       {Case{0, PredicationOp::EqualZero, false}, Case{5, PredicationOp::EqualZero, true},
        Case{0, PredicationOp::NotEqualZero, true},
        Case{uint64_t{1} << 40, PredicationOp::NotEqualZero, false}}) {
    Drawing drawing;
    const sim::Resource predicate = sim::Buffer(drawing.Device, 64);
    // Element 1 lies at byte 8, the offset given to SetPredication below.
    predicate.Contents<uint64_t>()[1] = test.Value;
    drawing.List.SetPipeline(drawing.Graphics());
    drawing.List.Draw(3);
    drawing.List.Check(ListDdi::SetPredication, predicate, 8, test.Operation);
    // The flag says that a predicate is set, not how it turns out: the value in memory is tested
    // when the list runs.
    EXPECT_TRUE(drawing.Driver().Draw.PredicationActive);
    drawing.List.Draw(4);
    drawing.List.SetPipeline(drawing.Compute());
    drawing.List.Dispatch(2);
    // A null resource ends predication, whatever operation comes with it.
    drawing.List.Check(ListDdi::SetPredication, D3D10DDI_HRESOURCE{}, 0, test.Operation);
    EXPECT_FALSE(drawing.Driver().Draw.PredicationActive);
    drawing.List.Dispatch(3);
    const sim::WorkTrace work = drawing.Run();
    // The vertex and group counts differ from call to call, so they tell which of the draws and
    // dispatches ran.
    std::vector<uint32_t> draws, dispatches;
    for (const auto& draw : work.Draws)
      draws.push_back(draw.Primitive.Get(hw::Primitive::VertexCount));
    for (const auto& dispatch : work.Dispatches)
      dispatches.push_back(dispatch.Walker.Get(hw::GpgpuWalker::GroupsX));
    EXPECT_EQ(draws, test.Runs ? (std::vector<uint32_t>{3, 4}) : (std::vector<uint32_t>{3}));
    EXPECT_EQ(dispatches, test.Runs ? (std::vector<uint32_t>{2, 3}) : (std::vector<uint32_t>{3}));
  }
}

// On a copy list predication is noted in the list's state, but no command is written for it, and
// as no flush is owed here the list stays empty.
TEST(Predication, WritesOnlyTheOwedFlushesOnACopyList) {
  QueryFixture fixture(QueryHeapType::Timestamp, 1, {}, {.Queue = QueueFlags::Copy});
  const sim::Resource predicate = sim::Buffer(fixture.Device, 64);
  fixture.List.Check(ListDdi::SetPredication, predicate, 0, PredicationOp::EqualZero);
  EXPECT_TRUE(fixture.Driver().Draw.PredicationActive);
  EXPECT_TRUE(fixture.Finish().Commands().empty());
}

}  // namespace
}  // namespace TORVA::test
