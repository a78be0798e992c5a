// Makes threads that need the same stage take turns, so that the first compiles and stores it and
// the others find it in the runtime's cache. The device owns one.
//
// The registry's lock guards the map, and is never held together with an entry's lock. An entry's
// lock guards its ready flag, and is held across the lookup, compile and store of its stage.

#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "base/memory.h"
#include "pipeline/cache/compile_record.h"

namespace TORVA {

class StageCache : Immovable {
 public:
  struct Entry {
    bool Ready = false;  // Never cleared.
    std::shared_mutex Lock;
  };

  // Holds a key's entry until it ends, unless the entry is ready or the record is not guarded. Two
  // guards of one thread need different keys.
  class Guard : Immovable {
   public:
    Guard(StageCache& cache, const CompileRecord& record, uint64_t key, bool markReady);
    // Marks the entry ready even when the compile failed: later threads just miss.
    ~Guard();

    void MarkReadyOnRelease() { m_markReady = true; }

   private:
    Entry* m_entry = nullptr;
    std::unique_lock<std::shared_mutex> m_turn;
    bool m_markReady;
  };

  // Entries are made on first use, and stay as long as the cache.
  Entry& GetEntry(uint64_t key);

 private:
  std::shared_mutex m_lock;
  std::unordered_map<uint64_t, Entry> m_entries;
};

}  // namespace TORVA
