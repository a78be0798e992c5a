// The body of every DDI whose work the driver lacks. It fails with E_NOTIMPL by the route that the
// DDI has: its result, or the error callback of its leading handle.

#pragma once

#include <type_traits>

#include "ddi/frames.h"

namespace TORVA {

template <class Result, class Handle, class... Args>
Result NotImplemented([[maybe_unused]] Handle handle, Args...) noexcept {
  if constexpr (std::is_same_v<Result, HRESULT>) {
    return E_NOTIMPL;
  } else {
    if constexpr (requires { ReportError(handle, E_NOTIMPL); }) ReportError(handle, E_NOTIMPL);
    return Result();
  }
}

}  // namespace TORVA
