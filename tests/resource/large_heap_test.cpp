// Heaps of 4 GiB or more, whose memory the layout library owns.

#include <gmock/gmock.h>

#include "resource/heap.h"
#include "resource/resource.h"
#include "sim/layout/layout_script.h"
#include "sim/runtime/resource.h"
#include "tests/support/device.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

// Exactly 4 GiB, the smallest size that the layout library takes over.
constexpr HeapArgs LargeHeapArgs{.ByteSize = 4 * GiB, .Alignment = 64 * KiB};
constexpr ResourceArgs LargeDepthArgs = sim::DepthBufferArgs(Format::D24UnormS8Uint, 500, 300);

TEST(LargeHeap, BeginsAtFourGibibytes) {
  TestDevice device;
  EXPECT_FALSE(sim::Resource::Heap(device, 4 * GiB - 64 * KiB).Driver().IsLibraryOwned());
  // The size alone is not enough: a heap of 4 GiB made with a null last argument has no library
  // allocation.
  EXPECT_EQ(sim::Resource(device, &LargeHeapArgs, nullptr).DriverHeap().Memory.LibraryAllocation,
            0u);

  const auto heap = sim::Resource::Heap(device, 4 * GiB, sim::UploadHeap);
  // The buffer sits in the last 64 KiB of the heap. The byte written through the heap's mapping at
  // that offset must be the first byte that the buffer's own contents show, so both views have to
  // apply the same offset.
  const auto placed = sim::Resource::Placed(heap, 4 * GiB - 64 * KiB, sim::BufferArgs(16));
  EXPECT_TRUE(placed.Driver().IsLibraryOwned());
  EXPECT_TRUE(placed.Driver().CpuVisible);
  heap.Map()[4 * GiB - 64 * KiB] = std::byte{42};
  EXPECT_EQ(placed.Contents()[0], std::byte{42});

  sim::Calls::Fail("RlmMapForCpu");
  EXPECT_EQ(Guard([&] { heap.Map(); }), E_FAIL);
}

TEST(LargeHeap, EachKindOfMemoryHasOneDescriptor) {
  TestDevice device({.Info = LocalMemoryInfo()});
  const sim::LayoutScript library;
  // Two rounds over two pools and four page properties create 16 heaps, yet only five descriptors
  // may be recorded. Some combinations therefore share a descriptor, and the second round adds
  // none.
  for (int round = 0; round < 2; ++round) {
    for (const MemoryPool pool : {MemoryPool::System, MemoryPool::Local}) {
      for (const uint32_t page : {0, 1, 2, 3}) {
        sim::Resource::Heap(device, 4 * GiB, {.Pool = pool, .CpuPage = CpuPageProperty{page}});
      }
    }
  }
  std::vector<uint32_t> codes;
  for (const auto& record : library.MemoryDescriptors) codes.push_back(ToUnderlying(record.Type));
  // ElementsAre also checks the order, which is that of the first use: the system pool comes
  // before the local one.
  EXPECT_THAT(codes, testing::ElementsAre(0, 1, 2, 4, 5));
}

TEST(LargeHeap, StencilFollowsDepthAndPendingAddressesAreWaitedFor) {
  TestDevice device;
  // The heap is made before paging is scripted as pending and before the waits are counted, so the
  // one extra wait below belongs to the placement.
  const auto heap = sim::Resource::Heap(device, 4 * GiB);
  const sim::LayoutScript library({.PagingIsPending = true});
  const size_t waits = sim::Calls::Count("WaitFromCpu");
  const auto depth = sim::Resource::Placed(heap, 1 * GiB, LargeDepthArgs);
  EXPECT_EQ(sim::Calls::Count("WaitFromCpu"), waits + 1);

  const Resource& resource = depth.Driver();
  const RlmLayout& main = *resource.Main.LayoutResource;
  // Stencil starts where depth ends, rounded up to the depth layout's alignment. Its address
  // counts from the resource, but its offset counts from the heap and so includes the 1 GiB of the
  // placement.
  const uint64_t depthSize = AlignUp(main.Size(), main.Alignment());
  EXPECT_EQ(resource.Address(), heap.Address() + 1 * GiB);
  EXPECT_EQ(resource.Aux.Mask, AuxMask::Stencil);
  EXPECT_EQ(resource.Stencil.GpuVa, resource.Address() + depthSize);
  EXPECT_EQ(resource.Stencil.Offset, 1 * GiB + depthSize);
  // The main size covers depth and the additional data behind it, so it reaches past the start of
  // stencil.
  EXPECT_EQ(resource.Main.Size, depthSize + resource.Allocation.AdditionalDataSize);
}

TEST(LargeHeap, RecordsCarryTheirRefinements) {
  constexpr ResourceArgs Color = sim::RenderTargetArgs(Format::R8G8B8A8Unorm, 256, 256);
  // Chain lists the types of the extension records in the order in which they are linked to the
  // creation record. Compressed colour needs none, while a buffer with unordered access links 13
  // and then 14.
  const struct {
    bool Compression;
    ResourceArgs Args;
    std::vector<uint32_t> Chain;
    AuxMask Mask;
  } cases[] = {
      {true, Color, {}, AuxMask{0x78}},
      {false, Color, {14}, {}},
      {false, LargeDepthArgs, {6}, AuxMask::Stencil},
      {true, sim::TextureArgs(Format::Nv12, 256, 256), {7}, AuxMask{0x78}},
      {true, sim::BufferArgs(256, ResourceFlags::UnorderedAccess), {13, 14}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    TestDevice device({.Info = c.Compression ? CompressionInfo() : sim::DefaultAdapterInfo()});
    const sim::LayoutScript library;
    const auto made = sim::Resource::Committed(device, c.Args, LargeHeapArgs);
    std::vector<uint32_t> chain;
    // Only the first creation record is examined, and the script is new in each round, so index 0
    // belongs to this case.
    for (const auto& link : library.CreatedLight[0].Extensions)
      chain.push_back(ToUnderlying(link.Type));
    EXPECT_EQ(chain, c.Chain);
    EXPECT_EQ(made.Driver().Aux.Mask, c.Mask);
    // The clear colour has an address exactly when the mask names it; a leftover address without
    // the bit would fail here.
    EXPECT_EQ(made.Driver().ClearColor.GpuVa != 0, HasAny(c.Mask, AuxMask::ClearColor));
  }
}

TEST(LargeHeap, CompressionThatTheLibraryLeavesOutIsDropped) {
  TestDevice device({.Info = CompressionInfo()});
  const sim::LayoutScript library({.DropsCompression = true});
  const auto target = sim::Resource::Committed(
      device, sim::RenderTargetArgs(Format::R8G8B8A8Unorm, 256, 256), LargeHeapArgs);
  // The mask as planned is kept in SavedAux, while the active one loses what the library left out:
  // 0x78 without 0x18 is 0x60.
  EXPECT_EQ(target.Driver().SavedAux.value().Mask, AuxMask{0x78});
  EXPECT_EQ(target.Driver().Aux.Mask, AuxMask{0x60});
}

TEST(LargeHeap, SurvivesEveryFailure) {
  SweepFailures(
      {.Info = CompressionInfo()},
      [](TestDevice& device) {
        const auto heap = sim::Resource::Heap(device, 4 * GiB);
        // The resources are temporaries that die at the end of their statements, which is why both
        // placements can use offset 0.
        sim::Resource::Placed(heap, 0, LargeDepthArgs);
        sim::Resource::Placed(heap, 0, sim::BufferArgs(16));
        sim::Resource::Committed(device, LargeDepthArgs, LargeHeapArgs);
      },
      {.Errors = {E_OUTOFMEMORY, E_FAIL}, .Tolerated = {"RlmCreateLayout", "RlmPlaceLayout"}});
}

}  // namespace
}  // namespace TORVA::test
