/*
 * Checks where binding tables and surface states are placed, and which commands are written when
 * one of their two heaps moves to another chunk. The tests allocate through a recording's list and
 * compare the packets that appear in its batches. A move has to flush, then send the new base of
 * the heap that moved, while an allocation that fits writes nothing. The steps of the first test
 * build on one another, since each starts from the chunks that the last one left, so their order
 * matters.
 */
#include "commandlist/dynamic_state_heap.h"

#include <gtest/gtest.h>

#include "tests/support/recording.h"
#include "tests/support/words.h"

namespace TORVA::test {
namespace {

using HeapNames = std::vector<std::string_view>;

TEST(DynamicStateHeap, FlushesOnceAndSendsTheBaseOfEachHeapThatMoves) {
  Recording recording;
  CommandList& list = recording.Driver();
  list.SelectPipeline(PipelineKind::Blit);
  StreamPosition table;
  const auto allocate = [&](uint32_t tableBytes, uint32_t surfaceBytes) {
    return WrittenBy(list.Batch(),
                     [&] { table = DynamicStateHeap::Allocate(list, tableBytes, surfaceBytes); });
  };

  const sim::Trace both = allocate(6, 128);
  EXPECT_EQ(both.Names(), (HeapNames{"PIPE_CONTROL", "PIPE_CONTROL", "STATE_BASE_ADDRESS",
                                     "3DSTATE_BINDING_TABLE_POOL_ALLOC"}));
  const MemoryChunk& surfaces = list.Streams.SurfaceStates.Current();
  const MemoryChunk& tables = list.Streams.BindingTables.Current();
  const auto base = both.Last<hw::StateBaseAddress>();
  EXPECT_EQ(base.Get(base.SurfaceState.Address), surfaces.Record.GpuVa);
  EXPECT_EQ(surfaces.Used, 320u);
  const uint32_t mocs = list.GetAdapter().CacheControl(CachePolicy::BindingTablePool);
  EXPECT_EQ(WordsOf(both.Last<hw::BindingTablePoolAlloc>()),
            (Words{0x79190002, Low32(table.GpuVa) | 0x800 | mocs, High32(table.GpuVa),
                   Low32(tables.Capacity())}));

  // With 320 bytes used, this request leaves exactly 320 spare and is the largest that stays in
  // the chunk. One byte more, as below, moves the surface heap.
  EXPECT_TRUE(allocate(6, surfaces.Limit - 640).empty());
  // The first table had 6 bytes but the second starts at 64, so tables are placed in steps of 64
  // bytes.
  EXPECT_EQ(table.Offset, 64u);
  EXPECT_EQ(allocate(6, surfaces.Limit - 639).Without<hw::PipeControl>().Names(),
            HeapNames{"STATE_BASE_ADDRESS"});
  // The tables need a new chunk here, while no surface space is asked for, so only the table base
  // is sent again.
  EXPECT_EQ(allocate(128 * KiB, 0).Names(),
            (HeapNames{"PIPE_CONTROL", "PIPE_CONTROL", "3DSTATE_BINDING_TABLE_POOL_ALLOC"}));
  EXPECT_EQ(table.Offset, 0u);
}

TEST(DynamicStateHeap, RefusesATableThatNoChunkHolds) {
  Recording recording;
  CommandList& list = recording.Driver();
  EXPECT_EQ(Guard([&] { DynamicStateHeap::Allocate(list, 128 * KiB + 1, 64); }), E_OUTOFMEMORY);
  // The refusal comes before the surface heap grows, so a failed call leaves neither memory nor
  // commands behind.
  EXPECT_EQ(list.Streams.SurfaceStates.Current().Limit, 0u);
  EXPECT_TRUE(recording.Finish().empty());
}

TEST(DynamicStateHeap, ImmediateFlushesStallTheCurrentStreamAndInvalidateInTheUsers) {
  const Words stall = PipeControlDwords(0x00100000), invalidate = PipeControlDwords(0x00100404);
  Recording blit(WithImmediateBarriers());
  // Watches the blit batch while another kind is current. The invalidation belongs in the stream
  // that will use the heaps, the stall in the current one.
  const sim::Trace own = WrittenBy(blit.Driver().Batch(PipelineKind::Blit),
                                   [&] { DynamicStateHeap::Allocate(blit.Driver(), 2, 64); });
  EXPECT_EQ(own.Only<hw::PipeControl>().Commands(), Commands{invalidate});
  EXPECT_EQ(blit.Finish().Commands(), Commands{stall});

  Recording application(WithImmediateBarriers(
      {.Info = InfoWith([](AdapterInfo& info) { info.ProductFamily = 37; })}));
  DynamicStateHeap::AllocateBindingTable(application.Driver(), 10);
  // An allocation of zero entries must add nothing: the trace holds one set of flushes and one
  // pair of base packets.
  DynamicStateHeap::AllocateBindingTable(application.Driver(), 0);
  const sim::Trace written = application.Finish();
  EXPECT_EQ(written.Slice(0, 3).Commands(),
            (Commands{PipeControlDwords(0x1002), stall, invalidate}));
  EXPECT_EQ(written.Slice(3).Names(),
            (HeapNames{"STATE_BASE_ADDRESS", "3DSTATE_BINDING_TABLE_POOL_ALLOC"}));
}

}  // namespace
}  // namespace TORVA::test
