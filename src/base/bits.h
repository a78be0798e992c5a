// Small integer arithmetic: sizes, rounding and bit ranges.

#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace TORVA {

inline constexpr uint32_t KiB = 1024;
inline constexpr uint32_t MiB = 1024 * KiB;
inline constexpr uint64_t GiB = uint64_t{1024} * MiB;

// The rounding functions compute in the type of `value` and take any non-zero divisor.
template <std::integral T>
constexpr T DivideRoundingUp(T value, std::type_identity_t<T> divisor) {
  return (value + divisor - 1) / divisor;
}

template <std::integral T>
constexpr T AlignUp(T value, std::type_identity_t<T> alignment) {
  return DivideRoundingUp(value, alignment) * alignment;
}

template <std::integral T>
constexpr T AlignDown(T value, std::type_identity_t<T> alignment) {
  return value / alignment * alignment;
}

constexpr uint32_t Low32(uint64_t value) { return static_cast<uint32_t>(value); }
constexpr uint32_t High32(uint64_t value) { return static_cast<uint32_t>(value >> 32); }
constexpr bool Fits32(uint64_t value) { return High32(value) == 0; }

constexpr bool TestBit(uint64_t value, unsigned bit) { return (value >> bit) & 1; }

// Calls `visit` with the number of each set bit, lowest first.
template <std::unsigned_integral T, class Visit>
constexpr void ForEachSetBit(T mask, Visit&& visit) {
  for (; mask != 0; mask &= mask - 1) visit(static_cast<uint32_t>(std::countr_zero(mask)));
}

template <class Enum>
constexpr auto ToUnderlying(Enum value) {
  return static_cast<std::underlying_type_t<Enum>>(value);
}

}  // namespace TORVA
