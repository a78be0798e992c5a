// The building blocks of hardware commands and states: plain runs of dwords with named fields.
//
//   struct Primitive : Command<10, 0x7B000008> {
//     static constexpr std::string_view Name = "3DPRIMITIVE";
//     static constexpr DwordField<2> VertexCount{};
//   };
//
//   auto& primitive = batch.Emit<hw::Primitive>();
//   primitive.Set(primitive.VertexCount, vertexCount);
//
// Construct a command where it will lie: the compiler then folds the constructor and the `Set`
// calls into one store a dword. A new command also gets a line in hw/catalog.h.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "hw/field.h"

namespace TORVA::hw {

// N dwords without a header, zero until set.
template <size_t N>
struct State {
  static constexpr size_t DwordCount = N;

  uint32_t Dwords[N];

  // One store a dword, so that the compiler can drop those that a `Set` overwrites. It would keep
  // the whole of a block clear.
  constexpr State() {
    [this]<size_t... I>(std::index_sequence<I...>) { ((Dwords[I] = 0), ...); }
    (std::make_index_sequence<N>{});
  }

  template <class F, class V>
  constexpr void Set(const F& field, V value) {
    static_assert(F::LastDword < N, "the field belongs to another command");
    field.Write(Dwords, value);
  }

  template <size_t Dword, unsigned Bit>
  constexpr void Set(const Field<Dword, Bit, Bit, bool>& flag) {
    Set(flag, true);
  }

  template <class F>
  constexpr auto Get(const F& field) const {
    static_assert(F::LastDword < N, "the field belongs to another command");
    return field.Read(Dwords);
  }

  constexpr bool operator==(const State&) const = default;
};

// The bits of a header that say which command it is, without its flags and length.
constexpr uint32_t OpcodeOf(uint32_t header) {
  enum class Client : uint32_t { Mi = 0, Blitter = 2 };
  switch (Field<0, 31, 29, Client>::Read(&header)) {
    case Client::Mi: return header & Field<0, 31, 23>::Mask;
    case Client::Blitter: return header & Field<0, 31, 22>::Mask;
  }
  return header & Field<0, 31, 16>::Mask;
}

// A header's length field counts the dwords of the command beyond this many.
constexpr uint32_t LengthBias = 2;

namespace detail {

template <size_t N, uint32_t HeaderDword, unsigned LengthBits>
struct CommandBase : State<N> {
  static constexpr uint32_t Header = HeaderDword;
  static constexpr uint32_t Opcode = OpcodeOf(HeaderDword);
  static constexpr uint32_t LengthMask = (1u << LengthBits) - 1;

  constexpr CommandBase() { this->Dwords[0] = HeaderDword; }

  static constexpr bool Matches(uint32_t header) { return OpcodeOf(header) == Opcode; }
};

}  // namespace detail

// A command of N dwords. One of a single dword has no length field.
template <size_t N, uint32_t Header, unsigned LengthBits = (N == 1 ? 0 : 8)>
struct Command : detail::CommandBase<N, Header, LengthBits> {
  static_assert(N == 1 || (Header & ((1u << LengthBits) - 1)) + LengthBias == N);
};

// Commands of one layout, one for each stage or slot. `Index` chooses among the headers.
template <size_t N, class Index, uint32_t First, uint32_t... Others>
struct CommandFamily : Command<N, First> {
  static constexpr std::array<uint32_t, 1 + sizeof...(Others)> Headers{First, Others...};

  constexpr CommandFamily() = default;
  constexpr explicit CommandFamily(Index member) {
    this->Dwords[0] = Headers[static_cast<size_t>(member)];
  }

  static constexpr bool Matches(uint32_t header) {
    return OpcodeOf(header) == OpcodeOf(First) || ((OpcodeOf(header) == OpcodeOf(Others)) || ...);
  }

  constexpr Index Member() const {
    size_t index = 0;
    while (index + 1 < Headers.size() && OpcodeOf(Headers[index]) != OpcodeOf(this->Dwords[0])) {
      ++index;
    }
    return static_cast<Index>(index);
  }
};

// The N leading dwords of a command that goes on with a number of entries.
template <size_t N, uint32_t Header, class EntryType, unsigned LengthBits = 8>
struct VariableCommand : detail::CommandBase<N, Header, LengthBits> {
  using Entry = EntryType;
  static constexpr uint32_t EntryDwords = sizeof(Entry) / sizeof(uint32_t);
  static constexpr Field<0, LengthBits - 1, 0> Length{};

  constexpr VariableCommand() = default;
  constexpr explicit VariableCommand(size_t entryCount) { SetEntryCount(entryCount); }

  static constexpr size_t BytesFor(size_t entryCount) {
    return N * sizeof(uint32_t) + entryCount * sizeof(Entry);
  }

  constexpr void SetEntryCount(size_t entryCount) {
    this->Set(Length, N + entryCount * EntryDwords - LengthBias);
  }
  constexpr uint32_t EntryCount() const {
    return (this->Get(Length) + LengthBias - static_cast<uint32_t>(N)) / EntryDwords;
  }
  // The size of the whole command, entries included.
  constexpr size_t Bytes() const { return BytesFor(EntryCount()); }
};

// A variable command with room for its entries, all in use until `SetEntryCount` says otherwise.
template <class Head, size_t Capacity>
struct WithEntries : Head {
  typename Head::Entry Entries[Capacity]{};

  constexpr WithEntries() : Head(Capacity) {}

  constexpr bool operator==(const WithEntries&) const = default;
};

template <class Head>
struct PlacedCommand {
  Head& Command;
  std::span<typename Head::Entry> Entries;
};

// Constructs a variable command and its entries in `Head::BytesFor(entryCount)` bytes.
template <class Head>
PlacedCommand<Head> ConstructWithEntries(void* place, size_t entryCount) {
  using Entry = typename Head::Entry;
  Head* head = new (place) Head(entryCount);
  auto* entries = static_cast<Entry*>(static_cast<void*>(head + 1));
  for (size_t i = 0; i < entryCount; ++i) {
    new (entries + i) Entry{};
  }
  return {*head, {entries, entryCount}};
}

// Replaces a command, or a run of them, with no-operation dwords.
template <class T>
void Blank(T& commands) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memset(static_cast<void*>(&commands), 0, sizeof commands);
}

// The dwords of a command, a state or a run of them.
template <class T>
constexpr auto DwordsOf(const T& commands) {
  return std::bit_cast<std::array<uint32_t, sizeof(T) / sizeof(uint32_t)>>(commands);
}

}  // namespace TORVA::hw
