#include "sim/common/ledger.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

#include "sim/common/calls.h"

namespace TORVA::sim {
namespace {

// The books take no lock that two threads which create or destroy objects would share. The runtime
// does not order those calls: several threads may create and destroy the objects of one device at
// once. A shared lock here would give the thread sanitizer an ordering between any two such calls,
// and it would no longer see the driver's races between them. So the open entries of each kind are
// slots of a table that only relaxed atomics touch, and relaxed atomics order nothing.

using Entry = std::pair<std::string, uint64_t>;

std::string Describe(std::string_view kind, uint64_t id) {
  std::ostringstream text;
  text << kind << " 0x" << std::hex << id;
  return text.str();
}

void Refuse(std::string_view kind, uint64_t id, std::string_view what) {
  const StandInScope scope;
  Ledger::Violation(Describe(kind, id) + std::string(what));
}

// An entry lies within a window of slots that begins where its id hashes to. A search looks at
// the whole window, so a struck slot can be emptied at once and no marker of it is left behind.
constexpr size_t SlotCount = size_t{1} << 15;
constexpr size_t WindowLength = 64;
constexpr uint64_t NoEntry = 0;

size_t Home(uint64_t id) {
  id ^= id >> 30;
  id *= 0xBF58476D1CE4E5B9;
  id ^= id >> 27;
  id *= 0x94D049BB133111EB;
  id ^= id >> 31;
  return id % SlotCount;
}

class Table {
 public:
  // A kind's name is a string literal, so another thread may read its characters at any time.
  bool Holds(std::string_view kind) const {
    const char* const name = m_kind.load(std::memory_order_relaxed);
    return name && kind == name;
  }

  bool Claim(std::string_view kind) {
    const char* expected = nullptr;
    return m_kind.compare_exchange_strong(expected, kind.data(), std::memory_order_relaxed) ||
           Holds(kind);
  }

  std::string_view Kind() const { return m_kind.load(std::memory_order_relaxed); }
  size_t Count() const { return m_count.load(std::memory_order_relaxed); }

  bool Contains(uint64_t id) const {
    const size_t home = Home(id);
    for (size_t step = 0; step < WindowLength; ++step) {
      if (Load(SlotOf(home, step)) == id) return true;
    }
    return false;
  }

  // Answers false when the window is full.
  bool Insert(uint64_t id) {
    if (!Replace(id, NoEntry, id)) return false;
    m_count.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  bool Erase(uint64_t id) {
    if (!Replace(id, id, NoEntry)) return false;
    m_count.fetch_sub(1, std::memory_order_relaxed);
    return true;
  }

  template <class Visit>
  void ForEach(Visit visit) const {
    if (Count() == 0) return;
    for (size_t slot = 0; slot < SlotCount; ++slot) {
      if (const uint64_t id = Load(slot); id != NoEntry) visit(id);
    }
  }

  void Clear() {
    if (Count() == 0) return;
    for (auto& slot : m_slots) slot.store(NoEntry, std::memory_order_relaxed);
    m_count.store(0, std::memory_order_relaxed);
  }

 private:
  static size_t SlotOf(size_t home, size_t step) { return (home + step) % SlotCount; }

  // Puts `to` into the first slot of the id's window that holds `from`.
  bool Replace(uint64_t id, uint64_t from, uint64_t to) {
    const size_t home = Home(id);
    for (size_t step = 0; step < WindowLength; ++step) {
      uint64_t expected = from;
      if (m_slots[SlotOf(home, step)].compare_exchange_strong(expected, to,
                                                              std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  }
  uint64_t Load(size_t slot) const { return m_slots[slot].load(std::memory_order_relaxed); }

  std::atomic<const char*> m_kind{nullptr};
  std::atomic<size_t> m_count{0};
  std::array<std::atomic<uint64_t>, SlotCount> m_slots{};
};

// Enough for every kind of the stand-ins. A kind is given the first free table from where its name
// hashes to, and keeps it for the life of the process.
constexpr size_t TableCount = 32;
std::array<Table, TableCount> tables;

Table* TableOf(std::string_view kind) {
  const size_t home = std::hash<std::string_view>{}(kind) % TableCount;
  for (size_t step = 0; step < TableCount; ++step) {
    Table& table = tables[(home + step) % TableCount];
    if (table.Claim(kind)) return &table;
  }
  return nullptr;
}

// What does not fit a table: an id of 0, a full window, a kind beyond the tables. None happens in
// ordinary use, so that the lock below is almost never taken.
struct Spill {
  std::atomic<size_t> Count{0};
  std::mutex Mutex;
  std::set<Entry> Open;
};

// Only stand-ins find faults, so the lock of the violations is taken only when a test fails anyway.
struct Violations {
  std::mutex Mutex;
  std::vector<std::string> Found;
};

Spill spill;
Violations violations;

// Keeps the books' own allocations from being taken for the driver's.
template <class Books>
struct Access {
  explicit Access(Books& books) : Lock(books.Mutex) {}
  StandInScope Scope;
  std::scoped_lock<std::mutex> Lock;
};

bool Spilled(std::string_view kind, uint64_t id) {
  if (spill.Count.load(std::memory_order_relaxed) == 0) return false;
  Access access(spill);
  return spill.Open.contains(Entry(kind, id));
}

void EnterSpilled(std::string_view kind, uint64_t id) {
  Access access(spill);
  if (spill.Open.emplace(kind, id).second) {
    spill.Count.fetch_add(1, std::memory_order_relaxed);
  } else {
    Refuse(kind, id, " made twice");
  }
}

bool StrikeSpilled(std::string_view kind, uint64_t id) {
  if (spill.Count.load(std::memory_order_relaxed) == 0) return false;
  Access access(spill);
  if (!spill.Open.erase(Entry(kind, id))) return false;
  spill.Count.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

}  // namespace

void Ledger::Enter(std::string_view kind, uint64_t id) {
  Table* const table = TableOf(kind);
  if (table && id != NoEntry) {
    if (table->Contains(id) || Spilled(kind, id)) return Refuse(kind, id, " made twice");
    if (table->Insert(id)) return;
  }
  EnterSpilled(kind, id);
}

bool Ledger::Strike(std::string_view kind, uint64_t id) {
  Table* const table = TableOf(kind);
  if ((table && id != NoEntry && table->Erase(id)) || StrikeSpilled(kind, id)) return true;
  Refuse(kind, id, " released but not held");
  return false;
}

size_t Ledger::Count(std::string_view kind) {
  const Table* const table = TableOf(kind);
  size_t count = table ? table->Count() : 0;
  if (spill.Count.load(std::memory_order_relaxed) != 0) {
    Access access(spill);
    count += std::ranges::count(spill.Open, kind, &Entry::first);
  }
  return count;
}

size_t Ledger::Size() {
  size_t size = spill.Count.load(std::memory_order_relaxed);
  for (const Table& table : tables) size += table.Count();
  return size;
}

std::vector<std::string> Ledger::OpenEntries() {
  std::set<Entry> open;
  {
    Access access(spill);
    open = spill.Open;
  }
  for (const Table& table : tables) {
    table.ForEach([&](uint64_t id) { open.emplace(table.Kind(), id); });
  }
  std::vector<std::string> entries;
  for (const auto& [kind, id] : open) entries.push_back(Describe(kind, id));
  return entries;
}

void Ledger::Violation(std::string_view what) {
  Access access(violations);
  violations.Found.emplace_back(what);
}

std::vector<std::string> Ledger::TakeViolations() {
  Access access(violations);
  return std::exchange(violations.Found, {});
}

void Ledger::Clear() {
  for (Table& table : tables) table.Clear();
  Access access(spill);
  spill.Open.clear();
  spill.Count.store(0, std::memory_order_relaxed);
  Access forget(violations);
  violations.Found.clear();
}

}  // namespace TORVA::sim
