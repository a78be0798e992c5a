// The process-wide account of what the driver holds from the stand-ins, and of every call that a
// real runtime or library would have refused. Safe to use from any thread, and entering or striking
// an entry orders no two threads: the runtime does not order the calls that create and destroy
// objects either. A kind is the name of a string literal.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TORVA::sim {

class Ledger {
 public:
  // Entering an entry twice, or striking one that is not open, is a violation.
  static void Enter(std::string_view kind, uint64_t id);
  static bool Strike(std::string_view kind, uint64_t id);
  static void Enter(std::string_view kind, const void* id) { Enter(kind, uintptr_t(id)); }
  static bool Strike(std::string_view kind, const void* id) { return Strike(kind, uintptr_t(id)); }

  static size_t Count(std::string_view kind);
  static size_t Size();  // Of all kinds.
  static std::vector<std::string> OpenEntries();

  static void Violation(std::string_view what);
  static std::vector<std::string> TakeViolations();

  static void Clear();
};

}  // namespace TORVA::sim
