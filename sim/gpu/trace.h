// The commands that the simulated GPU met, in order, for tests to question by command type.

#pragma once

#include <algorithm>
#include <any>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "hw/catalog.h"
#include "platform/ddi/handles.h"

namespace TORVA::sim {

struct TracedCommand {
  template <class T>
  bool Is() const {
    return T::Matches(Dwords.front());
  }

  // For a command with entries, this is its head.
  template <class T>
  T As() const {
    if (!Is<T>()) throw std::logic_error(std::string(Name) + " is another command");
    return LoadUnaligned<T>(Dwords.data());
  }

  template <class Head>
  std::vector<typename Head::Entry> Entries() const {
    std::vector<typename Head::Entry> entries(As<Head>().EntryCount());
    const uint32_t* next = Dwords.data() + Head::DwordCount;
    for (auto& entry : entries) {
      entry = LoadUnaligned<typename Head::Entry>(next);
      next += Head::EntryDwords;
    }
    return entries;
  }

  GpuAddress Address = 0;
  std::string_view Name;
  std::vector<uint32_t> Dwords;
  std::any Detail;  // What a unit of the GPU knew when it ran the command.
};

class Trace {
 public:
  Trace() = default;
  explicit Trace(std::vector<TracedCommand> commands) : m_commands(std::move(commands)) {}

  void Append(TracedCommand command) { m_commands.push_back(std::move(command)); }
  void Append(const Trace& other) { m_commands.insert(end(), other.begin(), other.end()); }

  std::vector<TracedCommand>::const_iterator begin() const { return m_commands.begin(); }
  std::vector<TracedCommand>::const_iterator end() const { return m_commands.end(); }
  size_t size() const { return m_commands.size(); }
  bool empty() const { return m_commands.empty(); }
  const TracedCommand& operator[](size_t index) const { return m_commands.at(index); }

  template <class... T>
  Trace Only() const {
    return Where([](const TracedCommand& command) { return (command.Is<T>() || ...); });
  }
  template <class... T>
  Trace Without() const {
    return Where([](const TracedCommand& command) { return !(command.Is<T>() || ...); });
  }
  template <class Predicate>
  Trace Where(Predicate keep) const {
    Trace kept;
    std::copy_if(begin(), end(), std::back_inserter(kept.m_commands), keep);
    return kept;
  }

  // Without the commands that only lead from one piece of a batch to the next.
  Trace Work() const { return Without<hw::BatchBufferStart, hw::BatchBufferEnd>(); }
  // The commands from index `first` up to, but not including, `last`.
  Trace Slice(size_t first, size_t last = SIZE_MAX) const;

  // The index of the first such command at or after `from`, or size().
  template <class T>
  size_t IndexOf(size_t from = 0) const {
    while (from < size() && !m_commands[from].Is<T>()) ++from;
    return from;
  }

  template <class T>
  size_t Count() const {
    return std::count_if(begin(), end(),
                         [](const TracedCommand& command) { return command.Is<T>(); });
  }

  template <class T>
  std::vector<T> All() const {
    std::vector<T> all;
    for (const TracedCommand& command : m_commands) {
      if (command.Is<T>()) all.push_back(command.As<T>());
    }
    return all;
  }

  // Both throw when there is none.
  template <class T>
  T First() const {
    return All<T>().at(0);
  }
  template <class T>
  T Last() const {
    return All<T>().at(Count<T>() - 1);
  }

  std::vector<std::string_view> Names() const;
  // Each command's dwords, and all of them in one run.
  std::vector<std::vector<uint32_t>> Commands() const;
  std::vector<uint32_t> Dwords() const;

 private:
  std::vector<TracedCommand> m_commands;
};

std::ostream& operator<<(std::ostream& out, const TracedCommand& command);
std::ostream& operator<<(std::ostream& out, const Trace& trace);

}  // namespace TORVA::sim
