// Fields: the named positions inside a hardware command or state.
//
// A field is an empty object whose type says where its bits lie and how a value is encoded there.
// `State::Set` and `State::Get` (hw/command.h) apply it. Writing a field drops the bits of the
// value that do not fit and keeps every other bit of the command.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace TORVA::hw {

// Bits High to Low, inclusive, in their place.
constexpr uint64_t BitRange(unsigned high, unsigned low) {
  return (~uint64_t{0} >> (63 - high)) & (~uint64_t{0} << low);
}

constexpr uint64_t GpuAddressMask = BitRange(47, 0);

// GPU addresses have 48 bits. The canonical form repeats bit 47 in bits 63:48.
constexpr uint64_t CanonicalAddress(uint64_t address) {
  return static_cast<uint64_t>(static_cast<int64_t>(address << 16) >> 16);
}

namespace detail {

constexpr void Merge(uint32_t& dword, uint64_t mask, uint64_t bits) {
  dword = static_cast<uint32_t>((dword & ~mask) | (bits & mask));
}

// A field of an enumeration takes that enumeration or a raw code; a plain field takes any of them.
template <class V, class T>
concept ValueFor = std::integral<V> || std::same_as<V, T> ||
    (std::is_enum_v<V>&& std::same_as<T, uint32_t>);

}  // namespace detail

// Bits High to Low of one dword, read as a T. A single bit is a bool.
template <size_t Dword, unsigned High, unsigned Low = High,
          class T = std::conditional_t<High == Low, bool, uint32_t>>
struct Field {
  static_assert(Low <= High && High < 32);
  static constexpr size_t FirstDword = Dword;
  static constexpr size_t LastDword = Dword;
  static constexpr uint32_t Mask = static_cast<uint32_t>(BitRange(High, Low));
  static constexpr uint32_t Max = Mask >> Low;

  template <detail::ValueFor<T> V>
  static constexpr void Write(uint32_t* dwords, V value) {
    detail::Merge(dwords[Dword], Mask, static_cast<uint64_t>(value) << Low);
  }
  static constexpr T Read(const uint32_t* dwords) {
    return static_cast<T>((dwords[Dword] & Mask) >> Low);
  }
};

template <size_t Dword, class T = uint32_t>
using DwordField = Field<Dword, 31, 0, T>;

template <size_t Dword>
struct FloatField {
  static constexpr size_t FirstDword = Dword;
  static constexpr size_t LastDword = Dword;

  static constexpr void Write(uint32_t* dwords, float value) {
    dwords[Dword] = std::bit_cast<uint32_t>(value);
  }
  static constexpr float Read(const uint32_t* dwords) {
    return std::bit_cast<float>(dwords[Dword]);
  }
};

// An aligned offset or size in bytes: bits 31:Low of the value stay in their place.
template <size_t Dword, unsigned Low, unsigned High = 31>
struct OffsetField {
  static constexpr size_t FirstDword = Dword;
  static constexpr size_t LastDword = Dword;
  static constexpr uint32_t Mask = static_cast<uint32_t>(BitRange(High, Low));

  static constexpr void Write(uint32_t* dwords, uint64_t value) {
    detail::Merge(dwords[Dword], Mask, value);
  }
  static constexpr uint32_t Read(const uint32_t* dwords) { return dwords[Dword] & Mask; }
};

// Bits High to Low of a 64-bit value, in their place in a pair of dwords.
template <size_t Dword, unsigned Low = 0, unsigned High = 63>
struct QwordField {
  static constexpr size_t FirstDword = Dword;
  static constexpr size_t LastDword = Dword + 1;
  static constexpr uint64_t Mask = BitRange(High, Low);

  static constexpr void Write(uint32_t* dwords, uint64_t value) {
    detail::Merge(dwords[Dword], Mask, value);
    detail::Merge(dwords[Dword + 1], Mask >> 32, value >> 32);
  }
  static constexpr uint64_t Read(const uint32_t* dwords) {
    return (uint64_t{dwords[Dword + 1]} << 32 | dwords[Dword]) & Mask;
  }
};

// A GPU address aligned to 2^Low, stored in canonical form. It reads back as its 48 bits.
template <size_t Dword, unsigned Low = 0>
struct AddressField : QwordField<Dword, Low> {
  static constexpr void Write(uint32_t* dwords, uint64_t address) {
    QwordField<Dword, Low>::Write(dwords, CanonicalAddress(address));
  }
  static constexpr uint64_t Read(const uint32_t* dwords) {
    return QwordField<Dword, Low>::Read(dwords) & GpuAddressMask;
  }
};

// A GPU address of which only bits 47:Low are stored, without sign extension.
template <size_t Dword, unsigned Low = 0>
using Address48Field = QwordField<Dword, Low, 47>;

// Count fields of Width bits, Stride bits apart, from bit Low of Dword on: `Set(array[i], value)`.
// No element straddles two dwords.
template <size_t Dword, unsigned Width, size_t Count, unsigned Stride = Width, unsigned Low = 0>
struct FieldArray {
  static constexpr size_t Size = Count;

  struct Element {
    static constexpr size_t FirstDword = Dword;
    static constexpr size_t LastDword = Dword + (Low + Stride * (Count - 1)) / 32;
    static constexpr uint64_t Max = BitRange(Width - 1, 0);
    size_t Bit;

    constexpr void Write(uint32_t* dwords, uint64_t value) const {
      detail::Merge(dwords[Dword + Bit / 32], Max << Bit % 32, value << Bit % 32);
    }
    constexpr uint32_t Read(const uint32_t* dwords) const {
      return static_cast<uint32_t>(dwords[Dword + Bit / 32] >> Bit % 32 & Max);
    }
  };

  constexpr Element operator[](size_t index) const { return {Low + Stride * index}; }
};

// Count 48-bit addresses in consecutive dword pairs.
template <size_t Dword, size_t Count, unsigned Low>
struct Address48Array {
  static constexpr size_t Size = Count;

  struct Element {
    static constexpr size_t FirstDword = Dword;
    static constexpr size_t LastDword = Dword + 2 * Count - 1;
    size_t Index;

    constexpr void Write(uint32_t* dwords, uint64_t address) const {
      Address48Field<Dword, Low>::Write(dwords + 2 * Index, address);
    }
    constexpr uint64_t Read(const uint32_t* dwords) const {
      return Address48Field<Dword, Low>::Read(dwords + 2 * Index);
    }
  };

  constexpr Element operator[](size_t index) const { return {index}; }
};

// Where a field starts inside its command, for the GPU's own patching of commands.
template <class F>
constexpr uint32_t ByteOffsetOf(const F&) {
  return F::FirstDword * sizeof(uint32_t);
}

}  // namespace TORVA::hw
