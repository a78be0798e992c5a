// The programmable stages, and the identity that the runtime gives a shader.

#pragma once

#include <cstdint>

namespace TORVA {

enum class ShaderStage : uint32_t {
  Pixel = 0,
  Vertex = 1,
  Geometry = 2,
  Hull = 3,
  Domain = 4,
  Compute = 5,
  Mesh = 13,
  Amplification = 14,
};

// The length of an array that is indexed by stage. Some of its elements belong to no stage.
inline constexpr uint32_t ShaderStageLimit = 15;

// The stage's bit in every stage mask.
constexpr uint32_t StageBit(ShaderStage stage) { return 1u << static_cast<uint32_t>(stage); }

// The runtime's 128-bit hash of a shader. It is zero before interface 12.20.
struct [[gnu::packed]] ShaderHash {
  uint64_t Low;
  uint64_t High;

  friend constexpr bool operator==(const ShaderHash& a, const ShaderHash& b) {
    return a.Low == b.Low && a.High == b.High;
  }
};

// Every program, whatever its format, gives its length in dwords as its second dword.
constexpr uint64_t ProgramSize(const uint32_t* program) {
  return uint64_t{program[1]} * sizeof(uint32_t);
}

}  // namespace TORVA
