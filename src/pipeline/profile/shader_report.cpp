/*
 * Collects, by shader hash, how often shaders are recorded, and writes the totals as two CSV files
 * on destruction. Record updates the counts in memory and marks the report dirty; Flush writes
 * only if that mark is set. Flush and the functions that write take no lock themselves and rely on
 * the destructor holding the mutex, which is not recursive.
 */
#include "pipeline/profile/shader_report.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "base/hash.h"

namespace TORVA {
namespace {

constexpr size_t MaxPathLength = 1023;

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// Replaces a file that is already there. On failure the pointer is null, fclose is not called, and
// the callers write nothing.
File OpenForWriting(const std::string& path) {
  return {std::fopen(path.c_str(), "w"), &std::fclose};
}

// Only the source's identity stays: a root constant's offsets, a view's table offset.
SpecializationCandidate WithoutOffsets(SpecializationCandidate candidate) {
  if (candidate.Kind == CandidateKind::RootConstant) {
    candidate.ConstantOffset = candidate.TableOffset = 0;
  } else if (candidate.Kind == CandidateKind::RootBufferConstant) {
    candidate.TableOffset = 0;
  }
  return candidate;
}

}  // namespace

ShaderReport::~ShaderReport() {
  const std::lock_guard lock(m_mutex);
  Flush();
}

std::string ShaderReport::PathOf(const char* suffix) const {
  std::string path = m_directory + '\\' + m_prefix + suffix;
  // The cut is made at the end, so an overlong path loses part of its suffix first.
  if (path.size() > MaxPathLength) path.resize(MaxPathLength);
  return path;
}

void ShaderReport::Record(const Shader* shader, const ShaderHash& hash,
                          std::span<const SpecializationCandidate> candidates,
                          uint32_t presentCount) {
  const std::lock_guard lock(m_mutex);
  const auto [found, added] = m_records.try_emplace(Hash128To64(hash.Low, hash.High));
  ShaderRecord& record = found->second;
  // The hash, present count and candidates come from the first call for a key; later calls only
  // add to the counts.
  if (added) {
    record.Hash = hash;
    record.PresentCount = presentCount;
    record.Candidates.reserve(candidates.size());
    for (const SpecializationCandidate& candidate : candidates)
      record.Candidates.push_back(WithoutOffsets(candidate));
  }
  // The shader's address serves only as a key and is not dereferenced. Its count stops at 65535
  // instead of wrapping to 0.
  uint16_t& creations = record.Uses[shader].Creations;
  if (creations != UINT16_MAX) ++creations;
  if (!record.Pending) {
    // The pointer stays valid as the map grows, since an unordered_map does not move its elements.
    // Pending keeps a record from being listed twice.
    m_pending.push_back(&record);
    record.Pending = true;
  }
  ++m_baseShaderCreates;
  m_dirty = true;
}

void ShaderReport::Flush() {
  for (ShaderRecord* record : m_pending) {
    record->Changed = record->Pending = false;
  }
  m_pending.clear();
  if (!m_dirty) return;
  WriteGlobalStats();
  WriteShaderStats();
  m_dirty = false;
}

void ShaderReport::WriteGlobalStats() const {
  const File file = OpenForWriting(GlobalStatsPath());
  if (!file) return;
  std::fprintf(file.get(),
               "StatisticName, TotalCounts\n"
               "BaseShaderCreateCount, %" PRIu32
               ",\n"
               "BaseShaderDeleteCount, %" PRIu32
               ",\n"
               "ShaderDerivativeCreateCount, %" PRIu32 ",\n",
               m_baseShaderCreates, m_baseShaderDeletes, m_derivativeCreates);
}

void ShaderReport::WriteShaderStats() const {
  const File file = OpenForWriting(ShaderStatsPath());
  if (!file) return;
  std::fputs("ShaderHash, CreateCount, ActiveCreateCount, ShaderDerivativeCount,\n", file.get());
  for (const auto& [key, record] : m_records) {
    uint64_t creations = 0;
    uint64_t derivatives = 0;
    for (const auto& [shader, use] : record.Uses) {
      creations += use.Creations;
      derivatives += use.Derivatives.size();
    }
    // The high half comes first, and padding gives the hash 32 digits. The next columns are the
    // number of distinct shader objects and the sum of their creations: two objects recorded 3
    // times and once print 2 and 4. Rows follow the map's order, which is unspecified.
    std::fprintf(file.get(), "0x%016" PRIx64 "%016" PRIx64 ", %zu, %" PRIu64 ", %" PRIu64 ",\n",
                 record.Hash.High, record.Hash.Low, record.Uses.size(), creations, derivatives);
  }
}

}  // namespace TORVA
