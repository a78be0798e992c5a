/*
 * Checks how a chunk list sizes its chunks, moves from one to the next and keeps its write
 * position, and that the fast copy writes exactly its bytes. The fixture builds a device, a pool
 * on it and a list on the pool, so destruction runs in the opposite order. Tests reserve or emit
 * bytes, then compare capacities and positions and count the calls that reached the simulated
 * runtime.
 */
#include "device/memory/chunk_list.h"

#include <gmock/gmock.h>

#include <cstring>
#include <numeric>

#include "device/memory/fast_memcpy.h"
#include "sim/gpu/walker.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;

std::vector<uint64_t> Capacities(const ChunkList& list) {
  std::vector<uint64_t> capacities;
  for (const MemoryChunk& chunk : list) capacities.push_back(chunk.Capacity());
  return capacities;
}

class ChunkListTest : public testing::Test {
 protected:
  TestDevice m_device;
  GpuMemoryPool m_pool{m_device.Driver(), StreamChunkPoolPolicy};
  ChunkList m_stream{m_pool, BatchChunks};
};

TEST(ChunkPolicy, SizesFollowTheRequestThePreviousChunkAndThePageSize) {
  const ChunkPolicy flat{.RequestFactor = 1, .GrowthFactor = 1, .RoundsToPages = false};
  // A request of 4220 is doubled to 8440, and a previous 16 KiB to 32 KiB. Growth stops at 128
  // KiB, but a large request passes that: 204120 gives 408240. The flat policy still yields 4096
  // for 10 bytes and ignores the 64 KiB page.
  const struct {
    ChunkPolicy Policy;
    uint64_t Needed, Previous, PageSize, Size;
  } cases[] = {
      {BatchChunks, 4220, 0, 4096, 8440},
      {BatchChunks, 4220, 16 * KiB, 4096, 32 * KiB},
      {BatchChunks, 4220, 1 * MiB, 4096, 128 * KiB},
      {BatchChunks, 204120, 0, 4096, 408240},
      {BatchChunks, 4220, 0, 64 * KiB, 64 * KiB},
      {BatchChunks, 4220, 1 * MiB, 256 * KiB, 256 * KiB},
      {{.MaximumSize = 8 * MiB}, 5 * MiB, 0, 4096, 8 * MiB},
      {flat, 10, 2048, 64 * KiB, 4096},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(row.Policy.ChunkSize(row.Needed, row.Previous, row.PageSize), row.Size);
  }
}

TEST_F(ChunkListTest, TheGpuRunsAGrownStreamAsOneSequence) {
  constexpr uint32_t CommandCount = 30'000;
  // A new list begins with a chunk of capacity 0, so room is made first; otherwise the start
  // address would not lie in a chunk with memory.
  m_stream.EnsureRoom(4);
  const GpuAddress start = m_stream.Position().GpuVa;
  for (uint32_t i = 0; i < CommandCount; ++i) {
    m_stream.Emit<hw::LoadRegisterImm>(hw::Register::Gpr0, i);
  }
  m_stream.Emit<hw::BatchBufferEnd>();
  // (4 + 4120 bytes of head room) * 2 is 8248, which takes three pages. Later chunks double up to
  // 128 KiB.
  EXPECT_THAT(Capacities(m_stream), ElementsAre(0, 12288, 24576, 49152, 98304, 131072, 131072));

  const sim::Trace trace =
      sim::Walk([&](GpuAddress at) { return m_device.Memory.Resolve(at); }, start);
  const auto loads = trace.All<hw::LoadRegisterImm>();
  ASSERT_EQ(loads.size(), CommandCount);
  for (uint32_t i = 0; i < CommandCount; ++i) ASSERT_EQ(loads[i].Dwords[2], i);
  const GpuAddress last = m_stream.Current().Record.GpuVa;
  EXPECT_THAT(trace.Last<hw::BatchBufferStart>().Dwords,
              ElementsAre(0x18800101, Low32(last), High32(last)));
}

TEST_F(ChunkListTest, GrowsAtTheFirstByteOfTheHeadRoom) {
  m_stream.Init(m_pool, 0, 1);
  // 8192 bytes less 4120 of head room leave 4072; one more byte moves on.
  m_stream.Reserve(8192 - 4120);
  EXPECT_EQ(m_stream.Current().Index, 1u);
  m_stream.Reserve(1);
  EXPECT_EQ(m_stream.Current().Index, 2u);
}

TEST_F(ChunkListTest, KeepsAFollowingChunkThatIsLargeEnoughAndReplacesOneThatIsNot) {
  const int tag = 0;
  m_stream.Init(m_pool, 0x3000, 4, &tag);
  EXPECT_THAT(Capacities(m_stream), ElementsAre(0x6000, 0xC000, 0x18000, 0x20000));

  std::next(m_stream.begin())->Used = 100;
  sim::Calls::Reset();
  // With the head room this needs exactly 0xC000 bytes, so the next chunk is kept, including its
  // Used count.
  m_stream.Grow(0xC000 - 4120);
  EXPECT_EQ(sim::Calls::Total(), 0u);
  EXPECT_EQ(m_stream.Current().Used, 100u);

  // 2048 bytes too many for the third chunk. The new one has 2 * 0x18800 = 0x31000 bytes and takes
  // over index and tag.
  m_stream.Grow(0x18000 - 4120 + 2048);
  EXPECT_THAT(Capacities(m_stream), ElementsAre(0x6000, 0xC000, 0x31000, 0x20000));
  EXPECT_EQ(m_stream.Current().Index, 3u);
  EXPECT_EQ(m_stream.Current().Tag, &tag);
}

TEST_F(ChunkListTest, AReservationNeverLeavesItsChunk) {
  ChunkList heap({.MaximumSize = 8192});
  heap.Init(m_pool, 0, 2);
  heap.Reserve(4000);
  std::next(heap.begin())->Used = 8000;
  // Aligned to 4032, the 200 bytes would pass the first chunk's end, and 8000 + 200 passes 8192 in
  // the second, so a third is added.
  EXPECT_EQ(heap.ReserveAligned(200, 64).ChunkIndex, 3u);

  const StreamPosition aligned = heap.ReserveAligned(8, 64);
  EXPECT_EQ(aligned.Offset, 256u);
  EXPECT_EQ(m_device.MemoryAt(aligned.GpuVa, 8).data(), aligned.Cpu);
  EXPECT_EQ(Guard([&] { heap.Reserve(8193); }), E_OUTOFMEMORY);
}

TEST_F(ChunkListTest, AFailedGrowthLeavesTheCurrentChunkUnchained) {
  m_stream.Reserve(100);
  // The failure comes after the memory was allocated, yet the count and the offset must stay as
  // they were.
  sim::Calls::Fail("Lock");
  EXPECT_EQ(Guard([&] { m_stream.Grow(1); }), E_OUTOFMEMORY);
  EXPECT_EQ(m_stream.Count(), 2u);
  EXPECT_EQ(m_stream.Position().Offset, 100u);
}

TEST_F(ChunkListTest, RewindingDiscardsTheLaterChunksContents) {
  m_stream.Reserve(100);
  const ChunkList::Iterator start = m_stream.CurrentIterator();
  m_stream.Reserve(20'000);
  // Grow keeps a following chunk's Used count, so Rewind has to clear it or a second pass would
  // write behind old contents.
  m_stream.Rewind(start, 40);
  EXPECT_EQ(m_stream.Position().Cpu, start->CpuBase + 40);
  EXPECT_EQ(std::next(start)->Used, 0u);
}

TEST_F(ChunkListTest, WritingTheSameAgainAfterARecycleCostsNothing) {
  const auto refill = [&] {
    const sim::DriverScope inside;
    // Init goes first: a chunk given back can be reused only after the next Recycle.
    m_stream.Init(m_pool);
    m_pool.Recycle();
    for (int i = 0; i < 100; ++i) m_stream.Reserve(3000);
  };
  refill();
  sim::Calls::Reset();
  const HostAllocationWatch watch;
  refill();
  EXPECT_EQ(sim::Calls::Total(), 0u);
  EXPECT_EQ(watch.Count(), 0u);
}

TEST_F(ChunkListTest, HostChunksDoNotDoubleAndCanEndInNoOps) {
  GpuMemoryPool pages(m_device.Driver(), HostPoolPolicy);
  DeviceGpuPool objects;
  objects.Init(pages, 5000, 3);
  EXPECT_THAT(Capacities(objects), ElementsAre(12288, 4096, 4096));
  EXPECT_EQ(uintptr_t(objects.Current().CpuBase) % 4096, 0u);

  ChunkList packets(pages, {.HeadRoom = 24, .Ending = ChunkEnding::ZeroFill});
  std::byte* const first = packets.Reserve(96);
  std::memset(first, 0xFF, 4096);
  // 96 + 3977 + 24 is 4097, one byte over the page, so the chunk is left and its remaining 4000
  // bytes are zeroed.
  packets.Reserve(3977);
  EXPECT_EQ(first[95], std::byte{0xFF});
  EXPECT_THAT(std::span(first + 96, 4000), testing::Each(std::byte{0}));
}

TEST(ChunkList, FailsCleanlyAtEveryStep) {
  SweepFailures({}, [](TestDevice& device) {
    const sim::DriverScope inside;
    GpuMemoryPool pool(device.Driver(), StreamChunkPoolPolicy);
    PlacedMemoryStream stream;
    stream.Init(pool, 0, 2);
    stream.Reserve(100 * KiB);
    stream.Reserve(200 * KiB);
    stream.Reset();
  });
}

TEST(FastMemcpy, CopiesExactlyItsBytesAtEveryAlignment) {
  std::array<uint8_t, 400> source;
  std::iota(source.begin(), source.end(), 1);
  for (size_t size = 0; size <= 350; ++size) {
    for (size_t offset = 0; offset < 16; ++offset) {
      alignas(16) std::array<uint8_t, 400> copied{}, expected{};
      // Comparing the whole arrays also catches bytes written outside the target range.
      FastMemcpy(&copied[offset], &source[3], size);
      std::memcpy(&expected[offset], &source[3], size);
      ASSERT_EQ(copied, expected) << size << " bytes at " << offset;
    }
  }
}

}  // namespace
}  // namespace TORVA::test
