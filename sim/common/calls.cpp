#include "sim/common/calls.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace TORVA::sim {
namespace {

thread_local bool insideDriver = false;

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

// The counts of one thread's calls. Only that thread writes them, and only under their own mutex,
// so two threads that call stand-ins never meet in a lock of the watch: a shared one would order
// them, and the thread sanitizer would no longer see the driver's races between them.
struct ThreadCounts {
  std::mutex Mutex;
  std::map<std::string, size_t, std::less<>> Counts;
  size_t Total = 0;
  ThreadCounts* Next = nullptr;
};

// Every thread's counts, pushed without a lock. They live as long as the process, because a test
// may read them after the thread has ended.
std::atomic<ThreadCounts*> allCounts{nullptr};

ThreadCounts& CountsOfThisThread() {
  thread_local ThreadCounts* const counts = [] {
    auto* const added = new ThreadCounts;
    added->Next = allCounts.load(std::memory_order_relaxed);
    // Release alone: a thread that adds its counts learns nothing of the threads before it.
    while (!allCounts.compare_exchange_weak(added->Next, added, std::memory_order_release,
                                            std::memory_order_relaxed)) {
    }
    return added;
  }();
  return *counts;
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

bool InsideDriver() { return insideDriver; }

CodeScope::CodeScope(bool driver) : m_wasInsideDriver(std::exchange(insideDriver, driver)) {}

CodeScope::~CodeScope() { insideDriver = m_wasInsideDriver; }

StandInCall::StandInCall(std::string_view name, CallKind kind) {
  ThreadCounts& counts = CountsOfThisThread();
  {
    std::scoped_lock lock(counts.Mutex);
    auto count = counts.Counts.find(name);
    if (count == counts.Counts.end()) count = counts.Counts.emplace(name, 0).first;
    ++count->second;
    ++counts.Total;
  }

  if (!plans.Active.load(std::memory_order_relaxed)) return;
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
    counts.Counts.clear();
    counts.Total = 0;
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
    if (count != counts.Counts.end()) total += count->second;
  });
  return total;
}

size_t Calls::Total() {
  size_t total = 0;
  ForEachThread([&](const ThreadCounts& counts) { total += counts.Total; });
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
