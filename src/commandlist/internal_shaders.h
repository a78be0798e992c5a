// The pixel shaders with which the driver draws its own clears, copies and resolves. The table is
// constant; a device gets its copy of a shader when a list first draws with it.

#pragma once

#include <array>
#include <cstdint>

#include "platform/ddi/handles.h"
#include "platform/program.h"

namespace TORVA {

class Device;

// How many pixels one thread shades.
enum class PixelDispatch : uint32_t { Simd32 = 1, Simd16 = 2, Simd8 = 3 };

struct InternalShader {
  // The hardware schedules a short kernel differently.
  constexpr bool IsShort() const {
    constexpr uint32_t Simd32Limit = 150, Simd16Limit = 80;
    const uint32_t limit = Kind == PixelDispatch::Simd32 ? Simd32Limit : Simd16Limit;
    return Kind != PixelDispatch::Simd8 && InstructionCount >= 1 && InstructionCount <= limit;
  }

  constexpr uint32_t Index() const { return Code.Identity; }

  // The shader's offset from the instruction base. The first call on a device copies it there.
  GpuAddress Place(Device& device) const;

  ProgramRecord Code;
  uint32_t Size = 0;  // A multiple of 64. What lies behind the record is never executed.
  PixelDispatch Kind = PixelDispatch::Simd16;
  uint32_t RegisterStart = 0;  // The first register of the set-up data.
  uint32_t InstructionCount = 0;
};

// Indices into the table.
namespace ShaderIndex {

inline constexpr uint32_t ResolveFirstSample = 0;
inline constexpr uint32_t Clear = 1;
inline constexpr uint32_t Copy = 5;
inline constexpr uint32_t CopyBuffer = 12;
inline constexpr uint32_t CopyEachSample = 16;
inline constexpr uint32_t CopySamplesToLinear = 20;
inline constexpr uint32_t CopyLinearToSamples = 24;
inline constexpr uint32_t CopyFromVolume = 207;

// From one member of a family to the next.
inline constexpr uint32_t Stride = 4;
inline constexpr uint32_t FeedbackTierCount = 6;

// Integers cannot be averaged. That, and a sample count other than 2, 4, 8 or 16, takes sample 0.
constexpr uint32_t Resolve(ResolveSource source, ResolveFilter filter, uint32_t sampleCount) {
  constexpr uint32_t TwoSamples[][3] = {
      {31, 47, 63}, {79, 95, 111}, {0, 143, 127}, {159, 175, 191}};
  uint32_t index = TwoSamples[static_cast<uint32_t>(source)][static_cast<uint32_t>(filter)];
  for (uint32_t count = 2; index != 0 && count <= 16; count *= 2, index += Stride) {
    if (count == sampleCount) return index;
  }
  return ResolveFirstSample;
}

constexpr uint32_t EncodeFeedback(FeedbackKind kind, uint32_t tier) {
  return (kind == FeedbackKind::MinMip ? 229 : 253) + Stride * tier;
}

constexpr uint32_t DecodeFeedback(FeedbackKind kind, uint32_t tier) {
  return (kind == FeedbackKind::MinMip ? 279 : 303) + Stride * tier;
}

}  // namespace ShaderIndex

// An entry that nothing draws with has size 0.
extern const std::array<InternalShader, 356> InternalShaderTable;

}  // namespace TORVA
