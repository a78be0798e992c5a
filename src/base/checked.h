// Arithmetic on figures that come from outside the driver. A result that does not fit its type is
// refused with the caller's HRESULT, never wrapped, so that nothing is sized by a wrapped value.

#pragma once

#include <concepts>
#include <limits>
#include <type_traits>

#include "base/exception.h"

namespace TORVA {

template <std::unsigned_integral T>
T AddChecked(T a, std::type_identity_t<T> b, HRESULT failure = E_INVALIDARG) {
  T sum;
  if (__builtin_add_overflow(a, b, &sum)) Throw(failure);
  return sum;
}

template <std::unsigned_integral T>
T MultiplyChecked(T a, std::type_identity_t<T> b, HRESULT failure = E_INVALIDARG) {
  T product;
  if (__builtin_mul_overflow(a, b, &product)) Throw(failure);
  return product;
}

// A figure for a narrower word, such as a kernel's 32-bit size or count.
template <std::unsigned_integral To, std::unsigned_integral From>
To NarrowChecked(From value, HRESULT failure = E_INVALIDARG) {
  if (value > std::numeric_limits<To>::max()) Throw(failure);
  return static_cast<To>(value);
}

// `alignment` is not 0.
template <std::unsigned_integral T>
T AlignUpChecked(T value, std::type_identity_t<T> alignment, HRESULT failure = E_INVALIDARG) {
  return AddChecked(value, alignment - 1, failure) / alignment * alignment;
}

}  // namespace TORVA
