// The driver calls its own DDIs for work of its own: the objects of its internal kernels, and their
// recording into a list. A failure inside such a call belongs to the operation that made it, which
// raises it as its own. So while an OwnCall lives on a thread, the DDIs that fail on that thread
// keep their first failure in it, instead of reporting it to the runtime.

#pragma once

#include <utility>

#include "base/exception.h"
#include "base/memory.h"
#include "base/result.h"

namespace TORVA {

class OwnCall : Immovable {
 public:
  OwnCall() : m_outer(std::exchange(t_current, this)) {}
  ~OwnCall() { t_current = m_outer; }

  HRESULT Failure() const { return m_failure; }
  void ThrowFailure() const {
    if (Failed(m_failure)) Throw(m_failure);
  }

  // Whether an OwnCall has taken the failure. If not, the DDI reports it.
  static bool Take(HRESULT result) noexcept {
    if (!t_current) [[likely]]
      return false;
    if (t_current->m_failure == S_OK) t_current->m_failure = result;
    return true;
  }

 private:
  static inline thread_local OwnCall* t_current = nullptr;
  OwnCall* const m_outer;
  HRESULT m_failure = S_OK;
};

}  // namespace TORVA
