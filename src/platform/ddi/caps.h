// The questions of GetCaps, and the records in which they are answered.
//
// A record grew with the interface, so an older runtime passes only its first part.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/guid.h"

namespace TORVA {

enum class CapsType : uint32_t {
  TextureLayouts = 1000,
  SwizzlePattern = 1001,
  MemoryArchitecture = 1002,
  TextureLayoutLimits = 1003,
  Shader = 1004,
  TileBasedRenderer = 1005,
  Options = 1006,
  FeatureLevel = 1007,
  GpuAddressBits = 1009,
  Retired = 1010,
  ShaderModels = 1012,
  ProtectedSessions = 1057,
  HostBackedQueues = 1059,
  ExtendedTextureLayouts = 1060,
  ExtendedSwizzlePattern = 1061,
  PrioritizedQueues = 1062,
  HardwareScheduling = 1067,
  MetaCommand = 1068,
  ParallelExecution = 1069,
  ProgressMarkers = 1071,
  ProtectedSessionTypeCount = 1072,
  ProtectedSessionTypes = 1073,
  HighestFeatureLevel = 1074,
  FirstLateOption = 1077,
  LateOptionSet = 1078,
  OptionalCapabilities = 1079,
  LastLateOption = 1080,
};

struct GetCapsArgs {
  CapsType Type;
  const void* Input;  // Null for a question without parameters.
  void* Output;
  uint32_t OutputSize;
};
static_assert(offsetof(GetCapsArgs, Input) == 8 && offsetof(GetCapsArgs, OutputSize) == 24);

enum class FeatureLevel : int32_t {
  ComputeOnly = 2,
  Level11_0 = 10,
  Level11_1 = 11,
  Level12_0 = 12,
  Level12_1 = 13,
};

struct HighestFeatureLevelCaps {
  FeatureLevel Requested;
  FeatureLevel Supported;
};

struct TextureLayoutCaps {
  uint32_t LayoutCount;
  uint32_t SwizzleCount;
  uint32_t StandardSwizzle;
  uint32_t RowMajorTextures;
  uint32_t IndexedSwizzles;  // Only in the extended form.
};

// The memory-layout library describes the pattern. The driver adds the flags.
template <size_t PatternWords>
struct SwizzlePatternCaps {
  std::array<uint32_t, PatternWords> Pattern;
  uint32_t Flags;
};
using BasicSwizzlePatternCaps = SwizzlePatternCaps<25>;
using ExtendedSwizzlePatternCaps = SwizzlePatternCaps<57>;

struct MemoryArchitectureCaps {
  uint32_t UnifiedMemory;
  uint32_t IoCoherent;
  uint32_t CacheCoherent;
  uint32_t HeapSerializationTier;
  uint32_t ResourceSerializationTier;
};

struct RowMajorLayoutCaps {
  static constexpr uint32_t RowMajorLayout = 1;  // The input that asks for these.

  struct Limits {
    uint16_t MaxElementSize;
    uint16_t OffsetAlignment;
    uint16_t PitchAlignment;
    uint16_t DepthPitchAlignment;
  };
  std::array<Limits, 2> Sets;
  uint32_t Flags;
};
static_assert(sizeof(RowMajorLayoutCaps) == 20);

struct ShaderCaps {
  uint32_t MinPrecision;
  uint32_t DoubleOperations;
  uint32_t StencilReferenceOutput;
  uint32_t TypedUavLoads;
  uint32_t RasterizerOrderedViews;
  uint32_t WaveOperations;
  uint32_t MinWaveLanes;
  uint32_t MaxWaveLanes;
  uint32_t TotalLanes;
  uint32_t Int64Operations;
  uint32_t Native16BitOperations;
  uint32_t TypedAtomics64;
  uint32_t GroupSharedAtomics64;
  uint32_t MeshShaderDerivatives;
  uint32_t MatrixOperationsTier;
  uint32_t DescriptorHeapAtomics64;
};
static_assert(sizeof(ShaderCaps) == 64);

struct OptionsCaps {
  uint32_t ResourceBindingTier;
  uint32_t ConservativeRasterizationTier;
  uint32_t TiledResourcesTier;
  uint32_t CrossNodeSharingTier;
  uint32_t ArrayIndexFromAnyShader;
  uint32_t LogicOperations;
  uint32_t ResourceHeapTier;
  uint32_t DepthBoundsTest;
  uint32_t SamplePositionsTier;
  uint32_t CopyQueueTimestamps;
  uint32_t ImmediateWriteQueues;
  uint32_t ViewInstancingTier;
  uint32_t Barycentrics;
  uint32_t ReservedBufferPlacement;
  uint32_t DeterministicSwizzle;
  uint32_t ReadOnlyTiledResources;
  uint32_t RenderPassTier;
  uint32_t RaytracingTier;
  uint32_t VariableShadingTier;
  uint32_t PerPrimitiveShadingRate;
  uint32_t AdditionalShadingRates;
  uint32_t ShadingRateTileSize;
  uint32_t BackgroundProcessing;
  uint32_t MeshShaderTier;
  uint32_t SamplerFeedbackTier;
  uint32_t DriverManagedShaderCache;
  std::array<uint32_t, 3> MeshShaderDetails;
  uint32_t ShadingRateSumCombiner;
  uint32_t MeshShadingRate;
};
static_assert(offsetof(OptionsCaps, BackgroundProcessing) == 88 && sizeof(OptionsCaps) == 124);

struct ShaderModelCaps {
  uint32_t* Count;
  uint32_t* Models;  // Null to ask for the count.
};

// The answer to both ProtectedSessions and ProtectedSessionTypeCount.
struct ProtectedSessionCaps {
  uint32_t NodeIndex;
  uint32_t Answer;
};

struct ProtectedSessionTypesCaps {
  uint32_t NodeIndex;
  uint32_t Count;
  Guid* Types;
};

struct MetaCommandCaps {
  Guid Id;
  const void* QueryInput;
  uint64_t QueryInputSize;
  void* QueryOutput;
  uint64_t QueryOutputSize;
};
static_assert(offsetof(MetaCommandCaps, QueryInput) == 16);
static_assert(offsetof(MetaCommandCaps, QueryOutput) == 32);

// The queries of the DirectStorage metacommands, which ask how much scratch memory a number of
// streams needs.

struct DStorageQueryOutput {
  uint64_t MaxStreamCount;
  uint64_t ScratchSize;
};

struct DStorageStreamsQueryInput {
  static constexpr uint64_t SupportedFormat = 1;

  uint16_t Version;
  uint16_t StreamCount;
  uint32_t Reserved;
  uint64_t Format;
};

struct DStorageStreamsQueryOutput {
  uint16_t Version;  // 0 when the format is not supported.
  uint16_t MaxStreamCount;
  uint32_t Reserved;
  uint64_t ScratchSize;
  uint64_t PersistentSize;
};

}  // namespace TORVA
