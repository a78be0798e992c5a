// The four residency DDIs, and query heaps, whose residency is the application's business.

#include <gmock/gmock.h>

#include "resource/heap.h"
#include "resource/query_heap.h"
#include "sim/layout/layout_script.h"
#include "sim/runtime/descriptors.h"
#include "sim/runtime/resource.h"
#include "tests/support/device.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

using sim::Calls;

// Seventeen buffers are one more than a batch holds, so a call on the untouched List needs a
// second batch with a single entry. Buffers owns the resources and List names them; tests edit
// List freely. Device is declared first and therefore outlives the buffers.
class ResidencyTest : public testing::Test {
 protected:
  ResidencyTest() {
    for (int i = 0; i < 17; ++i) {
      List.push_back(Buffers.emplace_back(sim::Buffer(Device, 4096)).AsPageable());
    }
    // Drops the calls made while creating the buffers, so the counts in a test start from zero.
    Calls::Reset();
  }

  uint32_t Count() const { return Low32(List.size()); }

  // The paging fence is written straight into the fixture through the pointer, whereas the pending
  // flag comes back inside the argument block and has to be copied out before that block is gone.
  HRESULT MakeResident() {
    MakeResidentArgs args{.pPagingQueue = &PagingQueue,
                          .Count = Count(),
                          .pObjects = List.data(),
                          .pPagingFenceValue = &Fence};
    const HRESULT result = Device.Call(DeviceDdi::MakeResident, &args);
    Pending = args.Pending;
    return result;
  }

  HRESULT Evict() {
    const EvictArgs args{Count(), List.data()};
    return Device.Call(DeviceDdi::Evict, &args);
  }

  TestDevice Device;
  std::vector<sim::Resource> Buffers;
  std::vector<Pageable> List;
  const uint64_t PagingQueue = 0x1234'5678'9ABC;
  // Starts with all bits set, so that a fence of 0 can come only from the driver's write.
  uint64_t Fence = ~0ull;
  uint32_t Pending = 0;
};

TEST_F(ResidencyTest, GoesInBatchesOfSixteenWithoutAllocating) {
  const sim::DescriptorHeap onHost(Device, DescriptorHeapType::RenderTarget, 1);
  const sim::DescriptorHeap onGpu(Device, DescriptorHeapType::Sampler, 1);
  const auto queries = sim::CreateQueryHeap(Device, QueryHeapType::Occlusion, 1);
  const auto large = sim::Resource::Heap(Device, 4 * GiB);
  // The list now has 21 objects. The host descriptor heap has no allocation and the large heap
  // goes through RlmMakeResident, which leaves 19 for the runtime: the sampler heap, the query
  // heap and 17 buffers, sent as 16 and 3.
  List.insert(List.begin(), {{onHost.Handle().Area, HandleType::DescriptorHeap},
                             {onGpu.Handle().Area, HandleType::DescriptorHeap},
                             {queries.Handle().Area, HandleType::QueryHeap},
                             large.AsPageable()});
  const sim::LayoutScript library;
  // Starts counting after the list has grown and the script exists, because both may allocate on
  // the host. The notices below are collected after the count has been checked for the same
  // reason.
  const HostAllocationWatch watch;
  Calls::Reset();

  EXPECT_EQ(MakeResident(), S_OK);
  EXPECT_EQ(Fence, 0u);
  EXPECT_EQ(Calls::Count("RlmMakeResident"), 1u);
  // The last buffer travels in the second batch. Its residency count is 1 from creation, rises to
  // 2 here and falls back to 1 on eviction.
  EXPECT_EQ(Device.Memory.FindAt(Buffers.back().Address()).Residency, 2u);
  EXPECT_EQ(Evict(), S_OK);
  EXPECT_EQ(Device.Memory.FindAt(Buffers.back().Address()).Residency, 1u);
  EXPECT_EQ(Calls::Count("RlmNotifyEviction"), 2u);
  EXPECT_EQ(watch.Count(), 0u);

  std::vector<std::pair<uint32_t, uint32_t>> notices;
  for (const auto& notice : library.ResidencyNotices) {
    notices.emplace_back(ToUnderlying(notice.Type), notice.Count);
  }
  // Types 0 and 2 open the two calls with the full object count of 21, including objects that have
  // nothing for the runtime. Types 1 and 3 follow once per batch with that batch's size.
  EXPECT_EQ(notices, (decltype(notices){{0, 21}, {1, 16}, {1, 3}, {2, 21}, {3, 16}, {3, 3}}));
  EXPECT_EQ(library.ResidencyNotices[1].PagingQueue, PagingQueue);
}

// What the runtime was handed, batch by batch, since it was last cleared.
std::vector<std::vector<KernelHandle>> handed;

// Copies the handles, since the array belongs to the caller and may be reused for the next batch.
HRESULT Hand(uint32_t count, const KernelHandle* handles) {
  handed.emplace_back(handles, handles + count);
  return S_OK;
}

// Lists of every length around the batch size, with objects that name no allocation of the
// runtime's at the batch boundaries: each call hands the runtime exactly the allocations of the
// list, in its order, sixteen at a time, and the reclaim answers land at each object's own index.
TEST_F(ResidencyTest, EveryListIsHandedOnInOrderSixteenAtATime) {
  while (Buffers.size() < 33) Buffers.push_back(sim::Buffer(Device, 4096));
  // Stands for an object with no allocation at all: it takes up a place in the list but must not
  // take one in a batch.
  const sim::DescriptorHeap onHost(Device, DescriptorHeapType::RenderTarget, 1);
  const auto large = sim::Resource::Heap(Device, 4 * GiB);

  CoreLayerCallbacks& callbacks = Device.CoreCallbacks;
  // A copy, not a reference, so the table can be put back whole after four of its entries are
  // replaced below.
  const CoreLayerCallbacks real = callbacks;
  callbacks.Set(CoreCallback::MakeResident,
                [](RuntimeHandle, uint64_t, D3DDDI_MAKERESIDENT* request) {
                  request->PagingFenceValue = 0;
                  return Hand(request->NumAllocations, request->AllocationList);
                });
  callbacks.Set(CoreCallback::Evict, [](RuntimeHandle, const D3DDDICB_EVICT* request) {
    return Hand(request->NumAllocations, request->AllocationList);
  });
  callbacks.Set(CoreCallback::Offer, [](RuntimeHandle, const D3DDDICB_OFFERALLOCATIONS* request) {
    return Hand(request->NumAllocations, request->HandleList);
  });
  // Answers each allocation with its batch and place in it, counted from 1.
  callbacks.Set(CoreCallback::Reclaim,
                [](RuntimeHandle, uint64_t, D3DDDICB_RECLAIMALLOCATIONS* request) {
                  // The batch number is the number of batches recorded so far, so Hand has to come
                  // after this loop. The first allocation of the first batch gets 1, and the first
                  // of the second batch gets 101.
                  for (uint32_t i = 0; i < request->NumAllocations; ++i)
                    request->pDiscarded[i] = Low32(handed.size() * 100 + i + 1);
                  request->PagingFenceValue = 0;
                  return Hand(request->NumAllocations, request->HandleList);
                });

  // h a heap of the runtime's, e a descriptor heap without memory, L a large heap.
  const auto heaps = [](size_t count) { return std::string(count, 'h'); };
  // The shapes put e and L at the start, at the end and around the sixteenth runtime handle, where
  // mixing up list index and batch index would show. For example, fifteen h, an e and two h must
  // give batches of 16 and 1.
  for (const std::string& shape :
       {std::string(), heaps(1), heaps(15), heaps(16), heaps(17), heaps(33), "e" + heaps(16) + "e",
        heaps(15) + "e" + heaps(2), heaps(16) + "eL" + heaps(1), std::string(17, 'L') + "h",
        "hLe" + heaps(31)}) {
    List.clear();
    std::vector<KernelHandle> handles;
    std::vector<uint32_t> expected;
    size_t libraryHandles = 0;
    for (const char kind : shape) {
      if (kind == 'h') {
        // Takes the next unused buffer, so handles within a shape are distinct. The longest run
        // needs 33 of them, which is why Buffers was extended beforehand.
        const sim::Resource& buffer = Buffers[handles.size()];
        List.push_back(buffer.AsPageable());
        handles.push_back(buffer.DriverHeap().Memory.Handle);
        // The handle has already been pushed, so its index is size minus one. The seventeenth has
        // index 16, which gives 16 / 16 * 100 + 0 + 1 = 101, matching the reclaim callback.
        expected.push_back(Low32((handles.size() - 1) / 16 * 100 + (handles.size() - 1) % 16 + 1));
        continue;
      }
      List.push_back(kind == 'e' ? Pageable{onHost.Handle().Area, HandleType::DescriptorHeap}
                                 : large.AsPageable());
      libraryHandles += kind == 'L';
      // Nine is also what the discarded array is filled with, so these objects must be left
      // unwritten.
      expected.push_back(9);
    }
    std::vector<std::vector<KernelHandle>> inBatches;
    // Cuts the handles into the expected batches: 33 handles become 16, 16 and 1, and no handles
    // give no batch, not an empty one.
    for (size_t at = 0; at < handles.size(); at += 16) {
      inBatches.emplace_back(handles.begin() + at,
                             handles.begin() + std::min(at + 16, handles.size()));
    }
    using Notices = std::vector<std::pair<uint32_t, uint32_t>>;
    Notices madeResident, evicted;
    // An empty list must produce no notice, not even the opening one. A list of objects without
    // runtime handles would still get it, because the opening notice counts objects and not
    // handles.
    if (!shape.empty()) {
      madeResident = {{0, Count()}};
      evicted = {{2, Count()}};
    }
    for (const auto& batch : inBatches) {
      madeResident.emplace_back(1, Low32(batch.size()));
      evicted.emplace_back(3, Low32(batch.size()));
    }
    const auto noticesOf = [](const sim::LayoutScript& library) {
      Notices notices;
      for (const auto& notice : library.ResidencyNotices) {
        notices.emplace_back(ToUnderlying(notice.Type), notice.Count);
      }
      return notices;
    };

    Calls::Reset();
    handed.clear();
    {
      // Each of the two calls gets a script of its own, so its notices start empty and the
      // comparison covers that call alone.
      const sim::LayoutScript library;
      EXPECT_EQ(MakeResident(), S_OK) << shape;
      EXPECT_EQ(handed, inBatches) << shape;
      EXPECT_EQ(noticesOf(library), madeResident) << shape;
      // Large heaps are batched by sixteen as well, separately from the runtime's allocations: 17
      // of them take (17 + 15) / 16 = 2 calls, and none take 0.
      EXPECT_EQ(Calls::Count("RlmMakeResident"), (libraryHandles + 15) / 16) << shape;
    }
    handed.clear();
    {
      const sim::LayoutScript library;
      EXPECT_EQ(Evict(), S_OK) << shape;
      EXPECT_EQ(handed, inBatches) << shape;
      EXPECT_EQ(noticesOf(library), evicted) << shape;
      // Follows the runtime's batches alone. The shape with 17 large heaps and one ordinary heap
      // expects a single notification.
      EXPECT_EQ(Calls::Count("RlmNotifyEviction"), inBatches.size()) << shape;
    }
    handed.clear();
    const OfferResourcesArgs offer{Count(), List.data()};
    EXPECT_EQ(Device.Call(DeviceDdi::OfferResources, &offer), S_OK) << shape;
    EXPECT_EQ(handed, inBatches) << shape;

    handed.clear();
    // Sized by the whole list and not by the handles, since answers are placed by object index.
    std::vector<uint32_t> discarded(Count(), 9);
    ReclaimResourcesArgs reclaim{1, &PagingQueue, Count(), List.data(), discarded.data(), &Fence};
    EXPECT_EQ(Device.Call(DeviceDdi::ReclaimResources, &reclaim), S_OK) << shape;
    EXPECT_EQ(handed, inBatches) << shape;
    EXPECT_EQ(discarded, expected) << shape;
  }
  // The real callbacks return before the local heaps and the fixture's buffers are destroyed.
  callbacks = real;
}

TEST_F(ResidencyTest, AnEarlyPendingBatchIsNotLost) {
  // The scripted answer hits the first of two batches. The second one succeeds, and its S_OK must
  // not replace the E_PENDING already seen; the same holds for Evict and Offer below.
  Calls::Fail("MakeResident", E_PENDING);
  EXPECT_EQ(MakeResident(), E_PENDING);
  EXPECT_EQ(Pending, 1u);
  // Measured against the next paging submission, so the check does not depend on how many
  // submissions came before.
  EXPECT_EQ(Fence, Device.Kernel.SubmitPaging(false) - 2);

  Calls::Fail("Evict", E_PENDING);
  EXPECT_EQ(Evict(), E_PENDING);

  Calls::Fail("Offer", E_PENDING);
  const OfferResourcesArgs offer{Count(), List.data()};
  EXPECT_EQ(Device.Call(DeviceDdi::OfferResources, &offer), E_PENDING);
}

TEST_F(ResidencyTest, ReclaimAnswersAtEachObjectsOwnIndex) {
  // Offers just the last buffer, so it is the one object for which reclaim has something to
  // report.
  const OfferResourcesArgs offer{1, &List[16]};
  EXPECT_EQ(Device.Call(DeviceDdi::OfferResources, &offer), S_OK);

  // A query heap with a count of zero has no memory. Put at the front, it shifts list indices
  // against handle indices: the offered buffer is object 17 but handle 16, the first of the second
  // batch.
  const auto withoutMemory = sim::CreateQueryHeap(Device, QueryHeapType::Occlusion, 0);
  List.insert(List.begin(), {withoutMemory.Handle().Area, HandleType::QueryHeap});
  std::vector<uint32_t> discarded(Count(), 9), expected(Count(), 0);
  // The front keeps the filler 9 because the query heap is skipped, the offered buffer at the back
  // reads 1, and the buffers in between are written as 0.
  expected.front() = 9;
  expected.back() = 1;
  ReclaimResourcesArgs args{1, &PagingQueue, Count(), List.data(), discarded.data(), &Fence};
  Calls::Fail("Reclaim", E_PENDING);
  EXPECT_EQ(Device.Call(DeviceDdi::ReclaimResources, &args), E_PENDING);
  EXPECT_EQ(discarded, expected);
  EXPECT_EQ(args.Pending, 1u);
  EXPECT_NE(Fence, 0u);
}

TEST_F(ResidencyTest, FailuresAreReturned) {
  // The last argument lets one call through first, so the failure strikes the second batch and
  // must still reach the caller.
  Calls::Fail("MakeResident", E_OUTOFMEMORY, 1);
  EXPECT_EQ(MakeResident(), E_OUTOFMEMORY);

  const auto large = sim::Resource::Heap(Device, 4 * GiB);
  List = {large.AsPageable()};
  // The large heap is now the only object, so this failure comes from the layout library, and it
  // is reported as E_OUTOFMEMORY.
  Calls::Fail("RlmMakeResident");
  EXPECT_EQ(MakeResident(), E_OUTOFMEMORY);
  // With paging pending the driver waits on the CPU, and the error of that wait is passed on
  // unchanged.
  const sim::LayoutScript library({.PagingIsPending = true});
  Calls::Fail("WaitFromCpu", E_ACCESSDENIED);
  EXPECT_EQ(MakeResident(), E_ACCESSDENIED);

  // A null area is rejected even though the type is valid and the list itself is well formed.
  List = {{nullptr, HandleType::Heap}};
  EXPECT_EQ(Evict(), E_INVALIDARG);
  EXPECT_EQ(Device.Call(DeviceDdi::MakeResident, nullptr), E_INVALIDARG);

  // A list that has objects but no array of them.
  MakeResidentArgs resident{.pPagingQueue = &PagingQueue, .Count = 1};
  EXPECT_EQ(Device.Call(DeviceDdi::MakeResident, &resident), E_INVALIDARG);
  const EvictArgs evict{.Count = 1};
  EXPECT_EQ(Device.Call(DeviceDdi::Evict, &evict), E_INVALIDARG);
  const OfferResourcesArgs offer{.Count = 1};
  EXPECT_EQ(Device.Call(DeviceDdi::OfferResources, &offer), E_INVALIDARG);
  ReclaimResourcesArgs reclaim{.pPagingQueue = &PagingQueue, .Count = 1};
  EXPECT_EQ(Device.Call(DeviceDdi::ReclaimResources, &reclaim), E_INVALIDARG);
}

TEST_F(ResidencyTest, TheFirstObjectDecidesWhoseListItIs) {
  // Reuses the area of an ordinary buffer under a video type, so the type alone can steer the list
  // elsewhere.
  const Pageable video{List[0].Area, HandleType::VideoMotionEstimator};
  List = {video, List[0]};
  EXPECT_EQ(MakeResident(), S_OK);

  DeviceFuncs sibling;
  sibling.Set(DeviceDdi::MakeResident, [](auto...) { return E_PENDING; });
  Device.Adapter.Driver().SiblingDeviceFuncs.Publish(sibling);
  EXPECT_EQ(MakeResident(), E_PENDING);
  // The count runs from the fixture's reset, so it covers the call before the sibling was
  // published too: neither reached the runtime.
  EXPECT_EQ(Calls::Count("MakeResident"), 0u);
  // The published table has an entry for MakeResident but none for Evict, and such a list is then
  // refused.
  EXPECT_EQ(Evict(), E_INVALIDARG);

  // With the ordinary buffer in front the list is the driver's own, and a video object further
  // back makes it invalid.
  std::swap(List[0], List[1]);
  EXPECT_EQ(MakeResident(), E_INVALIDARG);
}

TEST(QueryHeapTest, SizeFollowsTypeAndCount) {
  TestDevice device({.Version = {Interface12_2}});
  // Each row is type, count and expected bytes. Type 0 takes 16 bytes a query, so 100 queries need
  // 1600, and type 2 takes 192. Types 6 and 9 need no memory whatever the count, nor does a count
  // of zero.
  for (const auto [type, count, bytes] : {std::array{0u, 100u, 1600u},
                                          {1u, 3u, 24u},
                                          {2u, 3u, 576u},
                                          {3u, 1u, 32u},
                                          {4u, 1u, 64u},
                                          {5u, 1u, 8u},
                                          {6u, 5u, 0u},
                                          {7u, 2u, 480u},
                                          {9u, 5u, 0u},
                                          {0u, 0u, 0u}}) {
    const auto heap = sim::CreateQueryHeap(device, QueryHeapType{type}, count);
    const AllocationInfo& memory = heap.Driver().Memory();
    EXPECT_EQ(memory.LayoutResource ? memory.LayoutResource->Width() : 0, bytes) << type;
    // Without memory there is no address or handle to look up.
    if (bytes == 0) continue;
    EXPECT_EQ(device.MemoryAt(memory.GpuVa, bytes).data(), memory.CpuVa);
    EXPECT_EQ(device.Memory.Find(memory.Handle).Residency, 1u) << "only the client asked for it";
  }
  // At 16 bytes a query, 2^28 queries fill exactly 4 GiB, and one more goes past it. A size kept
  // in 32 bits would wrap round to 16 and appear to succeed.
  EXPECT_EQ(Guard([&] { sim::CreateQueryHeap(device, QueryHeapType::Occlusion, (1u << 28) + 1); }),
            E_OUTOFMEMORY);
}

TEST(Residency, SurvivesEveryFailure) {
  SweepFailures({},
                [](TestDevice& device) {
                  std::vector<sim::Resource> buffers;
                  std::vector<Pageable> list;
                  buffers.reserve(3);
                  for (int i = 0; i < 3; ++i)
                    list.push_back(buffers.emplace_back(sim::Buffer(device, 4096)).AsPageable());
                  const uint64_t pagingQueue = 0x1234;
                  uint64_t fence = 0;
                  MakeResidentArgs resident{.pPagingQueue = &pagingQueue,
                                            .Count = Low32(list.size()),
                                            .pObjects = list.data(),
                                            .pPagingFenceValue = &fence};
                  // Turns a failing result into an exception that leaves the scenario. E_PENDING
                  // counts as failing here, so both calls have to complete with nothing
                  // outstanding.
                  ThrowIfFailed(device.Call(DeviceDdi::MakeResident, &resident));
                  const EvictArgs evict{Low32(list.size()), list.data()};
                  ThrowIfFailed(device.Call(DeviceDdi::Evict, &evict));
                },
                // The layout library's failures are worked around.
                {.Tolerated = {"RlmCreateLayout", "RlmCreateRange", "RlmMakeResident"}});
}

}  // namespace
}  // namespace TORVA::test
