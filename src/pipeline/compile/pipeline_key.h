// The keys under which the shader cache keeps whole pipelines. They find values that earlier runs
// stored, so what they take in, and in which order, must never change.

#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/bytes.h"
#include "pipeline/description.h"
#include "platform/compiler_input.h"

namespace TORVA {

// Collects 32-bit words and hashes them in one go.
class KeyWords {
 public:
  void Add(std::initializer_list<uint32_t> words) { m_words.insert(m_words.end(), words); }
  void AddU64(uint64_t value) { Add({Low32(value), High32(value)}); }
  // The words that set this driver's stored kernels apart from any other's.
  void AddAdapterWords();

  uint32_t Hash32() const;
  uint64_t Hash64() const;

 private:
  std::vector<uint32_t> m_words;
};

uint64_t PipelineCacheKey(const GraphicsPipelineDescription& description,
                          const PipelineCompileInput& input);

}  // namespace TORVA
