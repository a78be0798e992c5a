#include "sim/common/calls.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace TORVA::sim {

constinit thread_local bool detail::insideDriver = false;

namespace {

struct PlannedFailure {
  std::string Name;  // Empty for any call.
  HRESULT Result;
  size_t After;
  size_t Times;

  bool Strikes(std::string_view call) {
    if (Times == 0 || (!Name.empty() && Name != call)) return false;
    if (After > 0) {
      --After;
      return false;
    }
    --Times;
    return true;
  }
};

// A name as the counting compares and hashes it: its size and two words, which hold all of its
// bytes up to sixteen and its first and last eight beyond. Names are short and differ early or
// late, so these hash them well enough, and quicker than the library's hash of every byte. Each
// word is read whole, with no call and no partial store for the load to wait on.
struct NameKey {
  explicit NameKey(std::string_view name) : Size(name.size()) {
    const char* const data = name.data();
    if (Size >= sizeof(uint64_t)) {
      First = Word<uint64_t>(data);
      Last = Word<uint64_t>(data + Size - sizeof(uint64_t));
    } else if (Size >= sizeof(uint32_t)) {
      // Two halves that overlap where the name is shorter than eight bytes.
      First = Word<uint32_t>(data) | uint64_t{Word<uint32_t>(data + Size - sizeof(uint32_t))} << 32;
    } else if (Size != 0) {
      First = Word<uint8_t>(data) | Word<uint8_t>(data + Size / 2) << 8 |
              Word<uint8_t>(data + Size - 1) << 16;
    }
  }

  template <class Unsigned>
  static uint64_t Word(const char* at) {
    Unsigned word;
    std::memcpy(&word, at, sizeof word);
    return word;
  }

  // The top bits see every bit of both words and of the size.
  uint64_t Hash() const {
    return ((First ^ Size) * 0x9E37'79B9'7F4A'7C15) ^ (Last * 0xC2B2'AE3D'27D4'EB4F);
  }

  bool operator==(const NameKey&) const = default;

  size_t Size;
  uint64_t First = 0;
  uint64_t Last = 0;
};

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const {
    const uint64_t hash = NameKey(name).Hash();
    return hash ^ (hash >> 32);
  }
};

// The counts of one thread's calls. Only that thread adds names, under the mutex, and it finds its
// own without one, since nobody else changes the map; names stay once added, so that those
// look-ups never meet a removal. Only the owner adds to the counts, with a plain load and store
// rather than a locked add, and only a reset, made while no stand-in is busy, clears them. So two
// threads that call stand-ins never meet in a lock of the watch: a shared one would order them,
// and the thread sanitizer would no longer see the driver's races between them.
struct ThreadCounts {
  static void Increment(std::atomic<size_t>& count) {
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

  std::mutex Mutex;
  std::unordered_map<std::string, std::atomic<size_t>, NameHash, std::equal_to<>> Counts;
  std::atomic<size_t> Total = 0;
  ThreadCounts* Next = nullptr;

  // The latest names met, by their hash, in front of the map, whose look-up divides. Each keeps
  // its name's key, so that a name of up to sixteen bytes is compared without touching the map,
  // and a longer one a word at a time beyond that.
  struct Recent {
    NameKey Key{{}};
    const char* Name = nullptr;  // The map's key.
    std::atomic<size_t>* Count = nullptr;

    bool Holds(const NameKey& key, const char* name) const {
      if (!Count || !(Key == key)) return false;
      for (size_t at = sizeof(uint64_t); at + sizeof(uint64_t) < key.Size; at += sizeof(uint64_t)) {
        if (NameKey::Word<uint64_t>(Name + at) != NameKey::Word<uint64_t>(name + at)) return false;
      }
      return true;
    }
  };
  static constexpr size_t RecentBits = 6;
  std::array<Recent, size_t{1} << RecentBits> RecentNames;

  // Takes the name's parts apart: copied whole, the view would be read back as one wide word
  // before its two narrow stores had landed.
  void Count(const char* data, size_t size) {
    const NameKey key({data, size});
    Recent& recent = RecentNames[key.Hash() >> (64 - RecentBits)];
    if (!recent.Holds(key, data)) [[unlikely]] {
      recent = {key, nullptr, nullptr};
      recent.Count = &Find({data, size}, recent.Name);
    }
    Increment(*recent.Count);
    Increment(Total);
  }

  // Out of the way of the calls that the recent names serve.
  [[gnu::noinline]] std::atomic<size_t>& Find(std::string_view name, const char*& key) {
    auto count = Counts.find(name);
    if (count == Counts.end()) {
      std::scoped_lock lock(Mutex);
      count = Counts.try_emplace(std::string(name), 0).first;
    }
    key = count->first.data();
    return count->second;
  }
};

// Every thread's counts, pushed without a lock. They live as long as the process, because a test
// may read them after the thread has ended.
std::atomic<ThreadCounts*> allCounts{nullptr};

[[gnu::noinline]] ThreadCounts* AddCountsOfThisThread() {
  auto* const added = new ThreadCounts;
  added->Next = allCounts.load(std::memory_order_relaxed);
  // Release alone: a thread that adds its counts learns nothing of the threads before it.
  while (!allCounts.compare_exchange_weak(added->Next, added, std::memory_order_release,
                                          std::memory_order_relaxed)) {
  }
  return added;
}

// Every executable links this library, so its thread-local words can lie in the static block.
[[gnu::tls_model("initial-exec")]] thread_local ThreadCounts* countsOfThisThread = nullptr;

ThreadCounts& CountsOfThisThread() {
  if (!countsOfThisThread) countsOfThisThread = AddCountsOfThisThread();
  return *countsOfThisThread;
}

template <class Visit>
void ForEachThread(Visit visit) {
  for (ThreadCounts* counts = allCounts.load(std::memory_order_acquire); counts;
       counts = counts->Next) {
    std::scoped_lock lock(counts->Mutex);
    visit(*counts);
  }
}

// Planned failures and the log are the tests' own shared state. They are looked at only while a
// test uses them, which failure sweeps and logs do on one thread.
struct Plans {
  std::atomic<bool> Active{false};
  std::mutex Mutex;
  std::optional<std::vector<std::string>> Log;
  std::vector<PlannedFailure> Failures;
  std::optional<Calls::Failure> LastFailure;
};

Plans plans;

void UpdateActive() {
  plans.Active.store(plans.Log || !plans.Failures.empty(), std::memory_order_relaxed);
}

}  // namespace

StandInCall::StandInCall(std::string_view name, CallKind kind) {
  CountsOfThisThread().Count(name.data(), name.size());
  if (plans.Active.load(std::memory_order_relaxed)) [[unlikely]]
    FollowPlans(name, kind);
}

void StandInCall::FollowPlans(std::string_view name, CallKind kind) {
  std::scoped_lock lock(plans.Mutex);
  if (plans.Log) plans.Log->emplace_back(name);
  if (kind == CallKind::Infallible) return;
  for (PlannedFailure& plan : plans.Failures) {
    if (!plan.Strikes(name)) continue;
    m_injected = plan.Result;
    plans.LastFailure = {std::string(name), kind};
  }
}

void Calls::Reset() {
  ForEachThread([](ThreadCounts& counts) {
    for (auto& [name, count] : counts.Counts) count.store(0, std::memory_order_relaxed);
    counts.Total.store(0, std::memory_order_relaxed);
  });
  std::scoped_lock lock(plans.Mutex);
  plans.Log.reset();
  plans.Failures.clear();
  plans.LastFailure.reset();
  UpdateActive();
}

size_t Calls::Count(std::string_view name) {
  size_t total = 0;
  ForEachThread([&](const ThreadCounts& counts) {
    const auto count = counts.Counts.find(name);
    if (count != counts.Counts.end()) total += count->second.load(std::memory_order_relaxed);
  });
  return total;
}

size_t Calls::Total() {
  size_t total = 0;
  ForEachThread(
      [&](const ThreadCounts& counts) { total += counts.Total.load(std::memory_order_relaxed); });
  return total;
}

void Calls::StartLog() {
  std::scoped_lock lock(plans.Mutex);
  plans.Log.emplace();
  UpdateActive();
}

std::vector<std::string> Calls::TakeLog() {
  std::scoped_lock lock(plans.Mutex);
  auto log = std::exchange(plans.Log, std::nullopt).value_or(std::vector<std::string>{});
  UpdateActive();
  return log;
}

void Calls::Fail(std::string_view name, HRESULT result, size_t after, size_t times) {
  std::scoped_lock lock(plans.Mutex);
  plans.Failures.push_back({std::string(name), result, after, times});
  UpdateActive();
}

void Calls::FailAny(size_t after, HRESULT result) { Fail({}, result, after); }

std::optional<Calls::Failure> Calls::LastFailure() {
  std::scoped_lock lock(plans.Mutex);
  return plans.LastFailure;
}

}  // namespace TORVA::sim
