// Bit operations for enumerations whose values are masks.

#pragma once

#include <type_traits>

#include "base/bits.h"

// Put this behind an `enum class`, at namespace scope.
#define TORVA_FLAG_OPERATORS(Enum)                                             \
  constexpr Enum operator|(Enum a, Enum b) {                                   \
    return Enum(::TORVA::ToUnderlying(a) | ::TORVA::ToUnderlying(b));          \
  }                                                                            \
  constexpr Enum operator&(Enum a, Enum b) {                                   \
    return Enum(::TORVA::ToUnderlying(a) & ::TORVA::ToUnderlying(b));          \
  }                                                                            \
  constexpr Enum operator~(Enum a) { return Enum(~::TORVA::ToUnderlying(a)); } \
  constexpr Enum& operator|=(Enum& a, Enum b) { return a = a | b; }            \
  constexpr Enum& operator&=(Enum& a, Enum b) { return a = a & b; }            \
  static_assert(std::is_enum_v<Enum>)

namespace TORVA {

// The enumeration is deduced from `flags` alone; `wanted` has to convert to it.
template <class Enum>
constexpr bool HasAny(Enum flags, std::type_identity_t<Enum> wanted) {
  // With flags 0b0110 and wanted 0b0011 the common part is 0b0010, so the answer is true. An empty
  // `wanted` gives false.
  return (ToUnderlying(flags) & ToUnderlying(wanted)) != 0;
}

template <class Enum>
constexpr bool HasAll(Enum flags, std::type_identity_t<Enum> wanted) {
  // The same 0b0110 and 0b0011 give false here, as 0b0010 is not the whole of `wanted`. An empty
  // `wanted` gives true.
  return (ToUnderlying(flags) & ToUnderlying(wanted)) == ToUnderlying(wanted);
}

// `flags` when the condition holds, otherwise none.
template <class Enum>
constexpr Enum FlagsIf(bool condition, Enum flags) {
  // Enum{} is the value zero even where the enumeration names no such member, so joining it to
  // other flags with | changes nothing.
  return condition ? flags : Enum{};
}

}  // namespace TORVA
