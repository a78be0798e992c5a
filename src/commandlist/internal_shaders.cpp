/*
 * Builds the table of the driver's internal pixel shaders at compile time and places single
 * entries in device memory on request. Each helper adds one family: copies, resolves and feedback
 * conversions. All of them go through AddShader, which derives an entry's size and register start
 * from its instruction count and operation. The indices come from ShaderIndex, so builder and
 * users agree on where a variant lies.
 */
#include "commandlist/internal_shaders.h"

#include "base/bytes.h"
#include "device/device.h"

namespace TORVA {
namespace {

using ShaderTable = std::remove_const_t<decltype(InternalShaderTable)>;

// Fills one entry. The size is the instruction count times 16 bytes, rounded up to 64: the clear's
// 8 instructions give 128 bytes, or 32 words. Kind is not set here and so keeps its default,
// Simd16.
template <class... Parameters>
constexpr void AddShader(ShaderTable& table, uint32_t index, uint32_t instructionCount,
                         ProgramOperation operation, Parameters... parameters) {
  constexpr uint32_t InstructionBytes = 16, CodeAlignment = 64;
  constexpr uint32_t ClearRegisterStart = 2, ReadingRegisterStart = 6;

  const uint32_t size = AlignUp(instructionCount * InstructionBytes, CodeAlignment);
  table[index] = {.Code = {.WordCount = size / uint32_t{sizeof(uint32_t)},
                           .Operation = operation,
                           .Identity = index,
                           .Parameters = {static_cast<uint32_t>(parameters)...}},
                  .Size = size,
                  .RegisterStart = operation == ProgramOperation::WriteColor ? ClearRegisterStart
                                                                             : ReadingRegisterStart,
                  .InstructionCount = instructionCount};
}

constexpr void AddCopyShaders(ShaderTable& table) {
  constexpr uint32_t Instructions = 16;
  const auto add = [&](uint32_t index, TexelCopy copy) {
    AddShader(table, index, Instructions, ProgramOperation::CopyTexels, copy);
  };
  add(ShaderIndex::Copy, TexelCopy::Plain);
  add(ShaderIndex::CopyBuffer, TexelCopy::Buffer);
  add(ShaderIndex::CopyEachSample, TexelCopy::EachSample);
  add(ShaderIndex::CopySamplesToLinear, TexelCopy::SamplesToLinear);
  add(ShaderIndex::CopyLinearToSamples, TexelCopy::LinearToSamples);
  add(ShaderIndex::CopyFromVolume, TexelCopy::FromVolume);
}

// Adds a resolve for each source, filter and sample count. The two-sample variant sits at the
// family's base index and each doubling moves on by Stride, so a family based at 31 has 4 samples
// at 35 and 16 samples at 43.
constexpr void AddResolveShaders(ShaderTable& table) {
  using enum ResolveSource;
  using enum ResolveFilter;
  constexpr uint32_t Instructions = 8, InstructionsPerSample = 8;
  const auto add = [&](ResolveSource source, ResolveFilter filter, uint32_t samples) {
    AddShader(table, ShaderIndex::Resolve(source, filter, samples),
              Instructions + samples * InstructionsPerSample, ProgramOperation::ResolveSamples,
              source, filter, samples);
  };
  // A sample count of 1 matches no family member, so this lands on ResolveFirstSample, the
  // fallback for lookups that find no variant.
  add(Integer, Average, 1);
  for (const ResolveSource source : {Color, CompressedColor, Integer, Depth}) {
    for (const ResolveFilter filter : {Average, Minimum, Maximum}) {
      // These would also map to ResolveFirstSample and overwrite the entry added above with one
      // for several samples.
      if (source == Integer && filter == Average) continue;
      for (const uint32_t samples : {2, 4, 8, 16}) add(source, filter, samples);
    }
  }
}

// Each kind takes six entries, one per tier. Encoding MinMip runs from 229 to 249 and RegionUsed
// starts at 253, so another tier would reach into the next kind's range.
constexpr void AddFeedbackShaders(ShaderTable& table) {
  constexpr uint32_t Instructions = 192;
  for (const FeedbackKind kind : {FeedbackKind::MinMip, FeedbackKind::RegionUsed}) {
    for (uint32_t tier = 0; tier < ShaderIndex::FeedbackTierCount; ++tier) {
      AddShader(table, ShaderIndex::EncodeFeedback(kind, tier), Instructions,
                ProgramOperation::EncodeFeedback, kind, tier);
      AddShader(table, ShaderIndex::DecodeFeedback(kind, tier), Instructions,
                ProgramOperation::DecodeFeedback, kind, tier);
    }
  }
}

constexpr ShaderTable BuildShaderTable() {
  constexpr uint32_t ClearInstructions = 8;
  ShaderTable table{};
  AddShader(table, ShaderIndex::Clear, ClearInstructions, ProgramOperation::WriteColor);
  AddCopyShaders(table);
  AddResolveShaders(table);
  AddFeedbackShaders(table);
  return table;
}

}  // namespace

// Being constant-initialized, the table is ready before any dynamic initializer runs, and an index
// beyond its end would stop the build.
constinit const ShaderTable InternalShaderTable = BuildShaderTable();

// The table index serves as the key of the device's buffer, so Identity must differ between
// entries.
GpuAddress InternalShader::Place(Device& device) const {
  return device.AcquireKeyedBuffer(Index(), Size, BytesOf(Code)).GpuVa;
}

}  // namespace TORVA
