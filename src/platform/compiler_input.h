// The packed records in which the driver describes a pipeline to the shader compiler.
//
// The driver leaves the fields called `Unset` zero. They still enter the cache keys, so that an
// input which does carry them gets another key.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/compiler_stages.h"
#include "platform/ddi/blend.h"
#include "platform/ddi/depth_stencil.h"
#include "platform/ddi/pipeline_state.h"
#include "platform/ddi/rasterizer.h"

namespace TORVA {

// Also names the variant of a kernel: the final one is the root variant.
enum class CompileMode : uint32_t {
  Final = 0,
  Quick = 3,  // To be replaced by a final compile in the background.
};

// For which source values a render target's blend keeps the destination or passes the source.
enum class BlendClass : uint32_t {
  General = 0,
  KeepsIfAlphaZeroPassesIfOne = 1,
  KeepsIfAlphaOnePassesIfZero = 2,
  KeepsIfAlphaZero = 3,
  PassesIfAlphaOne = 4,
  KeepsIfColorZeroReadsAlpha = 5,
  KeepsIfColorOne = 6,
  KeepsIfAllZero = 7,
  KeepsIfAllOne = 8,
  KeepsIfColorOrAlphaZero = 9,
  KeepsIfColorZeroAndAlphaOne = 10,
  KeepsIfColorZero = 11,
};

// The value of one constant, for which a stage is to be specialised.
struct KeyRecord {
  CandidateKind Kind;
  uint32_t RootOffset;
  uint32_t ConstantOffset;
  uint32_t TableOffset;
  uint32_t Value;
};
static_assert(sizeof(KeyRecord) == 20);

struct PipelineStateDescs {
  RasterizerDesc Rasterizer;
  BlendDesc Blend;
  DepthStencilDesc DepthStencil;
  PrimitiveTopologyType TopologyType;
  uint32_t NumRenderTargets;
  RenderTargetFormats RTVFormats;
};
static_assert(offsetof(PipelineStateDescs, DepthStencil) == 408);
static_assert(sizeof(PipelineStateDescs) == 536);

struct PixelOutputMasks {
  std::array<uint8_t, MaxRenderTargets> Components;  // The `ColorMask` bits that reach memory.
  std::array<uint8_t, MaxRenderTargets> Unset;
};

struct [[gnu::packed]] CompileFlags {
  uint64_t UnsetVertexMode : 1;
  uint64_t UnsetPixelMode : 1;
  uint64_t AlphaToCoverage : 1;
  uint64_t NoDualSourceBlend : 1;
  uint64_t PlainRenderTargets : 8;  // A bit for each; that of render target 0 stays clear.
  uint64_t StencilEnable : 1;
  uint64_t ExtensionFlag : 1;
  uint64_t UnsetVertexOption : 1;
  uint64_t AllSamplesEnabled : 1;
  uint64_t StencilOnly : 1;
  uint64_t Reserved : 3;
  uint64_t AlwaysSet : 1;
  uint64_t StreamOutput : 1;
  uint64_t UnsetPixelOption : 1;
  uint64_t PixelVariant : 8;   // A `CompileMode`.
  uint64_t VertexVariant : 8;  // A `CompileMode`.
  uint64_t UnsetPixelByte : 8;
  uint64_t UnsetPixelWord : 16;
  uint64_t ReservedAtTop : 1;
};
static_assert(sizeof(CompileFlags) == 8);

// A stage's cache key and the hashes that it is made of.
struct [[gnu::packed]] StageKeyBlock {
  uint64_t BytecodeHash;
  uint8_t Reserved[16];
  uint64_t Key;
  uint64_t RootSignaturePart;
  uint64_t EntryListPart;
  uint64_t LinkagePart;
  uint64_t StatePart;
};

template <size_t DwordCount>
using EntryList = RecordArray<std::array<uint32_t, DwordCount>>;

struct [[gnu::packed]] StageEntryLists {
  RecordArray<KeyRecord> KeyRecords;
  EntryList<3> UnsetTriples;
  EntryList<2> UnsetPairs;
  EntryList<4> UnsetQuads;
};

// Arrays of stages are indexed by `StageInfo::InputIndex`.
struct [[gnu::packed]] PipelineCompileInput {
  static constexpr uint32_t StagesBeforeLinkKey = 4;

  PipelineStateDescs State;
  uint8_t ReservedAfterState[804];
  ViewInstancingDesc ViewInstancing;
  SampleDescription Samples;
  uint32_t SampleMask;
  PixelOutputMasks OutputMasks;
  uint32_t ForcedPixelSimdWidth;
  uint8_t UnsetPixelFlag;
  uint8_t CapsFlag;
  float TessellationScale;
  CompilerHandle Handles[7];
  uint8_t UnsetLinkStops;  // Bits 0 to 2 make an absent hull, domain or geometry stage opaque.
  StageKeyBlock KeysBeforeLink[StagesBeforeLinkKey];
  uint64_t LinkKey;
  StageKeyBlock KeysAfterLink[3];
  ShaderHash Hashes[7];
  const RootLayout* Layout;
  uint32_t AllowedComponents[MaxRenderTargets];
  std::array<BlendClass, MaxRenderTargets> BlendClasses;
  uint32_t ThreadSpace;
  uint64_t ToolContext;
  uint8_t ToolEnabled;
  uint8_t ReservedAfterTool;
  CompileFlags Flags;
  StageEntryLists EntryLists[5];
  EntryList<4> UnsetSharedEntries;
  uint8_t HasUnsetSharedValue;
  uint64_t UnsetSharedValue;
  const void* Links[5];  // The link blocks in the records of the stages that are present.
  const LinkRecord* PreGeometryLink;
  uint32_t SettingsFingerprint;
  uint64_t KeySeed;

  // Only a whole-pipeline compile gets these.
  struct [[gnu::packed]] {
    CompilerContext* Context;
    uint8_t ReservedAfterContext[768];
    StencilFaceDesc FrontFace;
    StencilFaceDesc BackFace;
    uint8_t StencilReadMask;  // Of both faces.
    uint8_t StencilWriteMask;
    std::array<BlendClass, MaxRenderTargets> BlendClasses;
    uint32_t ForcedSampleCount;
    uint32_t SampleCountWithoutTargets;
    uint32_t SampleCount;
    uint8_t Reserved[8];
    uint64_t Key;
  } Whole;

  StageKeyBlock& KeysOf(const StageInfo& stage) {
    const uint32_t index = stage.InputIndex;
    return index < StagesBeforeLinkKey ? KeysBeforeLink[index]
                                       : KeysAfterLink[index - StagesBeforeLinkKey];
  }
};
static_assert(offsetof(PipelineCompileInput, ViewInstancing) == 1340);
static_assert(offsetof(PipelineCompileInput, OutputMasks) == 1376);
static_assert(offsetof(PipelineCompileInput, Handles) == 1402);
static_assert(offsetof(PipelineCompileInput, LinkKey) == 1715);
static_assert(offsetof(PipelineCompileInput, Hashes) == 1915);
static_assert(offsetof(PipelineCompileInput, ThreadSpace) == 2099);
static_assert(offsetof(PipelineCompileInput, Flags) == 2113);
static_assert(offsetof(PipelineCompileInput, UnsetSharedEntries) == 2361);
static_assert(offsetof(PipelineCompileInput, Links) == 2382);
static_assert(offsetof(PipelineCompileInput, Whole) == 2442);
static_assert(offsetof(PipelineCompileInput, Whole.FrontFace) == 3218);
static_assert(offsetof(PipelineCompileInput, Whole.ForcedSampleCount) == 3284);
static_assert(sizeof(PipelineCompileInput) == 3312);

// A whole-pipeline compile takes this part of its input once more, by value.
struct FixedFunctionState {
  PipelineStateDescs State;
  uint8_t ReservedAfterState[32];
  ViewInstancingDesc ViewInstancing;
  uint32_t SampleMask;
  PixelOutputMasks OutputMasks;
  uint8_t Reserved[12];
};
static_assert(offsetof(FixedFunctionState, ViewInstancing) == 568);
static_assert(offsetof(FixedFunctionState, OutputMasks) == 596);
static_assert(sizeof(FixedFunctionState) == 624);

struct [[gnu::packed]] ComputeCompileInput {
  ComputeRecord Record;  // As the standalone compile left it.
  ShaderHash Hash;
  uint64_t ToolOptions;
};
static_assert(sizeof(ComputeCompileInput) == 416);

}  // namespace TORVA
