/*
 * Checks the pool that hands out GPU buffers: how a buffer is created for a pool policy, where it
 * is mapped, and how it is reused, tracked and destroyed. A returned buffer waits until Recycle
 * makes it free, and only then can a later request get it; a released one is destroyed at once.
 * MemoryChunk holds one buffer and releases it in its destructor, so the scopes in these tests
 * decide when buffers die. The last test covers the heap from which host-backed buffers are cut,
 * without a device.
 */
#include "device/memory/gpu_memory_pool.h"

#include <gmock/gmock.h>

#include <thread>

#include "sim/common/ledger.h"
#include "sim/layout/layout_script.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/host_allocations.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;
using CallNames = std::vector<std::string>;

constexpr PoolPolicy ShadowedPolicy{
    .Usage = RlmUsage::SurfaceState, .Shadowed = true, .Tracking = true};

template <class Work>
CallNames CallsOf(Work work) {
  // A buffer that the work creates and drops inside is logged with both its creation and its
  // destruction.
  sim::Calls::StartLog();
  work();
  return sim::Calls::TakeLog();
}

// Makes buffers of the given sizes free, in that order, and answers their handles.
std::vector<KernelHandle> Stock(GpuMemoryPool& pool, std::initializer_list<uint64_t> sizes) {
  std::vector<KernelHandle> handles;
  for (const uint64_t size : sizes) {
    // The buffer returned in the previous round is not free yet, so equal sizes still give
    // separate buffers.
    AllocationInfo record = pool.Allocate(size);
    handles.push_back(record.Handle);
    pool.Return(record);
  }
  pool.Recycle();
  return handles;
}

TEST(GpuMemoryPool, EachKindMakesItsOwnCalls) {
  const std::string create = "RlmCreateLayout", map = "MapGpuVirtualAddress",
                    destroy = "RlmDestroyLayout";
  // Host-backed pools skip the mapping, pageable ones skip MakeResident, and the kernel heap and
  // GPU-only kinds are not locked. The placed and pageable kinds go to Deallocate without an
  // Unlock. The host pool makes no runtime call.
  const struct {
    PoolPolicy Policy;
    bool HostBacked;
    CallNames Calls;
  } cases[] = {
      {GeneralPoolPolicy,
       false,
       {create, "Allocate", map, "MakeResident", "Lock", "Unlock", "Deallocate", destroy}},
      {GeneralPoolPolicy,
       true,
       {create, "Allocate", "Lock", "MakeResident", "Unlock", "Deallocate", destroy}},
      {PlacedPoolPolicy(RlmUsage::Query),
       false,
       {create, "Allocate", map, "MakeResident", "Lock", "Deallocate", destroy}},
      {PageablePoolPolicy(RlmUsage::Query),
       false,
       {create, "Allocate", map, "Lock", "Deallocate", destroy}},
      {KernelHeapPolicy, false, {create, "Allocate", map, "MakeResident", "Deallocate", destroy}},
      {KernelHeapPolicy, true, {create, "Allocate", "MakeResident", "Deallocate", destroy}},
      {CpuVisiblePoolPolicy,
       false,
       {create, "Allocate", map, "MakeResident", "Lock", "Unlock", "Deallocate", destroy}},
      {CpuVisiblePoolPolicy, true, {create, "Allocate", "Lock", "Unlock", "Deallocate", destroy}},
      {GpuOnlyPoolPolicy, false, {create, "Allocate", map, "MakeResident", "Deallocate", destroy}},
      {GpuOnlyPoolPolicy, true, {create, "Allocate", "Deallocate", destroy}},
      {HostPoolPolicy, false, {}},
  };
  for (const auto& expected : cases) {
    const TestDevice device(
        {.Info = expected.HostBacked ? HostBackedInfo() : sim::DefaultAdapterInfo()});
    GpuMemoryPool pool(device.Driver(), expected.Policy);
    EXPECT_EQ(CallsOf([&] { MemoryChunk buffer(pool, 100); }), expected.Calls);
    EXPECT_EQ(CallsOf([&] { EXPECT_TRUE(pool.Allocate(0).IsEmpty()); }), CallNames{});
  }
}

TEST(GpuMemoryPool, DescribesItsBuffersToTheLayoutLibrary) {
  const struct {
    PoolPolicy Policy;
    uint32_t Usage;
    uint64_t Placement, Flags, LocalFlags;
    uint32_t Alignment;
  } cases[] = {
      {GeneralPoolPolicy, 42, 0x40000000, 0x8000000280004, 0x8400000280004, 0},
      {BorderColorPoolPolicy, 36, 0x40000000, 0x8000000280004, 0x8400000280004, 0},
      {PlacedPoolPolicy(RlmUsage{50}), 50, 0x400000, 0x8000000280004, 0x8000002280004, 0},
      {PlacedPoolPolicy(RlmUsage{81}), 81, 0x400200, 0x8000000280004, 0x8000002280004, 0},
      {PlacedPoolPolicy(RlmUsage{82}), 82, 0x40000000, 0x8000000280004, 0x8000002280004, 0x40000},
      {PageablePoolPolicy(RlmUsage{35}), 35, 0x40000000, 0x88000000280004, 0x88400000280004, 0},
      {KernelHeapPolicy, 40, 0x40000000, 0x8000001280004, 0x8000001280004, 0},
  };
  // Local memory changes nothing but the 64-bit flags at dwords 4 and 5, and for the kernel heap
  // not even those.
  for (const bool local : {false, true}) {
    const TestDevice device({.Info = InfoWith([&](AdapterInfo& info) {
                               info.Features.LocalMemory = local;
                               info.Features.CpuVisibleLocalMemory = true;
                             })});
    for (const auto& expected : cases) {
      sim::LayoutScript script;
      GpuMemoryPool pool(device.Driver(), expected.Policy);
      const MemoryChunk buffer(pool, 100);

      // The expected record is built in full, with zero for the fields not set here, so an
      // unexpected value elsewhere fails as well. The size goes in as the requested 100, not
      // rounded to a page.
      std::array<uint32_t, 48> record{6, 0x145, Low32(expected.Placement)};
      StoreUnaligned(&record[4], local ? expected.LocalFlags : expected.Flags);
      record[9] = expected.Usage;
      record[12] = 100;
      record[14] = record[15] = record[17] = 1;
      record[18] = expected.Alignment;
      auto given = LoadUnaligned<decltype(record)>(&script.Created.at(0));
      given[11] = 0;  // Padding.
      EXPECT_EQ(given, record) << expected.Usage;
    }
  }
}

TEST(GpuMemoryPool, MapsEachKindIntoItsWindow) {
  // Border colours have the first 16 MiB of the dynamic state window, and dynamic state starts
  // right behind them at 0x3'0100'0000. The stream policy has no window base; the alternative
  // range moves its minimum from 0x100'0000'0000 to 0x4000'0000'0000.
  const struct {
    PoolPolicy Policy;
    bool Alternative;
    GpuAddress Base, Minimum, Maximum;
    uint64_t Protection;
  } cases[] = {
      {GeneralPoolPolicy, false, 0x1'0000'0000, 0x1'0000'0000, 0x1'FFFF'F000, 3},
      {BorderColorPoolPolicy, false, 0x3'0000'0000, 0x3'0000'0000, 0x3'0100'0000, 1},
      {DynamicStatePoolPolicy, true, 0x3'0000'0000, 0x3'0100'0000, 0x3'FFFF'F000, 1},
      {StreamChunkPoolPolicy, false, 0, 0x100'0000'0000, 0x4000'0000'0000, 1},
      {StreamChunkPoolPolicy, true, 0, 0x4000'0000'0000, 0x5000'0000'0000, 1},
  };
  const TestDevice device;
  for (const auto& expected : cases) {
    const sim::LayoutScript script({.UsesAlternativeRange = expected.Alternative});
    GpuMemoryPool pool(device.Driver(), expected.Policy);
    const MemoryChunk buffer(pool, 5000);
    const auto mapping = device.Memory.Find(buffer.Record.Handle).LastMapping.value();
    EXPECT_EQ(mapping.MinimumAddress, expected.Minimum);
    EXPECT_EQ(mapping.MaximumAddress, expected.Maximum);
    EXPECT_EQ(ToUnderlying(mapping.Protection), expected.Protection);
    // In a windowed pool GpuVa is an offset from Base; with a base of 0 it is the full address, so
    // the same sum works for both. 5000 bytes are backed by two pages.
    EXPECT_EQ(device.MemoryAt(expected.Base + buffer.Record.GpuVa, 8192).data(), buffer.CpuBase);
  }
}

TEST(GpuMemoryPool, HostBackedBuffersAreOffsetsIntoTheirHeapRegion) {
  const TestDevice device({.Info = HostBackedInfo()});
  // Border colours get offsets below 8 MiB and the dynamic state policy those from 8 MiB on, so
  // the two cannot meet.
  const std::tuple<PoolPolicy, uint64_t, uint64_t> cases[] = {
      {GeneralPoolPolicy, 0, 4 * GiB},
      {KernelHeapPolicy, 0, 4 * GiB},
      {BorderColorPoolPolicy, 0, 8 * MiB},
      {DynamicStatePoolPolicy, 8 * MiB, 4 * GiB}};
  for (const auto& [policy, lowest, end] : cases) {
    GpuMemoryPool pool(device.Driver(), policy);
    MemoryChunk buffer(pool, 100);
    const GpuAddress offset = buffer.Record.GpuVa;
    EXPECT_TRUE(offset >= lowest && offset < end);
    EXPECT_EQ(device.Memory.FindAt(pool.Base() + offset).Handle, buffer.Record.Handle);

    // The block goes back to the heap, both on release and when a later step fails.
    buffer.ReleaseRecord();
    sim::Calls::Fail("MakeResident");
    EXPECT_EQ(Guard([&] { pool.Allocate(100); }), E_OUTOFMEMORY);
    EXPECT_EQ(MemoryChunk(pool, 100).Record.GpuVa, offset);
  }

  GpuMemoryPool colors(device.Driver(), BorderColorPoolPolicy);
  EXPECT_EQ(Guard([&] { colors.Allocate(8 * MiB); }), E_OUTOFMEMORY);
}

TEST(GpuMemoryPool, PrioritiesReachOnlyTheCoreLayerTable) {
  const TestDevice device, older({.Version = {Interface12_20 - 1}});
  const auto priorityOf = [](const TestDevice& device, PoolPolicy policy, uint32_t setting) {
    policy.Priority = PoolPriority{setting};
    GpuMemoryPool pool(device.Driver(), policy);
    const MemoryChunk buffer(pool, 1);
    const sim::Allocation allocation = device.Memory.Find(buffer.Record.Handle);
    return std::pair(allocation.Priority, allocation.Flags == AllocationFlags::OverridePriority);
  };
  // Setting 0 takes the kind's default without the override flag. Settings 1 to 3 give fixed
  // values, and 4 is the default again, this time with the flag set.
  const uint32_t window[] = {0xA0000000, 0x50000000, 0x78000000, 0xA0000000, 0xA0000000};
  const uint32_t placed[] = {0x78000000, 0x50000000, 0x78000000, 0xA0000000, 0x78000000};
  for (uint32_t setting = 0; setting < 5; ++setting) {
    EXPECT_EQ(priorityOf(device, GeneralPoolPolicy, setting),
              std::pair(window[setting], setting != 0));
    EXPECT_EQ(priorityOf(device, PlacedPoolPolicy(RlmUsage::Query), setting),
              std::pair(placed[setting], setting != 0));
  }
  // Below Interface12_20 the setting is dropped: neither a priority nor the flag arrives.
  EXPECT_EQ(priorityOf(older, GeneralPoolPolicy, 1), std::pair(0u, false));
}

TEST(RuntimeCallbacks, MarksPrimaryAndStereoAllocations) {
  const TestDevice device;
  const RuntimeCallbacks& callbacks = device.Driver().Callbacks;
  // A primary is marked with 1, and a second array slice adds 2, which gives 3. Two slices alone
  // are not marked.
  const std::tuple<UsageFlags, uint32_t, uint32_t> cases[] = {
      {UsageFlags::Texture, 2, 0}, {UsageFlags::Primary, 1, 1}, {UsageFlags::Primary, 2, 3}};
  for (const auto& [usage, arraySize, flags] : cases) {
    const OwnedLayout layout =
        CreateOwnedLayout(device.Driver().Layout(), {.Type = RlmResourceType::Texture2D,
                                                     .Format = RlmFormat::R32Float,
                                                     .Flags = {usage, InfoFlags::Linear},
                                                     .Width = 64,
                                                     .Height = 64,
                                                     .Depth = 1,
                                                     .ArraySize = arraySize});
    KernelHandle handle = 7;
    sim::Calls::Fail("Allocate", E_INVALIDARG);
    // The error code comes back unchanged and the caller's handle keeps its old value.
    EXPECT_EQ(callbacks.AllocateGpuMemory(*layout, handle, nullptr, 0, false), E_INVALIDARG);
    EXPECT_EQ(handle, 7u);

    ASSERT_EQ(callbacks.AllocateGpuMemory(*layout, handle, &handle, 0, false), S_OK);
    EXPECT_EQ(ToUnderlying(device.Memory.Find(handle).Flags), flags);
    EXPECT_EQ(device.Memory.Find(handle).Resource, &handle);
    callbacks.Deallocate(handle);
  }
}

TEST(GpuMemoryPool, WaitsForPagingThatIsPending) {
  const TestDevice device;
  GpuMemoryPool& pool = device.Driver().GeneralPool;
  // E_PENDING is no failure from any of these three calls: the buffer is still made, and the two
  // waits bring the queue's fence to the buffer's paging value.
  sim::Calls::Fail("MapGpuVirtualAddress", E_PENDING);
  sim::Calls::Fail("MakeResident", E_PENDING);
  sim::Calls::Fail("WaitFromCpu", E_PENDING);
  const MemoryChunk buffer(pool, 1);
  EXPECT_EQ(sim::Calls::Count("WaitFromCpu"), 2u);
  EXPECT_EQ(LoadUnaligned<uint64_t>(device.Driver().PagingQueue.FenceCpuAddress),
            buffer.Record.PagingFenceValue);

  sim::Calls::Fail("MakeResident", E_PENDING);
  sim::Calls::Fail("WaitFromCpu", E_FAIL);
  EXPECT_EQ(Guard([&] { pool.Allocate(1); }), E_OUTOFMEMORY);
}

TEST(GpuMemoryPool, RefusesSizesThatDoNotFit32Bits) {
  const TestDevice device;
  GpuMemoryPool pool(device.Driver(), StreamChunkPoolPolicy);
  // 4 GiB - 1 still fits, but not once it is rounded up to pages. The largest value would wrap to
  // 0 when rounded, and 4 GiB + 4096 cut to 32 bits would pass as one page.
  for (const uint64_t size : {4 * GiB + 4096, 4 * GiB - 1, ~uint64_t{0}}) {
    EXPECT_EQ(Guard([&] { pool.Allocate(size); }), E_OUTOFMEMORY) << size;
  }
}

TEST(GpuMemoryPool, PaddingLiesBehindTheSizeThatIsHandedOut) {
  AdapterInfo info = LocalMemoryInfo();
  info.Workarounds.PadChunks = true;
  info.Granularity = 0x30000;
  const TestDevice device({.Info = info});
  GpuMemoryPool pool(device.Driver(), StreamChunkPoolPolicy);
  const MemoryChunk buffer(pool, 0x10000);
  // There are 0x20000 bytes of memory behind the buffer, but Capacity must not count the padding,
  // or callers would write into it.
  EXPECT_EQ(buffer.Capacity(), 0x10000u);
  EXPECT_EQ(device.Memory.Resolve(buffer.Record.GpuVa).size(), 0x20000u);
}

TEST(GpuMemoryPool, ReusesByExactSizeThenBestFitThenAge) {
  const TestDevice device;
  GpuMemoryPool pool(device.Driver(), GeneralPoolPolicy);
  const auto handles = Stock(pool, {16384, 8192, 4096, 8192, 4096});

  MemoryChunk buffers[5];
  const HostAllocationWatch watch;
  EXPECT_EQ(CallsOf([&] {
              const sim::DriverScope inside;
              size_t next = 0;
              for (const uint64_t size : {4096, 6000, 1, 1, 1}) buffers[next++].Init(pool, size);
              EXPECT_EQ(buffers[4].Capacity(), 16384u);
            }),
            CallNames{});
  // 4096 takes the older of the two 4096 buffers, index 2. 6000 rounds to 8192 and takes the older
  // one, 1. The first request for 1 byte gets the other page, 4; then no single page is left, and
  // the smallest that fits follows: 8192 at 3, then 16384 at 0.
  const size_t order[] = {2, 1, 4, 3, 0};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(buffers[i].Record.Handle, handles[order[i]]);

  // Giving buffers back must not allocate host memory either, so the watch is read after this
  // loop.
  for (MemoryChunk& buffer : buffers) sim::CallDriver([&] { buffer.ReturnRecord(); });
  EXPECT_EQ(watch.Count(), 0u);
}

TEST(GpuMemoryPool, AReturnedBufferWaitsForTheNextRecycle) {
  const TestDevice device;
  GpuMemoryPool pool(device.Driver(), GeneralPoolPolicy);
  MemoryChunk returned(pool, 4096);
  const KernelHandle handle = returned.Record.Handle;
  returned.ReturnRecord();

  // This temporary is destroyed at the end of the statement, not returned, so it is no candidate
  // for the later requests.
  EXPECT_NE(MemoryChunk(pool, 4096).Record.Handle, handle);
  pool.Recycle();
  // 4097 bytes need two pages, so the free page is passed over and is still there for the next
  // request.
  EXPECT_NE(MemoryChunk(pool, 4097).Record.Handle, handle);
  EXPECT_EQ(MemoryChunk(pool, 4096).Record.Handle, handle);
}

TEST(GpuMemoryPool, TracksABufferOnceUntilItIsReleased) {
  const TestDevice device;
  for (const PoolPolicy& policy : {GeneralPoolPolicy, StreamChunkPoolPolicy, HostPoolPolicy}) {
    GpuMemoryPool pool(device.Driver(), policy.WithTracking());
    Stock(pool, {4096, 4096});
    // Taking a free buffer adds no second entry; the count stays at 2 and falls when the buffer is
    // destroyed.
    MemoryChunk reused(pool, 4096);
    EXPECT_EQ(pool.TrackedCount(), 2u);
    reused.ReleaseRecord();
    EXPECT_EQ(pool.TrackedCount(), 1u);
  }
}

// An owner's pools list their buffers in one register, each at its own window's address, and a
// pool that is cleared takes out only what it destroys.
TEST(GpuMemoryPool, PoolsThatShareTheirOwnersRegisterListTheirBuffersInTheOrderMade) {
  const TestDevice device;
  AllocationRegister owners;
  GpuMemoryPool placed(device.Driver(), StreamChunkPoolPolicy.WithTracking(), &owners);
  MemoryChunk first(placed, 4096);
  {
    GpuMemoryPool window(device.Driver(), DynamicStatePoolPolicy.WithTracking(), &owners);
    MemoryChunk second(window, 4096), third(placed, 8192);
    // Stock returns its buffer and recycles, so this one is free while the other three are in use.
    const KernelHandle idle = Stock(window, {16384}).front();
    std::vector<std::pair<KernelHandle, GpuAddress>> listed;
    owners.ForEach([&](const AllocationInfo& record, GpuAddress start) {
      listed.emplace_back(record.Handle, start);
    });
    // The last address is compared with itself because the test does not know where the idle
    // buffer lies; FindAt below checks it instead.
    EXPECT_EQ(listed, (std::vector<std::pair<KernelHandle, GpuAddress>>{
                          {first.Record.Handle, first.Record.GpuVa},
                          {second.Record.Handle, window.Base() + second.Record.GpuVa},
                          {third.Record.Handle, third.Record.GpuVa},
                          {idle, listed.back().second}}));
    EXPECT_NE(window.Base(), 0u);
    EXPECT_EQ(device.Memory.FindAt(listed.back().second).Handle, idle);

    // Clear destroys the idle buffer, which is free. Those in use stay listed until they are
    // released.
    window.Clear();
    EXPECT_EQ(owners.Count(), 3u);
    third.ReleaseRecord();
    EXPECT_EQ(owners.Count(), 2u);
    second.ReleaseRecord();
  }
  EXPECT_EQ(owners.Count(), 1u);
  EXPECT_EQ(placed.TrackedCount(), 1u);
}

TEST(GpuMemoryPool, ARetiredPoolDestroysWhatItsLastUsersGiveBack) {
  const TestDevice device;
  const size_t before = sim::Ledger::Count(sim::AllocationEntry);
  GpuMemoryPool pool(device.Driver(), GeneralPoolPolicy);
  Stock(pool, {4096});
  MemoryChunk returned(pool, 8192), held(pool, 8192);
  returned.ReturnRecord();

  // One buffer is free, one is waiting and one is in use. Retire destroys the first two, and from
  // then on a returned buffer is destroyed at once instead of being kept for reuse.
  pool.Retire();
  EXPECT_EQ(sim::Ledger::Count(sim::AllocationEntry), before + 1);
  held.ReturnRecord();
  EXPECT_EQ(sim::Ledger::Count(sim::AllocationEntry), before);
}

TEST(GpuMemoryPool, AShadowFollowsItsBufferThroughThePool) {
  const TestDevice plain, device({.Info = LocalMemoryInfo()});
  // The policy asks for a shadow, but without local memory there is no companion pool.
  EXPECT_EQ(GpuMemoryPool(plain.Driver(), ShadowedPolicy).Companion(), nullptr);

  GpuMemoryPool pool(device.Driver(), ShadowedPolicy);
  MemoryChunk buffer(pool, 5000);
  const AllocationInfo first = buffer.Record;
  // ShadowedCpuVa is the buffer's own memory, while CpuVa points elsewhere, to the shadow. 5000
  // bytes round up to 8192 there too.
  EXPECT_EQ(first.ShadowedCpuVa, device.MemoryAt(first.GpuVa, 1).data());
  EXPECT_NE(first.CpuVa, first.ShadowedCpuVa);
  EXPECT_EQ(first.ShadowSize, 8192u);

  buffer.ReturnRecord();
  pool.Recycle();
  buffer.Init(pool, 5000);
  EXPECT_TRUE(buffer.Record.IsSameAllocation(first));
  EXPECT_EQ(buffer.Record.ShadowedCpuVa, first.ShadowedCpuVa);

  buffer.ReleaseRecord();
  // Releasing the buffer has to destroy its shadow as well, which the companion tracks.
  EXPECT_EQ(pool.TrackedCount() + pool.Companion()->TrackedCount(), 0u);
}

TEST(GpuMemoryPool, FailsCleanlyAtEveryStep) {
  for (const AdapterInfo& info : {LocalMemoryInfo(), HostBackedInfo()}) {
    SweepFailures({.Info = info}, [](TestDevice& device) {
      const sim::DriverScope inside;
      for (const PoolPolicy& policy :
           {ShadowedPolicy, DynamicStatePoolPolicy.WithTracking(), KernelHeapPolicy}) {
        GpuMemoryPool pool(device.Driver(), policy);
        // The first buffer is made, returned and freed so that reused takes it over; fresh then
        // has to create another. The sweep thereby meets both ways.
        MemoryChunk(pool, 100).ReturnRecord();
        pool.Recycle();
        const MemoryChunk reused(pool, 100), fresh(pool, 100);
      }
    });
  }
}

TEST(GpuMemoryPool, HoldsNoMutexWhileItCallsTheRuntime) {
  TestDevice device;
  GpuMemoryPool pool(device.Driver(), GeneralPoolPolicy.WithTracking());

  // Taking either mutex from inside a callback would hang if the pool held it.
  static GpuMemoryPool* observed;
  static CoreLayerCallbacks real;
  static size_t calls;
  observed = &pool;
  // A copy, since the device's entries are about to be replaced and the replacements pass their
  // calls on to it. It is static, like the pointer and the counter, because callbacks without
  // captures cannot reach locals.
  real = device.CoreCallbacks;
  calls = 0;
  static constexpr auto Observe = [] {
    observed->FreeCount();
    observed->TrackedCount();
    ++calls;
  };
  device.CoreCallbacks.Set(CoreCallback::Allocate, [](RuntimeHandle name, auto* request) {
    Observe();
    return real[CoreCallback::Allocate](name, request);
  });
  device.CoreCallbacks.Set(CoreCallback::Deallocate, [](RuntimeHandle name, auto* request) {
    Observe();
    return real[CoreCallback::Deallocate](name, request);
  });

  MemoryChunk(pool, 1).ReleaseRecord();
  Stock(pool, {1});
  MemoryChunk late(pool, 8192);
  pool.Retire();
  late.ReturnRecord();
  // The pool is destroyed before the device, whose teardown would otherwise call Observe on a pool
  // that no longer exists.
  device.CoreCallbacks = real;
  // Two calls for the first chunk, one to stock a page, one for late, which needs a larger buffer,
  // one when Retire destroys the stocked page and one when late comes back.
  EXPECT_EQ(calls, 6u);
}

TEST(GpuMemoryPool, ThreadsNeverShareABuffer) {
  for (const AdapterInfo& info : {LocalMemoryInfo(), HostBackedInfo()}) {
    const TestDevice device({.Info = info});
    PoolPolicy policy = DynamicStatePoolPolicy.WithTracking();
    policy.Shadowed = true;
    GpuMemoryPool pool(device.Driver(), policy);

    std::vector<std::jthread> threads;
    for (uint32_t id = 0; id < 4; ++id) {
      threads.emplace_back([&pool, id] {
        for (uint32_t round = 0; round < 200; ++round) {
          MemoryChunk buffer(pool, 4096 << (round % 3));
          StoreUnaligned(buffer.CpuBase, id);
          if (round % 8 == id) pool.Recycle();
          std::this_thread::yield();
          EXPECT_EQ(LoadUnaligned<uint32_t>(buffer.CpuBase), id);
          // Every fifth round leaves the buffer to the destructor, which destroys it, so creation,
          // reuse and destruction overlap.
          if (round % 5 != 0) buffer.ReturnRecord();
        }
      });
    }
    // Joins the threads, so nothing is in use when the counts are read: whatever is tracked must
    // be free or waiting.
    threads.clear();
    EXPECT_EQ(pool.TrackedCount(), pool.FreeCount() + pool.ReturnedCount());
  }
}

TEST(HostBackedHeap, CutsWholePagesFromTheHighestFreeBlockThatFits) {
  // Two regions: the first size rounds up to eight pages, 0 to 7, and the second is the single
  // page 8.
  HostBackedHeap heap{8 * 4096 - 1, 4096};
  const auto take = [&](uint64_t size, uint32_t region = 0) {
    const std::byte* const block = heap.Suballocate(size, region);
    return block ? (block - heap.Start()) / 4096 : -1;
  };
  const auto give = [&](uint64_t page) { heap.Free(heap.Start() + page * 4096); };

  // Braces evaluate from left to right, so these are six successive requests. 4097 bytes take
  // pages 2 and 3, which leaves 4 to 7 free, and region 1 is full after one page.
  EXPECT_THAT((std::array{take(0), take(1), take(4096), take(4097), take(1, 1), take(1, 1)}),
              ElementsAre(-1, 0, 1, 2, 8, -1));
  give(0);
  EXPECT_EQ(take(5 * 4096), -1);  // Five pages are free, but not side by side.
  // Page 0 and pages 4 to 7 are free, and the single page comes from the higher block.
  EXPECT_EQ(take(1), 4);

  give(3);  // No block starts there.
  give(2);
  give(2);
  EXPECT_EQ(take(4 * 4096), -1);
  // Page 1 joins its free neighbours, 0 and 2 to 3, into one block of four pages; before, the
  // longest run was 5 to 7.
  give(1);
  EXPECT_EQ(take(4 * 4096), 0);
  give(8);
  EXPECT_EQ(take(1, 1), 8);

  EXPECT_EQ(Guard([] { HostBackedHeap{uint64_t{1} << 62}; }), E_OUTOFMEMORY);
}

}  // namespace
}  // namespace TORVA::test
