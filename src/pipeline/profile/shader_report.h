// Counts, for one stage kind of a device, how often each shader was placed in a pipeline state
// whose constants are profiled, and writes the counts to two CSV files when the device goes.
//
// Every thread that creates pipeline states records here; the mutex guards all of it.

#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/compiler_records.h"
#include "platform/shader_stage.h"

namespace TORVA {

class Shader;

class ShaderReport {
 public:
  ShaderReport(std::string directory, std::string prefix)
      : m_directory(std::move(directory)), m_prefix(std::move(prefix)) {}
  // Writes the files, when anything was recorded.
  ~ShaderReport();

  void Record(const Shader* shader, const ShaderHash& hash,
              std::span<const SpecializationCandidate> candidates, uint32_t presentCount);

  std::string GlobalStatsPath() const { return PathOf("_ShaderReportGlobalStats.csv"); }
  std::string ShaderStatsPath() const { return PathOf("_ShaderReport.csv"); }

 private:
  struct ShaderUse {
    uint16_t Creations = 0;
    std::vector<const Shader*> Derivatives;
  };

  struct ShaderRecord {
    ShaderHash Hash;
    // Without the parts of each source that do not name it.
    std::vector<SpecializationCandidate> Candidates;
    std::unordered_map<const Shader*, ShaderUse> Uses;
    uint32_t PresentCount;
    bool Changed = true;
    bool Pending = false;
  };

  std::string PathOf(const char* suffix) const;
  void Flush();
  void WriteGlobalStats() const;
  void WriteShaderStats() const;

  std::mutex m_mutex;
  const std::string m_directory;
  const std::string m_prefix;
  std::unordered_map<uint64_t, ShaderRecord> m_records;  // By folded hash.
  std::vector<ShaderRecord*> m_pending;
  uint32_t m_baseShaderCreates = 0;
  uint32_t m_baseShaderDeletes = 0;
  uint32_t m_derivativeCreates = 0;
  bool m_dirty = false;
};

}  // namespace TORVA
