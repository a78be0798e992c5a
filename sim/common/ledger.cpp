#include "sim/common/ledger.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

#include "sim/common/calls.h"

namespace TORVA::sim {
namespace {

using Entry = std::pair<std::string, uint64_t>;

struct Books {
  std::mutex Mutex;
  std::set<Entry> Open;
  std::vector<std::string> Violations;
};

Books books;

// Locks the books, and keeps their allocations from being taken for the driver's.
struct BooksAccess {
  StandInScope Scope;
  std::scoped_lock<std::mutex> Lock{books.Mutex};
};

std::string Describe(const Entry& entry) {
  std::ostringstream text;
  text << entry.first << " 0x" << std::hex << entry.second;
  return text.str();
}

}  // namespace

void Ledger::Enter(std::string_view kind, uint64_t id) {
  BooksAccess access;
  const Entry entry(kind, id);
  if (!books.Open.insert(entry).second) books.Violations.push_back(Describe(entry) + " made twice");
}

bool Ledger::Strike(std::string_view kind, uint64_t id) {
  BooksAccess access;
  const Entry entry(kind, id);
  if (books.Open.erase(entry)) return true;
  books.Violations.push_back(Describe(entry) + " released but not held");
  return false;
}

size_t Ledger::Count(std::string_view kind) {
  BooksAccess access;
  return std::ranges::count(books.Open, kind, &Entry::first);
}

size_t Ledger::Size() {
  BooksAccess access;
  return books.Open.size();
}

std::vector<std::string> Ledger::OpenEntries() {
  BooksAccess access;
  std::vector<std::string> entries;
  for (const Entry& entry : books.Open) entries.push_back(Describe(entry));
  return entries;
}

void Ledger::Violation(std::string_view what) {
  BooksAccess access;
  books.Violations.emplace_back(what);
}

std::vector<std::string> Ledger::TakeViolations() {
  BooksAccess access;
  return std::exchange(books.Violations, {});
}

void Ledger::Clear() {
  BooksAccess access;
  books.Open.clear();
  books.Violations.clear();
}

}  // namespace TORVA::sim
