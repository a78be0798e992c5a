// The records that a pipeline library keeps for each pipeline state. Applications keep them across
// runs, so every position here is permanent. Every offset in an entry counts from its first byte.

#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bytes.h"
#include "platform/compiler_input.h"
#include "platform/ddi/format.h"
#include "platform/ddi/pipeline_state.h"

namespace TORVA {

enum class EntryKind : uint32_t { Graphics = 0, Compute = 1 };

inline constexpr size_t EntryHeaderSize = 376;

// Both kinds of header begin with the kind, and keep the compile mode and key seed in one place.
template <class Header>
constexpr bool HasEntryHeaderLayout() {
  return sizeof(Header) == EntryHeaderSize && offsetof(Header, Kind) == 0 &&
         offsetof(Header, Mode) == 300 && offsetof(Header, KeySeed) == 368;
}

// The header of a stored entry of the header's kind, with a compile mode that a pipeline state can
// have. Any other is E_INVALIDARG.
template <class Header>
Header ReadEntryHeader(Bytes entry) {
  const auto header = BoundedReader(entry).ReadAt<Header>(0);
  Require(header.Kind == Header::StoredKind);
  Require(header.Mode == CompileMode::Final || header.Mode == CompileMode::Quick);
  return header;
}

struct [[gnu::packed]] ComputeEntryHeader {
  static constexpr EntryKind StoredKind = EntryKind::Compute;

  EntryKind Kind;
  uint8_t ReservedAfterKind[296];
  CompileMode Mode;
  uint64_t RecordOffset;
  uint64_t KernelBytes;  // of the kernel buffer
  uint64_t DataBytes;    // of the constant data buffer
  uint32_t ConstantDataSize;
  uint8_t ReservedAfterConstantDataSize[4];
  uint64_t StaticConstantsSize;
  uint64_t GpuOnlyDataBytes;
  uint64_t GpuOnlyCompanionBytes;
  uint8_t TwoGpuOnlyBuffers;
  uint8_t NoKernel;
  uint8_t ReservedAfterFlags[6];
  uint64_t KeySeed;
};
static_assert(HasEntryHeaderLayout<ComputeEntryHeader>());
static_assert(offsetof(ComputeEntryHeader, RecordOffset) == 304);
static_assert(offsetof(ComputeEntryHeader, ConstantDataSize) == 328);
static_assert(offsetof(ComputeEntryHeader, StaticConstantsSize) == 336);
static_assert(offsetof(ComputeEntryHeader, TwoGpuOnlyBuffers) == 360);

// The stage records of a graphics entry, in the order of their offsets.
inline constexpr ShaderStage GraphicsEntryStages[] = {ShaderStage::Vertex, ShaderStage::Hull,
                                                      ShaderStage::Domain, ShaderStage::Geometry,
                                                      ShaderStage::Pixel};

struct [[gnu::packed]] GraphicsEntryHeader {
  static constexpr EntryKind StoredKind = EntryKind::Graphics;

  EntryKind Kind;
  PrimitiveTopologyType TopologyType;
  uint32_t NumRenderTargets;
  SampleDescription Samples;
  uint32_t SampleMask;
  StripCutValue IBStripCutValue;
  Format DSVFormat;
  RenderTargetFormats RTVFormats;
  ViewInstancingDesc ViewInstancing;  // Its locations mean nothing outside the writing process.
  uint64_t BlendOffset;
  uint64_t RasterizerOffset;
  uint64_t DepthStencilOffset;
  uint64_t ViewInstancingOffset;
  uint64_t InputLayoutOffset;
  uint64_t StageOffsets[5];  // In the order of `GraphicsEntryStages`.
  uint8_t ReservedAfterStageOffsets[16];
  uint64_t StageKeys[5];
  uint64_t KernelBytes;
  uint64_t DataBytes;
  uint64_t GpuOnlyDataBytes;
  uint64_t SecondGpuOnlyDataBytes;
  uint8_t TwoGpuOnlyBuffers;
  uint8_t ReservedAfterBuffers[3];
  uint32_t OwnElementsBytes;     // of the pipeline's 3DSTATE_VERTEX_ELEMENTS
  uint32_t LayoutElementsBytes;  // of the element layout's, 0 without one
  uint32_t OwnInstancingCount;
  uint32_t LayoutInstancingCount;
  uint8_t ReservedAfterCounts[12];
  uint64_t StageMask;
  uint8_t SingleSampled;
  uint8_t BlendsAdditively;
  uint8_t ReservedAfterFlags[2];
  CompileMode Mode;
  uint8_t ReservedAfterMode[64];
  uint64_t KeySeed;
};
static_assert(HasEntryHeaderLayout<GraphicsEntryHeader>());
static_assert(offsetof(GraphicsEntryHeader, RTVFormats) == 32);
static_assert(offsetof(GraphicsEntryHeader, ViewInstancing) == 64);
static_assert(offsetof(GraphicsEntryHeader, BlendOffset) == 88);
static_assert(offsetof(GraphicsEntryHeader, StageOffsets) == 128);
static_assert(offsetof(GraphicsEntryHeader, StageKeys) == 184);
static_assert(offsetof(GraphicsEntryHeader, KernelBytes) == 224);
static_assert(offsetof(GraphicsEntryHeader, TwoGpuOnlyBuffers) == 256);
static_assert(offsetof(GraphicsEntryHeader, OwnElementsBytes) == 260);
static_assert(offsetof(GraphicsEntryHeader, StageMask) == 288);
static_assert(offsetof(GraphicsEntryHeader, SingleSampled) == 296);

}  // namespace TORVA
