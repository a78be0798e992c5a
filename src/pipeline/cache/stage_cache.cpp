#include "pipeline/cache/stage_cache.h"

namespace TORVA {

StageCache::Entry& StageCache::GetEntry(uint64_t key) {
  {
    const std::shared_lock lookup(m_lock);
    if (const auto found = m_entries.find(key); found != m_entries.end()) return found->second;
  }
  const std::lock_guard insertion(m_lock);
  return m_entries[key];
}

StageCache::Guard::Guard(StageCache& cache, const CompileRecord& record, uint64_t key,
                         bool markReady)
    : m_markReady(markReady) {
  if (!record.GuardedPerStage) return;
  m_entry = &cache.GetEntry(key);
  {
    const std::shared_lock look(m_entry->Lock);
    if (m_entry->Ready) return;
  }
  // Another thread may get in between. This one's own lookup then hits.
  m_turn = std::unique_lock(m_entry->Lock);
}

StageCache::Guard::~Guard() {
  if (m_turn && m_markReady) m_entry->Ready = true;
}

}  // namespace TORVA
