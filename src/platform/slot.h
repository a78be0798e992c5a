// Tables of function pointers, the form of every interface between the driver and its neighbours.
// A Slot gives one position a name and a signature; no other line knows the number.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace TORVA {

using AnyFunction = void (*)();

template <class Signature>
struct Slot {
  using Function = Signature*;
  uint32_t Position;
};

// The slot of a function that takes a Handle in front of the parameters of the signature.
template <class Handle, class Signature>
struct LedBy;

template <class Handle, class Result, class... Params>
struct LedBy<Handle, Result(Params...)> {
  using Type = Slot<Result(Handle, Params...)>;
};

template <size_t Count>
struct FunctionTable {
  std::array<AnyFunction, Count> Entries{};

  // Null when the slot is empty.
  template <class Signature>
  Signature* operator[](Slot<Signature> slot) const {
    return reinterpret_cast<Signature*>(Entries[slot.Position]);
  }

  template <class Signature>
  void Set(Slot<Signature> slot, std::type_identity_t<Signature*> function) {
    Entries[slot.Position] = reinterpret_cast<AnyFunction>(function);
  }
};

}  // namespace TORVA
