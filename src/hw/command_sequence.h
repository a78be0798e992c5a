// A command stream held command by command, so that commands can be found by type and then changed,
// resized, added or removed. It allocates, and so is not for recording.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "hw/catalog.h"

namespace TORVA::hw {

class CommandSequence {
 public:
  // Takes runs of whole, known commands.
  template <class... Runs>
  explicit CommandSequence(const Runs&... runs) {
    (Split(DwordsOf(runs)), ...);
  }

  template <class T>
  void Prepend(const T& command) {
    m_commands.insert(m_commands.begin(), Pack(command));
  }

  template <class T>
  void Append(const T& command) {
    m_commands.push_back(Pack(command));
  }

  // Behind the last Anchor, which must exist.
  template <class Anchor, class T>
  void InsertAfter(const T& commands) {
    m_commands.insert(std::find_if(m_commands.rbegin(), m_commands.rend(), Is<Anchor>).base(),
                      Pack(commands));
  }

  template <class... T>
  void Remove() {
    (std::erase_if(m_commands, Is<T>), ...);
  }

  // Removes the first T, which must exist, and returns it.
  template <class T>
  T Take() {
    const auto found = std::ranges::find_if(m_commands, Is<T>);
    const T command = LoadUnaligned<T>(found->data());
    m_commands.erase(found);
    return command;
  }

  // Calls `change` on every T.
  template <class T, class Change>
  void Edit(Change change) {
    for (Packed& packed : m_commands) {
      if (Is<T>(packed)) {
        T command = LoadUnaligned<T>(packed.data());
        change(command);
        StoreUnaligned(packed.data(), command);
      }
    }
  }

  // Makes every T state this length, and lengthens it with zeros. The dwords that a shortened
  // command gives up stay in the stream.
  template <class T>
  void SetLength(uint32_t dwords) {
    for (Packed& packed : m_commands) {
      if (Is<T>(packed)) {
        packed.front() = (packed.front() & ~T::LengthMask) | (dwords - LengthBias);
        packed.resize(std::max<size_t>(packed.size(), dwords));
      }
    }
  }

  // Gives every T this length, dropping its last dwords if need be.
  template <class T>
  void Resize(uint32_t dwords) {
    SetLength<T>(dwords);
    for (Packed& packed : m_commands) {
      if (Is<T>(packed)) packed.resize(dwords);
    }
  }

  std::vector<std::byte> Bytes() const {
    std::vector<std::byte> bytes;
    for (const Packed& packed : m_commands) {
      std::ranges::copy(std::as_bytes(std::span(packed)), std::back_inserter(bytes));
    }
    return bytes;
  }

 private:
  using Packed = std::vector<uint32_t>;

  template <class T>
  static bool Is(const Packed& packed) {
    return T::Matches(packed.front());
  }

  template <class T>
  static Packed Pack(const T& command) {
    const auto dwords = DwordsOf(command);
    return {dwords.begin(), dwords.end()};
  }

  void Split(std::span<const uint32_t> dwords) {
    while (!dwords.empty()) {
      const auto command = dwords.first(FindCommand(dwords.front()).Dwords);
      m_commands.emplace_back(command.begin(), command.end());
      dwords = dwords.subspan(command.size());
    }
  }

  std::vector<Packed> m_commands;
};

}  // namespace TORVA::hw
