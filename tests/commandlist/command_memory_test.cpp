// The streams of a list and the pools behind them.

#include <gmock/gmock.h>

#include <cstring>
#include <thread>

#include "base/bytes.h"
#include "commandlist/command_pool.h"
#include "sim/common/ledger.h"
#include "sim/layout/layout_script.h"
#include "tests/support/recording.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

// The result includes the empty chunk that a stream starts with, so the first size can be 0.
std::vector<uint64_t> ChunkSizes(const ChunkList& stream) {
  std::vector<uint64_t> sizes;
  for (const MemoryChunk& chunk : stream) sizes.push_back(chunk.Capacity());
  return sizes;
}

// Writes to every stream whose chunks can be used again.
void RecordIntoEveryStream(sim::CommandList& client) {
  CommandStreams& streams = client.Driver().Streams;
  for (ChunkList* stream : std::initializer_list<ChunkList*>{
           &streams.Placed, &streams.Markers, &streams.SurfaceStates, &streams.BindingTables,
           &streams.RootArguments, &streams.DynamicState, &streams.Templates,
           &streams.DynamicMemory, &streams.ComputeRootArguments, &streams.Vertices,
           &streams.BlitDescriptors, &streams.BlitObjects, &streams.SpareBatch,
           &streams.SpareHostMemory, &streams.SpareCommands}) {
    // Three pieces of 3000 bytes force a stream that begins with 4 KiB to grow, because two of
    // them already need 6000 bytes. The fill value changes with each piece, so mixed-up contents
    // show when memory is compared.
    for (int i = 0; i < 3; ++i) std::memset(stream->Reserve(3000), i, 3000);
  }
  // Selecting the kinds in turn brings their batches into use as well as the streams above. The
  // marker then counts as work, without which Close would write nothing.
  for (const PipelineKind kind : AllPipelineKinds) client.Driver().SelectPipeline(kind);
  client.SetMarker(1);
  client.Close();
}

TEST(CommandMemory, AMebibyteOfCommandsChainsUnbrokenInEveryMemoryMode) {
  constexpr uint32_t Count = MiB / sizeof(hw::Primitive);
  for (const AdapterInfo& info : {sim::DefaultAdapterInfo(), HostBackedInfo(), LocalMemoryInfo()}) {
    Recording recording({.Info = info});
    // Each primitive carries its own index, so a command lost, repeated or reordered where one
    // chunk jumps to the next breaks the sequence.
    for (uint32_t i = 0; i < Count; ++i)
      recording.Driver().Emit<hw::Primitive>().Set(hw::Primitive::VertexCount, i);

    uint32_t next = 0;
    for (const auto& primitive : recording.Finish().All<hw::Primitive>())
      ASSERT_EQ(primitive.Get(primitive.VertexCount), next++);
    // Catches a walk that stops early, which the loop alone would accept.
    EXPECT_EQ(next, Count);
    const std::vector<uint64_t> sizes = ChunkSizes(recording.Driver().Batch());
    // After the empty first chunk the sizes double from 12 KiB to 96 KiB and then stay at 128 KiB
    // instead of reaching 192. These seven hold 436 KiB together, so a mebibyte of commands is
    // certain to need more.
    EXPECT_THAT(std::vector(sizes.begin(), sizes.begin() + 7),
                ElementsAre(0, 12 * KiB, 24 * KiB, 48 * KiB, 96 * KiB, 128 * KiB, 128 * KiB));
  }
}

TEST(CommandMemory, EachStreamHasItsOwnMemoryAndGrowth) {
  Recording recording;
  CommandStreams& streams = recording.Driver().Streams;
  const struct {
    ChunkList& Stream;
    std::optional<uint32_t> Usage;   // None for host memory.
    // Growth differs by stream. The binding tables go from 4 to 8 KiB, take 80 KiB for the 40 KiB
    // request, and then stop at 128 KiB where doubling would give 160. The blit objects fall back
    // to 4 KiB after their large chunk.
    std::vector<uint64_t> ChunkKiB;  // After growing for 10 bytes, 10 bytes, 40 KiB and 10 bytes.
  } cases[] = {
      {streams.Markers, 81, {4, 4, 44, 44}},
      {streams.SurfaceStates, 35, {4, 8, 84, 64}},
      {streams.BindingTables, 28, {4, 8, 80, 128}},
      {streams.RootArguments, 48, {4, 8, 80, 128}},
      {streams.DynamicState, 36, {4, 4, 40, 40}},
      {streams.Templates, 1, {12, 24, 88, 128}},
      {streams.DynamicMemory, 41, {4, 8, 80, 128}},
      {streams.ComputeRootArguments, {}, {4, 8, 80, 128}},
      {streams.Vertices, 73, {4, 8, 80, 128}},
      {streams.BlitDescriptors, 35, {64, 64, 64, 64}},
      {streams.BlitObjects, {}, {4, 4, 80, 4}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    // A new script for each case makes its first created allocation the one of the stream under
    // test. An empty script means that the stream took host memory.
    sim::LayoutScript script;
    std::vector<uint64_t> chunkKiB;
    for (const uint64_t request : {10u, 10u, 40 * KiB, 10u}) {
      // Grow is called directly, so a new chunk is expected even though the previous one still has
      // room for 10 bytes.
      test.Stream.Grow(request);
      chunkKiB.push_back(test.Stream.Current().Capacity() / KiB);
    }
    EXPECT_EQ(chunkKiB, test.ChunkKiB);
    EXPECT_EQ(script.Created.empty() ? std::nullopt
                                     : std::optional(ToUnderlying(script.Created[0].Usage)),
              test.Usage);
  }
}

TEST(CommandMemory, EachPoolPlacesItsChunksInItsOwnWay) {
  AdapterInfo info = LocalMemoryInfo();
  // Both options are on for the whole table, so a difference between two rows comes from the pool
  // and not from the adapter.
  info.Features.CpuVisibleLocalMemory = info.Workarounds.PadChunks = true;
  info.Granularity = 4096;
  TestDevice device({.Info = info});
  StreamPools pools(device.Driver());

  using enum StreamPool;
  constexpr uint64_t Local = 0x8400000280004, System = 0x8000002280004;
  constexpr uint32_t High = 0xA0000000, Normal = 0x78000000;
  const struct {
    StreamPool Pool;
    uint32_t Usage;
    uint64_t Flags;
    uint32_t Priority;
    // A padded pool turns the 4096 bytes asked for into 8192. A relative pool has the dynamic
    // state base as its own base, and its chunks hold addresses counted from there; the other
    // pools have base 0.
    bool Padded, Shadowed, Relative;
  } cases[] = {
      {Batches, 1, Local, High, true, true, false},
      {DynamicState, 36, Local, High, false, true, true},
      {Templates, 1, Local, High, true, false, false},
      {Markers, 81, System, High, false, false, false},
      {SurfaceStates, 35, Local, High, false, true, false},
      {BindingTables, 28, Local, High, false, true, false},
      {RootArguments, 48, Local, High, false, true, false},
      {DynamicMemory, 41, Local, High, false, false, true},
      {Vertices, 73, Local, High, false, false, false},
      {Placed, 1, System, High, true, false, false},
      {BlitDescriptors, 35, Local, Normal, false, false, false},
      {SpareBatches, 1, Local, High, true, false, false},
      {CommandData, 8, System, Normal, false, false, false},
      {SpareCommands, 1, System, Normal, false, false, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    sim::LayoutScript script;
    // The chunk is taken straight from the pool, without a stream whose growth rules would change
    // the size.
    const MemoryChunk chunk(pools[test.Pool], 4096);
    const RlmCreateRecord& record = script.Created.at(0);
    EXPECT_EQ(ToUnderlying(record.Usage), test.Usage);
    EXPECT_EQ(ToUnderlying(record.Flags.Info), test.Flags);
    EXPECT_EQ(record.Width, test.Padded ? 8192u : 4096u);
    EXPECT_EQ(device.Memory.Find(chunk.Record.Handle).Priority, test.Priority);
    EXPECT_EQ(chunk.Record.ShadowedCpuVa != nullptr, test.Shadowed);
    EXPECT_EQ(pools[test.Pool].Base(), test.Relative ? info.AddressRanges.DynamicState.Base : 0);
  }
}

TEST(CommandMemory, ASurfaceChunkBeginsWithANullSurfaceForEachSampleCount) {
  Recording recording;
  SurfaceStateHeap& heap = recording.Driver().Streams.SurfaceStates;
  heap.GrowSurfaceHeap(64);
  // Five surface states of 64 bytes make 320. The 64 bytes asked for are not part of it, so
  // growing makes room but does not hand it out.
  EXPECT_EQ(heap.Current().Used, 320u);
  // Checks the fourth of the five, at byte 192.
  EXPECT_THAT(
      LoadUnaligned<hw::SurfaceState>(heap.Current().CpuBase + 3 * 64).Dwords,
      ElementsAre(0xE31D4000, 0x80000000, 0, 0, 0x18, 0, 0, 0x09770000, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(CommandMemory, ChunksAreUsedAgainOnlyAfterTheirPoolIsReset) {
  for (const DeviceSetup& setup :
       {DeviceSetup{}, {.Version = {Interface12_20}, .Info = LocalMemoryInfo()}}) {
    TestDevice device(setup);
    sim::CommandList list(device);
    // Gives the change in the number of live allocations. The counts are unsigned, so a drop would
    // wrap to a huge number and fail the comparison with zero.
    const auto allocationsOf = [&](auto work) {
      const size_t before = sim::Ledger::Count(sim::AllocationEntry);
      work();
      return sim::Ledger::Count(sim::AllocationEntry) - before;
    };
    const auto recordAgain = [&] {
      list.Reset();
      RecordIntoEveryStream(list);
    };

    RecordIntoEveryStream(list);
    // Resetting the list alone must not give its chunks back, because in D3D12 a list may be reset
    // while the GPU still runs what it recorded. The second recording therefore needs new memory.
    EXPECT_GT(allocationsOf(recordAgain), 0u);
    list.Pool().Reset();
    // After the pool's reset, the same recording has to fit entirely into chunks that the pool
    // already owns.
    EXPECT_EQ(allocationsOf(recordAgain), 0u);
  }
}

TEST(CommandMemory, CommandDataIsNeitherParkedNorRecycled) {
  TestDevice device;
  sim::CommandList list(device);
  GpuMemoryPool& pool = (*list.Pool().Pool.Driver().Pools())[StreamPool::CommandData];
  list.Driver().Streams.CommandData.Reserve(64);
  list.Reset();
  // The list has let go of its chunk by now, and the pool must not be tracking it for a later
  // reset.
  EXPECT_EQ(pool.TrackedCount(), 0u);

  AllocationInfo chunk = pool.Allocate(64);
  pool.Return(chunk);
  list.Pool().Reset();
  // The reset leaves the count at the one chunk that was returned by hand.
  EXPECT_EQ(pool.ReturnedCount(), 1u);
}

TEST(CommandMemory, CloseUploadsEveryShadow) {
  TestDevice device({.Info = LocalMemoryInfo()});
  sim::CommandList list(device);
  RecordIntoEveryStream(list);

  CommandStreams& streams = list.Driver().Streams;
  std::vector<ChunkList*> shadowed{&streams.SurfaceStates, &streams.BindingTables,
                                   &streams.RootArguments, &streams.DynamicState,
                                   &streams.SecondDynamicState};
  for (ChunkList& batch : streams.Batches) shadowed.push_back(&batch);
  for (ChunkList* stream : shadowed) {
    for (const MemoryChunk& chunk : *stream) {
      // Skips chunks without contents, such as the empty one at the head of a stream.
      if (chunk.Used == 0) continue;
      // The address in a record is relative to the base of its pool, so the base has to be added
      // before the memory is looked up.
      const std::byte* const gpu =
          device.MemoryAt(stream->Pool()->Base() + chunk.Record.GpuVa, chunk.Used).data();
      // If both pointers named the same memory, the comparison below would pass without any
      // upload.
      EXPECT_NE(gpu, chunk.CpuBase);
      EXPECT_EQ(std::memcmp(gpu, chunk.CpuBase, chunk.Used), 0);
    }
  }

  TestDevice plainDevice;
  sim::CommandList plain(plainDevice);
  RecordIntoEveryStream(plain);
  // Recording through shadows must not change the commands, so the same work on a device with the
  // default setup walks to the same dwords.
  EXPECT_EQ(WalkList(list).Dwords(), WalkList(plain).Dwords());
}

TEST(CommandMemory, AClosedListMayOutliveItsPool) {
  for (const DeviceSetup& setup :
       {DeviceSetup{}, {.Version = {Interface12_20}, .Info = LocalMemoryInfo()}}) {
    TestDevice device(setup);
    const size_t idle = sim::Ledger::Count(sim::AllocationEntry);
    std::optional<sim::CommandPool> pool(std::in_place, device);
    std::optional<sim::CommandList> destroyed(std::in_place, *pool), kept(std::in_place, *pool);
    RecordIntoEveryStream(*kept);
    // Counted before the second list records, so it covers the device, the pool, all of the first
    // list and the two allocations that the second list holds from its start. Taking off those two
    // leaves what must remain once the pool and the second list are gone.
    const size_t keptAlone =
        sim::Ledger::Count(sim::AllocationEntry) - 2;  // A batch and its states.
    RecordIntoEveryStream(*destroyed);

    pool.reset();
    destroyed.reset();
    EXPECT_EQ(sim::Ledger::Count(sim::AllocationEntry), keptAlone);
    kept.reset();
    EXPECT_EQ(sim::Ledger::Count(sim::AllocationEntry), idle);
  }
}

TEST(CommandMemory, APoolAsksForFiveRangesAndWorksWithoutThem) {
  // With an ordinary base of 0 the ranges start at 0x1000, so address zero is never inside one.
  TestDevice device(
      {.Info = InfoWith([](AdapterInfo& info) { info.AddressRanges.Ordinary.Base = 0; })});
  const GpuAddressPartition& partition = device.Adapter.Info().AddressRanges;
  sim::LayoutScript script;
  sim::Calls::Fail("RlmCreateRange", E_FAIL, 1, 2);
  sim::CommandList list(device);
  // Drops the injected failure and the counts so far, so that only the calls made by the pool's
  // reset are counted below.
  sim::Calls::Reset();
  list.Pool().Reset();

  std::vector<std::array<uint64_t, 4>> ranges;
  for (const RlmRangeRecord& range : script.Ranges)
    ranges.push_back({ToUnderlying(range.Type), range.Start, range.End, range.Size});
  const uint64_t end = partition.Ordinary.Limit;
  EXPECT_THAT(ranges, ElementsAre(ElementsAre(6, partition.DynamicState.Base + 0x1001000,
                                              partition.DynamicState.Limit, 0x100400000),
                                  ElementsAre(6, partition.GeneralState.Base + 0x1000,
                                              partition.GeneralState.Limit, 0x100400000),
                                  ElementsAre(6, 0x1000, end, 0x100400000),
                                  ElementsAre(0, 0x1000, end, 0x100400000),
                                  ElementsAre(6, 0x1000, end, 0x100200000)));
  EXPECT_EQ(sim::Calls::Count("RlmResetRange"), 5u);
}

TEST(CommandMemory, ListsOnSeveralThreadsShareAPool) {
  TestDevice device({.Info = LocalMemoryInfo()});
  sim::CommandPool pool(device);
  // Declared after the pool and the device, so the threads are joined before either is destroyed.
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      sim::CommandList list(pool);
      for (int round = 0; round < 3; ++round) {
        RecordIntoEveryStream(list);
        EXPECT_EQ(WalkList(list).Count<hw::BatchBufferEnd>(), 3u);
        list.Reset();
        // Other threads may be recording at this moment, so the reset may only recycle chunks that
        // lists have let go. Reusing one that is still being written would spoil that list's walk.
        pool.Reset();
      }
    });
  }
}

}  // namespace
}  // namespace TORVA::test
