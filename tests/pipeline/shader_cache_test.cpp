/*
 * Tests how compiled records are stored in the runtime's shader cache and loaded again, and how
 * threads share the work on one stage. ShaderCache turns a record into bytes, chooses a key and
 * calls the runtime's callbacks; the answer ends up in the record's CacheStatus. StageCache guards
 * an entry while its first user compiles, so a guard has to be taken before the load and kept
 * until the store is done. The simulated cache keeps its values in a map that the tests read, cut
 * and clear directly.
 */
#include "pipeline/cache/shader_cache.h"

#include <gmock/gmock.h>

#include <atomic>
#include <latch>
#include <thread>

#include "pipeline/cache/stage_cache.h"
#include "sim/runtime/shader_cache.h"
#include "tests/support/device.h"
#include "tests/support/host_allocations.h"
#include "tests/support/stage_records.h"

namespace TORVA::test {
namespace {

// Cache is declared before Device and is therefore destroyed after it, so the device can use the
// installed callbacks to its end.
class ShaderCacheTest : public testing::Test {
 protected:
  static constexpr uint64_t StageKey = 0x1122334455667788;

  ShaderCacheTest() { Cache.Install(Device); }

  // The record's own key, 99, differs from StageKey, so the key of a stored value tells which of
  // the two was used.
  static CompileRecord PerStageRecord(CompileKind kind = CompileKind::GraphicsPipeline) {
    CompileRecord record(kind);
    record.GuardedPerStage = true;
    record.Key = 99;
    return record;
  }

  // Starts from a fresh record each time, so the returned status comes from this load alone.
  // Arrays that the stage refers to are kept in Arrays, which lives as long as the fixture.
  CacheStatus LoadStage(StageRecord stage) {
    CompileRecord record = PerStageRecord();
    ShaderCache::Load(Device.Driver(), nullptr, record, StageKey, stage, Arrays);
    return record.Status;
  }

  void StoreStage(ConstStageRecord stage) {
    ShaderCache::Store(Device.Driver(), nullptr, PerStageRecord(), StageKey, stage);
  }

  sim::ShaderCache Cache;
  TestDevice Device;
  RecordFiller Filler;
  RecordArrays Arrays;
};

TEST_F(ShaderCacheTest, EveryStageRoundTripsAndAValueCutAtAnyLengthIsAMiss) {
  for (const StageInfo& stage : GraphicsStages) {
    SCOPED_TRACE(stage.Name);
    GraphicsRecords compiled{}, loaded{};
    // Fill gives the record its contents and returns the bytes that the cache is expected to hold
    // for it.
    const ByteVector stored = Filler.Fill({stage, compiled});
    StoreStage({stage, compiled});
    ASSERT_THAT(Cache.Values, testing::ElementsAre(testing::Pair(StageKey, stored)));
    EXPECT_EQ(LoadStage({stage, loaded}), CacheStatus::Found);

    // Takes one byte off the end at a time, down to an empty value. The reference stays valid
    // because a load does not change the map.
    for (ByteVector& value = Cache.Values[StageKey]; !value.empty();) {
      value.pop_back();
      ASSERT_EQ(LoadStage({stage, loaded}), CacheStatus::Missing) << value.size();
    }
    // The failed loads went into the record that had been loaded before and must have left its
    // contents as they were.
    EXPECT_EQ(Contents({stage, loaded}), Contents({stage, compiled}));
  }
}

TEST_F(ShaderCacheTest, TheLinkRecordIsStoredRaw) {
  CompileRecord record = PerStageRecord();
  const LinkRecord link{.FirstPresent = 1, .SecondWords = {1, 2, 3}};
  ShaderCache::Store(Device.Driver(), nullptr, record, StageKey, link);
  ByteVector& value = Cache.Values.at(StageKey);
  EXPECT_THAT(value, testing::ElementsAreArray(BytesOf(link)));

  // The longer length goes first, because bytes cut off at 641 would not come back by growing the
  // value again.
  for (const auto& [length, status] :
       {std::pair{700, CacheStatus::Found}, {641, CacheStatus::Missing}}) {
    value.resize(length);
    LinkRecord loaded{};
    ShaderCache::Load(Device.Driver(), nullptr, record, StageKey, loaded);
    EXPECT_EQ(record.Status, status);
    // After a miss the fresh record still has its zero. The unary plus passes the word as a value,
    // so the comparison does not bind a reference to the member.
    EXPECT_EQ(+loaded.SecondWords[2], record.WasFound() ? 3u : 0u);
  }
}

// A graphics pipeline with either per-stage flag uses the stage's key, and without one its own
// key, 99. A single stage uses 99 despite its flag, and a compute pipeline is stored without a
// key. The length shows what was stored: 411 bytes for the cases with a flag, 44 + 4 * 12 = 92 or
// 48 for the others.
TEST_F(ShaderCacheTest, TheModeAndTheKindChooseTheKey) {
  using enum CompileKind;
  const struct {
    CompileKind Kind;
    bool Guarded, Unguarded;
    sim::ShaderCache::Key Key;
    size_t Length;
  } cases[] = {
      {GraphicsPipeline, true, false, StageKey, 411},
      {GraphicsPipeline, false, true, StageKey, 411},
      {SingleStage, false, true, 99, 411},
      {ComputePipeline, true, false, std::nullopt, 411},
      {GraphicsPipeline, false, false, 99, 44 + 4 * 12},
      {NamedEntries, false, false, 99, 48},
  };
  for (const auto& [kind, guarded, unguarded, key, length] : cases) {
    Cache.Values.clear();
    CompileRecord record = PerStageRecord(kind);
    record.GuardedPerStage = guarded;
    record.UnguardedPerStage = unguarded;
    VertexRecord vertex{};
    ShaderCache::Store(Device.Driver(), &Cache, record, StageKey, vertex);
    EXPECT_THAT(Cache.Values, testing::ElementsAre(testing::Pair(key, testing::SizeIs(length))));
    // The two addresses only serve as two different callers, to show that store and load each pass
    // on the one they were given.
    EXPECT_EQ(Cache.LastCaller, &Cache);
    ShaderCache::Load(Device.Driver(), &record, record, StageKey, vertex, Arrays);
    EXPECT_EQ(record.Status, CacheStatus::Found);
    EXPECT_EQ(Cache.LastCaller, &record);
  }
}

TEST_F(ShaderCacheTest, TheRuntimesAnswersBecomeTheStatus) {
  CompileRecord stored(CompileKind::ComputePipeline);
  const ByteVector& kernel = Filler.NewArray(9600);
  // At 9600 bytes the value does not fit the first call's buffer, so a load needs two calls: one
  // that learns the size and one that fetches the value.
  stored.Compute().Record.Kernel = {kernel.data(), 9600};
  ShaderCache::Store(Device.Driver(), nullptr, stored);

  // A status that none of the other answers lead to, so a load that leaves the status alone can be
  // recognised.
  constexpr CacheStatus Preset = CacheStatus::Store;
  const struct {
    // After is the number of calls that succeed before Answer is given. With 2 the failure comes
    // too late to matter. The same "not found" is a miss on the first call but means compiling on
    // the second, when the value had just been there.
    HRESULT Answer;
    size_t After;  // The value is too long for the first call.
    CacheStatus Status;
  } cases[] = {
      {E_FAIL, 2, CacheStatus::Found},
      {DXGI_ERROR_NOT_FOUND, 0, CacheStatus::Missing},
      {DXGI_ERROR_NOT_FOUND, 1, CacheStatus::Compile},
      {E_FAIL, 1, CacheStatus::Compile},
      {E_FAIL, 0, Preset},
      {E_OUTOFMEMORY, 0, CacheStatus::Compile},
      {HRESULT(0x8876086A), 0, CacheStatus::Compile},
      {HRESULT(0x887A0033), 0, CacheStatus::Compile},
      {HRESULT(0x887A0034), 0, CacheStatus::Compile},
      {HRESULT(0x887A0035), 0, CacheStatus::Compile},
  };
  for (const auto& [answer, after, status] : cases) {
    CompileRecord record(stored.Kind);
    record.Status = Preset;
    sim::Calls::Reset();
    sim::Calls::Fail("GetCacheValue", answer, after);
    // Also false where only the second call fails, so Contains has to fetch the value and cannot
    // stop at its size.
    EXPECT_EQ(ShaderCache::Contains(Device.Driver(), nullptr, record),
              status == CacheStatus::Found);
    // Contains has used up calls, so the count starts again for the load.
    sim::Calls::Reset();
    sim::Calls::Fail("GetCacheValue", answer, after);
    ShaderCache::Load(Device.Driver(), nullptr, record);
    EXPECT_EQ(record.Status, status) << std::hex << answer;
    EXPECT_EQ(std::ranges::equal(record.Compute().Record.Kernel.View(), kernel), record.WasFound());
  }

  const TestDevice withoutCache;
  // Without callbacks a store does nothing, and a load asks for compilation without waiting for a
  // store.
  ShaderCache::Store(withoutCache.Driver(), nullptr, stored);
  ShaderCache::Load(withoutCache.Driver(), nullptr, stored);
  EXPECT_EQ(stored.Status, CacheStatus::Compile);
}

TEST_F(ShaderCacheTest, AFailedAllocationNeverGivesHalfARecord) {
  PixelRecord compiled{};
  const ByteVector stored = Filler.Fill(compiled);
  // Each round lets one more allocation succeed before the failure, until a round needs fewer
  // allocations than that and nothing fails any more.
  for (size_t after = 0;; ++after) {
    // Without this, the value of an earlier round could give a hit although this round's store had
    // failed.
    Cache.Values.clear();
    PixelRecord loaded{};
    HostAllocationWatch watch;
    watch.Fail(after);
    const CacheStatus status = sim::CallDriver([&] {
      StoreStage(compiled);
      return LoadStage(loaded);
    });
    if (!watch.HasFailed()) {
      EXPECT_EQ(status, CacheStatus::Found);
      break;
    }
    EXPECT_TRUE(HasAny(status, CacheStatus::Compile)) << after;
    // The record was zeroed before, so zeroes show that nothing was written to it, not even the
    // part that had been read before the failure.
    EXPECT_EQ(Contents(loaded), ByteVector(sizeof loaded));
    EXPECT_EQ(watch.Live(), 0u);
  }
}

// The kinds run from 1 to 6, and 4 and 6 cannot use the cache even in a version that has it.
TEST(ShaderCache, IsUnusableBefore12_20AndUnderATool) {
  const auto usable = [](const DeviceSetup& setup, CompileKind kind) {
    return ShaderCache::IsUsable(TestDevice(setup).Adapter.Driver(), kind);
  };
  for (uint32_t kind = 1; kind <= 6; ++kind) {
    EXPECT_EQ(usable({.Version = {Interface12_20}}, CompileKind(kind)), kind != 4 && kind != 6);
  }
  EXPECT_FALSE(usable({.Version = {Interface12_10}}, CompileKind::Kernel));
  EXPECT_FALSE(usable({.Config = {.Tool = {.Enabled = true}}}, CompileKind::Kernel));
}

TEST_F(ShaderCacheTest, ThreadsThatNeedOneStageGetOneMissAndThenHits) {
  constexpr int ThreadCount = 8, KeyCount = 20;
  HullRecord compiled{};
  Filler.Fill(compiled);
  std::atomic<int> misses = 0, hits = 0;
  std::latch start(ThreadCount);
  const auto build = [&] {
    // Lets the threads go together, so that they really meet at the first keys.
    start.arrive_and_wait();
    for (uint64_t key = 0; key < KeyCount; ++key) {
      CompileRecord record = PerStageRecord();
      HullRecord hull{};
      RecordArrays arrays;
      // Taken before the load and released at the end of the round, after the store. The first
      // thread at a key thus misses and stores while the others wait and then find the value. With
      // 8 threads and 20 keys that makes 20 misses and 20 * 7 = 140 hits.
      const StageCache::Guard guard(*Device.Driver().StageCache, record, key, true);
      ShaderCache::Load(Device.Driver(), nullptr, record, key, hull, arrays);
      ++(record.WasFound() ? hits : misses);
      if (!record.NeedsStore()) continue;
      // Widens the gap between miss and store, so that a guard that did not hold would show as
      // additional misses.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ShaderCache::Store(Device.Driver(), nullptr, record, key, compiled);
    }
  };
  {
    // The threads are joined at the end of this block, before the counters are read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < ThreadCount; ++i) threads.emplace_back(build);
  }
  EXPECT_EQ(misses, KeyCount);
  EXPECT_EQ(hits, KeyCount * (ThreadCount - 1));
}

TEST_F(ShaderCacheTest, AGuardHoldsAnEntryUntilOneHasMarkedItReady) {
  StageCache cache;
  const auto isHeld = [&] {
    bool held = false;
    // Tried from another thread, because a thread must not try to lock a mutex that it already
    // owns. The temporary thread is joined before the result is returned.
    std::jthread([&] {
      held = !std::shared_lock(cache.GetEntry(1).Lock, std::try_to_lock);
    }).join();
    return held;
  };
  // The result is worked out before the guard is destroyed, so it tells the state while the guard
  // exists. Marking takes effect afterwards, at the release.
  const auto holds = [&](const CompileRecord& record, bool markLater) {
    StageCache::Guard guard(cache, record, 1, false);
    if (markLater) guard.MarkReadyOnRelease();
    return isHeld();
  };
  // The four calls share entry 1. A record without a per-stage flag neither locks it nor marks it.
  // The second guard holds it but leaves it unready, so the third still holds it and marks it on
  // release; the fourth then has nothing to wait for.
  EXPECT_FALSE(holds(CompileRecord(CompileKind::GraphicsPipeline), true));
  EXPECT_TRUE(holds(PerStageRecord(), false));
  EXPECT_TRUE(holds(PerStageRecord(), true));
  EXPECT_FALSE(holds(PerStageRecord(), false));
}

// Each pair answers the first get of a lookup with "more data", and expects the second get of the
// same lookup to come to it again.
template <int Pair>
struct SplittingPair {
  static HRESULT Get(RuntimeHandle, RuntimeHandle, uint64_t, const void*, uint64_t, void*,
                     uint64_t* size) {
    // The exchange clears the flag in either case: a first get finds 0, sets it and asks for a
    // second one, which finds it set and ends the lookup with a miss.
    if (std::exchange(pending, 0) == 0) {
      pending = Pair;
      *size = 5000;
      return DXGI_ERROR_MORE_DATA;
    }
    return DXGI_ERROR_NOT_FOUND;
  }
  static HRESULT Store(RuntimeHandle, RuntimeHandle, uint64_t, const void*, uint64_t, const void*,
                       uint64_t) {
    return S_OK;
  }
  static constexpr ShaderCacheCallbacks Callbacks{Get, Store};
  // One flag for each pair and thread, so that lookups on different threads do not disturb each
  // other.
  static inline thread_local int pending = 0;
};

TEST(ShaderCache, ALookupKeepsThePairOfCallbacksThatItStartedWith) {
  TestDevice device;
  const auto install = [&](const ShaderCacheCallbacks& pair) {
    ASSERT_EQ(device.CallOption(OptionDdi::SetOptionData, DeviceOption::ShaderCacheCallbacks, &pair,
                                sizeof pair),
              S_OK);
  };
  // The first pair is in place before the threads start, so no lookup runs without callbacks.
  install(SplittingPair<1>::Callbacks);
  std::atomic<bool> done = false;
  std::jthread setter([&] {
    for (int i = 0; !done; ++i)
      install(i % 2 ? SplittingPair<1>::Callbacks : SplittingPair<2>::Callbacks);
  });
  std::vector<std::jthread> readers;
  for (int thread = 0; thread < 3; ++thread) {
    readers.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        CompileRecord record(CompileKind::ComputePipeline);
        sim::CallDriver([&] { ShaderCache::Load(device.Driver(), nullptr, record); });
        // A second get that reached the other pair would have found it waiting for a first.
        ASSERT_EQ(record.Status, CacheStatus::Compile);
        // If a lookup started at pair 1 and ended at pair 2, both flags would stay set and the sum
        // would be 1 + 2 = 3.
        ASSERT_EQ(SplittingPair<1>::pending + SplittingPair<2>::pending, 0);
      }
    });
  }
  // Clearing the vector joins the readers, so the setter keeps swapping pairs as long as any of
  // them runs. The flag must be set before the scope ends, where the setter's destructor waits for
  // its loop to stop.
  readers.clear();
  done = true;
}

}  // namespace
}  // namespace TORVA::test
