// Failures travel through the driver as exceptions and leave it as HRESULTs. The run-time libraries
// throw and catch the same type.

#pragma once

#include <type_traits>

#include "base/result.h"

namespace TORVA {

class Exception {
 public:
  explicit Exception(HRESULT result) : m_result(result) {}

  HRESULT Result() const { return m_result; }

 private:
  HRESULT m_result;
};

// Out of line, so that a check on a hot path costs one test and one jump.
[[noreturn, gnu::cold]] void Throw(HRESULT result);

inline void ThrowIfFailed(HRESULT result) {
  if (Failed(result)) Throw(result);
}

// For a call whose only success is S_OK. Another code that is no failure must not be passed on,
// since the runtime would take it for success.
inline void RequireOk(HRESULT result) {
  if (result != S_OK) Throw(Failed(result) ? result : E_FAIL);
}

// `condition` is anything that an `if` can test, such as a pointer or a handle.
template <class Condition>
void Require(const Condition& condition, HRESULT failure = E_INVALIDARG) {
  if (!condition) Throw(failure);
}

// Follows a pointer argument that the caller had to supply.
template <class T>
T& Required(T* argument) {
  Require(argument);
  return *argument;
}

// The HRESULT of the exception being handled: its own, E_OUTOFMEMORY for a failed allocation and
// E_FAIL for anything else. Call it only inside a catch block.
[[gnu::cold]] HRESULT CurrentExceptionResult() noexcept;

// Runs `work` and answers its HRESULT (S_OK if it has none) or that of whatever it threw.
template <class Work>
HRESULT Guard(Work&& work) noexcept {
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      return S_OK;
    } else {
      return work();
    }
  } catch (...) {
    return CurrentExceptionResult();
  }
}

}  // namespace TORVA
