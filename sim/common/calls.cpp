#include "sim/common/calls.h"

#include <map>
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

struct Watch {
  std::map<std::string, size_t, std::less<>> Counts;
  size_t Total = 0;
  std::optional<std::vector<std::string>> Log;
  std::vector<PlannedFailure> Plans;
  std::optional<Calls::Failure> LastFailure;
};

std::mutex watchMutex;
Watch watch;

}  // namespace

bool InsideDriver() { return insideDriver; }

CodeScope::CodeScope(bool driver) : m_wasInsideDriver(std::exchange(insideDriver, driver)) {}

CodeScope::~CodeScope() { insideDriver = m_wasInsideDriver; }

StandInCall::StandInCall(std::string_view name, CallKind kind) {
  std::scoped_lock lock(watchMutex);
  auto count = watch.Counts.find(name);
  if (count == watch.Counts.end()) count = watch.Counts.emplace(name, 0).first;
  ++count->second;
  ++watch.Total;
  if (watch.Log) watch.Log->emplace_back(name);

  if (kind == CallKind::Infallible) return;
  for (PlannedFailure& plan : watch.Plans) {
    if (!plan.Strikes(name)) continue;
    m_injected = plan.Result;
    watch.LastFailure = {std::string(name), kind};
  }
}

void Calls::Reset() {
  std::scoped_lock lock(watchMutex);
  watch = {};
}

size_t Calls::Count(std::string_view name) {
  std::scoped_lock lock(watchMutex);
  const auto count = watch.Counts.find(name);
  return count == watch.Counts.end() ? 0 : count->second;
}

size_t Calls::Total() {
  std::scoped_lock lock(watchMutex);
  return watch.Total;
}

void Calls::StartLog() {
  std::scoped_lock lock(watchMutex);
  watch.Log.emplace();
}

std::vector<std::string> Calls::TakeLog() {
  std::scoped_lock lock(watchMutex);
  return std::exchange(watch.Log, std::nullopt).value_or(std::vector<std::string>{});
}

void Calls::Fail(std::string_view name, HRESULT result, size_t after, size_t times) {
  std::scoped_lock lock(watchMutex);
  watch.Plans.push_back({std::string(name), result, after, times});
}

void Calls::FailAny(size_t after, HRESULT result) { Fail({}, result, after); }

std::optional<Calls::Failure> Calls::LastFailure() {
  std::scoped_lock lock(watchMutex);
  return watch.LastFailure;
}

}  // namespace TORVA::sim
