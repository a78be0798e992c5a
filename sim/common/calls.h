// Watches the calls that the driver makes into the stand-ins: counts them, logs them and makes
// chosen ones fail. Process-wide, and safe to use from any thread. Counting takes no lock that
// two calling threads share; planned failures and the log do, while a test uses them.

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "base/memory.h"

namespace TORVA::sim {

namespace detail {
// Every executable links this library, so its thread-local words lie in the static block, where
// the stand-ins reach them without a call.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local bool insideDriver;
}  // namespace detail

// Whether this thread is running the driver's code, and not a test's or a stand-in's. Only the
// driver's host allocations are counted and failed.
inline bool InsideDriver() { return detail::insideDriver; }

class CodeScope : Immovable {
 protected:
  explicit CodeScope(bool driver)
      : m_wasInsideDriver(std::exchange(detail::insideDriver, driver)) {}
  ~CodeScope() { detail::insideDriver = m_wasInsideDriver; }

 private:
  bool m_wasInsideDriver;
};

struct DriverScope : CodeScope {
  DriverScope() : CodeScope(true) {}
};

struct StandInScope : CodeScope {
  StandInScope() : CodeScope(false) {}
};

// Every call from a stand-in or a test into the driver goes through here.
template <class Function, class... Args>
decltype(auto) CallDriver(Function&& function, Args&&... args) {
  DriverScope scope;
  return function(std::forward<Args>(args)...);
}

enum class CallKind {
  Fallible,    // Its failure is the driver's to report or work around.
  Releasing,   // It releases even when it fails, and the driver has nobody to tell.
  Infallible,  // Counted and logged, never failed.
};

// The first line of every stand-in entry:
//
//   StandInCall call("Allocate");
//   if (call.Fails()) return call.Result();
class StandInCall : StandInScope {
 public:
  explicit StandInCall(std::string_view name, CallKind kind = CallKind::Fallible);

  bool Fails() const { return m_injected.has_value(); }
  HRESULT Result() const { return m_injected.value_or(S_OK); }

  // For the libraries that fail by throwing.
  void ThrowIfFails() const {
    if (Fails()) Throw(Result());
  }

 private:
  // Logs the call and fails it as planned, while a test has plans.
  [[gnu::noinline]] void FollowPlans(std::string_view name, CallKind kind);

  std::optional<HRESULT> m_injected;
};

class Calls {
 public:
  struct Failure {
    std::string Name;
    CallKind Kind;
  };

  // Forgets the counts, the log and every planned failure.
  static void Reset();

  static size_t Count(std::string_view name);
  static size_t Total();

  // The names of the calls made between the two, in order.
  static void StartLog();
  static std::vector<std::string> TakeLog();

  // Lets `after` calls of that name pass, then answers `result` to the next `times`.
  static void Fail(std::string_view name, HRESULT result = E_FAIL, size_t after = 0,
                   size_t times = 1);

  // Lets `after` calls that could fail pass, whatever their name, and fails the next one.
  static void FailAny(size_t after, HRESULT result = E_OUTOFMEMORY);

  // The latest call that was made to fail, if any.
  static std::optional<Failure> LastFailure();
};

}  // namespace TORVA::sim
