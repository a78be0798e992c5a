// One class for each per-application workaround. A class says only what switching the feature on
// records: the workaround itself lives with the code that tests it.

#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "adapter/ail_feature.h"
#include "base/hash.h"
#include "platform/adapter_info.h"
#include "platform/shader_stage.h"

namespace TORVA {

// Only its address is used here, as a map key, so the full type is not needed.
class CommandQueue;

// The bits of AilFeatureSet::AilCompilerOptions that the driver sets.
struct AilCompilerOption {
  // These are masks, not bit numbers: 1 << 2 is the value 4, ready to be ORed into the options
  // word.
  static constexpr uint64_t TrigFuncRangeReduction = 1ull << 2;
  static constexpr uint64_t DoublePrecisionEmulation = 1ull << 11;
  static constexpr uint64_t TypedUavEmulation = 1ull << 18;
  static constexpr uint64_t VertexShaderMadMatch = 1ull << 22;
  // Bit 35 does not fit in 32 bits, so the options must stay a uint64_t wherever they are passed
  // on. No feature class here carries this bit: AilFeatureSet::ApplyD3D9on12Layering() sets it
  // directly.
  static constexpr uint64_t D3D9on12 = 1ull << 35;
};

// A feature that the shader compiler carries out. Disable() leaves its option set.
class AilCompilerFeature : public AilFeature_Enabled {
 public:
  // Raises the flag and ORs in the option. The overrides below call it only after their hardware
  // test passes, so a test that fails leaves both the flag and the bit as they were.
  void Enable() override;

 protected:
  // The options word is held by reference and the name as a view, so both must outlive the
  // feature. String literals meet this for the name.
  AilCompilerFeature(std::string_view name, uint64_t& options, uint64_t option)
      : AilFeature_Enabled(name), m_options(options), m_option(option) {}

 private:
  // Shared with the other compiler features of the set, each adding its own bit. No lock protects
  // it, so Enable() belongs to the time before other threads read the set.
  uint64_t& m_options;
  // One AilCompilerOption mask, for example 1 << 11 = 2048 for double precision emulation.
  uint64_t m_option;
};

// Can be enabled only on hardware without native double precision.
class AilEnableShaderDoublePrecisionEmulation_Enabled final : public AilCompilerFeature {
 public:
  // Construction sets nothing in the options word. The adapter info is only bound here and is read
  // when Enable() runs.
  AilEnableShaderDoublePrecisionEmulation_Enabled(const AdapterInfo& info, uint64_t& options)
      : AilCompilerFeature("AilEnableShaderDoublePrecisionEmulation", options,
                           AilCompilerOption::DoublePrecisionEmulation),
        m_info(info) {}
  // Does nothing when Features.NeedsDoubleEmulation is false, so IsEnabled() can still be false
  // after a selection has asked for the feature.
  void Enable() override;

 private:
  const AdapterInfo& m_info;
};

// Can be enabled only where the hardware cannot load the packed formats from typed views.
class AilForceTypedUAVEmulation_Enabled final : public AilCompilerFeature {
 public:
  AilForceTypedUAVEmulation_Enabled(const AdapterInfo& info, uint64_t& options)
      : AilCompilerFeature("AilForceTypedUAVEmulation", options,
                           AilCompilerOption::TypedUavEmulation),
        m_info(info) {}
  // Takes effect if Workarounds.EmulateTypedUavLoads is set, or if at least one of the three
  // packed formats lacks UavRead. With two of the three readable, emulation is still switched on
  // for the adapter as a whole.
  void Enable() override;

 private:
  // Supplies only the workaround flag. The format test goes through GetFormatSupport(), which is
  // not given this object.
  const AdapterInfo& m_info;
};

// Inherits Enable() unchanged, so there is no hardware test: enabling it always sets bit 22.
struct AilVertexShaderMadMatch_Enabled final : AilCompilerFeature {
  explicit AilVertexShaderMadMatch_Enabled(uint64_t& options)
      : AilCompilerFeature("AilVertexShaderMadMatch", options,
                           AilCompilerOption::VertexShaderMadMatch) {}
};

// Unconditional as well, setting bit 2. Its registered name includes the _Enabled ending, unlike
// those of the other compiler features, so a comparison with Name() must include it.
struct AilVSCTrigFuncRangeReduction_Enabled final : AilCompilerFeature {
  explicit AilVSCTrigFuncRangeReduction_Enabled(uint64_t& options)
      : AilCompilerFeature("AilVSCTrigFuncRangeReduction_Enabled", options,
                           AilCompilerOption::TrigFuncRangeReduction) {}
};

// Reduces the 128-bit shader hash to the size_t that the map needs. Two shaders that fold to the
// same number remain separate keys, because the map also compares the whole ShaderHash.
struct ShaderHashFold {
  size_t operator()(const ShaderHash& hash) const { return Hash128To64(hash.Low, hash.High); }
};

// Value is what a feature stores for each shader, such as a width or a bool. The table has no
// lock, so it has to be complete before several threads look things up in it.
template <typename Value>
using AilShaderTable = std::unordered_map<ShaderHash, Value, ShaderHashFold>;

// The inherited Enable() raises only the flag, so SimdWidths has to be filled separately. An
// enabled feature with an empty table forces no width.
struct AilForceShaderSimdness_Enabled final : AilFeature_Enabled {
  AilForceShaderSimdness_Enabled() : AilFeature_Enabled("AilForceShaderSimdness") {}

  // The shader's forced width. Callers test first that the feature is enabled.
  std::optional<uint32_t> Find(const ShaderHash& hash) const {
    // Uses find() because operator[] would insert an entry for each unknown shader, which a const
    // function that many threads may call must not do.
    const auto found = SimdWidths.find(hash);
    return found != SimdWidths.end() ? std::optional(found->second) : std::nullopt;
  }

  // An entry of 16 makes Find() answer 16 for that shader. A shader without an entry gets nullopt,
  // not a default width.
  AilShaderTable<uint32_t> SimdWidths;
};

// Enable() raises the flag itself and then adds one shader to the table. The inherited Disable()
// clears only the flag, so the entry stays and readers have to test the flag too.
struct AilSottrDisableShaderLoopUnroll_Enabled final : AilFeature_Enabled {
  void Enable() override;

  AilShaderTable<bool> Shaders;
};

// Destroying a pipeline state waits for the last submission of every queue.
struct AilWaitOnDestroyPSO_Enabled final : AilFeature_Enabled {
  // The two values belong together: a fence value can be waited for only on the sync object that
  // it was issued for.
  struct Submission {
    uint32_t SyncObject;
    uint64_t FenceValue;
  };

  std::mutex Mutex;  // Guards Submissions.
  // Holds at most one submission for each queue. The pointer serves as an identity and does not
  // keep the queue alive.
  std::map<const CommandQueue*, Submission> Submissions;
};

// A feature whose readers test a marker, which Disable() does not clear.
struct AilMarkerFeature : AilFeature_Enabled {
  // Sets the marker and not the flag, so IsEnabled() stays false after this call. Code that tests
  // IsEnabled() on such a feature would miss it.
  void Enable() override { Marker = true; }

  bool Marker = false;
};

struct AilOverrideDescriptorSize_Enable final : AilMarkerFeature {};
// The AilFeatureSet constructor tests this feature's Marker to decide whether to add the layering
// settings.
struct AilD3D9on12_Enabled final : AilMarkerFeature {};

// The markers are independent of the flag, and Enable() does not touch them. The D3D9on12 layering
// sets both markers without calling Enable(), so a reader cannot infer one from the other.
struct AilEnableAlternativeFloatingPointMode_Enabled final : AilFeature_Enabled {
  bool VertexMarker = false;
  bool PixelMarker = false;
};

// Each marker makes one operation reset the clear state of its target first.
struct AilInitializeClearColorSurface_Enabled final : AilFeature_Enabled {
  // Enable() leaves all three markers false, so a selection must also set those of the operations
  // it wants changed.
  bool OnRegionCopy = false;
  bool OnResourceCopy = false;
  bool OnRenderTargetClear = false;
};

// Plain switches.

struct AilDummyPageBacking_Enabled final : AilFeature_Enabled {
  // Passes a name so that Name() can identify the feature. A switch without such a constructor
  // answers NoName, which is "NONE".
  AilDummyPageBacking_Enabled() : AilFeature_Enabled("AilDummyPageBacking") {}
};
struct AilSurfaceStateHeapNullTypeInit_Enabled final : AilFeature_Enabled {
  AilSurfaceStateHeapNullTypeInit_Enabled()
      : AilFeature_Enabled("AilSurfaceStateHeapNullTypeInit") {}
};
struct AilDisableLowQualityFilter_Enabled final : AilFeature_Enabled {
  AilDisableLowQualityFilter_Enabled() : AilFeature_Enabled("AilDisableLowQualityFilter") {}
};
struct AilDisableControlApi_Enabled final : AilFeature_Enabled {
  AilDisableControlApi_Enabled() : AilFeature_Enabled("AilDisableControlApi") {}
};
struct AilFlushDataOnUavToCopyDest_Enabled final : AilFeature_Enabled {
  AilFlushDataOnUavToCopyDest_Enabled() : AilFeature_Enabled("AilFlushDataOnUavToCopyDest") {}
};
struct AilDisableGFXCache_Enabled final : AilFeature_Enabled {
  AilDisableGFXCache_Enabled() : AilFeature_Enabled("AilDisableGFXCache") {}
};
// From here on the switches pass no name, so Name() cannot tell them apart. Their behaviour is
// that of AilFeature_Enabled, and only the type differs.
struct AilRebindDescriptorTable_Enabled final : AilFeature_Enabled {};
struct AilDisableDepthBoundsTest_Enabled final : AilFeature_Enabled {};
struct AilDisableEUFusion_Enabled final : AilFeature_Enabled {};
struct AilDisableHiZ_Enabled final : AilFeature_Enabled {};
struct AilForceIntDivisionSW_Enabled final : AilFeature_Enabled {};
struct D3D12AilReportSmallerResourceDataSize_Enabled final : AilFeature_Enabled {};
struct AilInjectTileCacheFlush_Enabled final : AilFeature_Enabled {};
struct AilStarWarsBattlefront2_Enabled final : AilFeature_Enabled {};
struct AilEnableUploadHeapLocalMemory_Enabled final : AilFeature_Enabled {};
struct AilDynamicAilForceSkuWa_Enabled final : AilFeature_Enabled {};
struct AilDynamicAilForceSwWa_Enabled final : AilFeature_Enabled {};
struct AilDynamicAilForceCompilerWa_Enabled final : AilFeature_Enabled {};
struct AilDynamicAilShaderReplace_Enabled final : AilFeature_Enabled {};
struct AilDynamicAil_Enabled final : AilFeature_Enabled {};
struct AilDummyBarycentric_Enabled final : AilFeature_Enabled {};
struct VazAruroVidazide_Enabled final : AilFeature_Enabled {};
struct AilDisableEndToEndCompression_Enabled final : AilFeature_Enabled {};
struct AilCheckInputTopology_Enabled final : AilFeature_Enabled {};
struct AilDisableLoadingPSOLibrary_Enabled final : AilFeature_Enabled {};
struct AilForceSOLForceRenderingOn_Enabled final : AilFeature_Enabled {};
struct AilCopyDstUncached_Enabled final : AilFeature_Enabled {};
struct AilDisableVariableRateShading_Enabled final : AilFeature_Enabled {};
struct AilEnableICBPromotion_Enabled final : AilFeature_Enabled {};
struct AilRlmLegacyRecycler_Enabled final : AilFeature_Enabled {};

// Workarounds that this GPU generation does not need.

struct AilEldenRing_Disabled final : AilFeature_Disabled {};
// The base class leaves Enable() and Disable() empty, so IsEnabled() stays false even when a
// selection enables one of these. Bringing one to life takes a change of base class and not just a
// call.
struct AilRepairSamplerStateOffsetInPcb_Disabled final : AilFeature_Disabled {};
struct AilControlShaderReplace_Disabled final : AilFeature_Disabled {};
struct Ail3DMarkTimespyShaderReplace_Disabled final : AilFeature_Disabled {};
struct Ail3DMarkPortRoyalShaderReplace_Disabled final : AilFeature_Disabled {};
struct AilAsyncThreshold_Disabled final : AilFeature_Disabled {};
struct AilStatelessToBindlessSSH_Disabled final : AilFeature_Disabled {};
struct AilForceDivergentBarrierHandling_Disabled final : AilFeature_Disabled {};
struct AilForceHDCTypedReadForTextures_Disabled final : AilFeature_Disabled {};
// Not to be confused with AilSottrDisableShaderLoopUnroll_Enabled, which can be enabled and works
// through a table of shaders. This one is inert.
struct AilDisableLoopUnroll_Disabled final : AilFeature_Disabled {};
struct AilL3PartialWriteMergeTimer_Disabled final : AilFeature_Disabled {};
struct AilForzaSync_Disabled final : AilFeature_Disabled {};
struct AilDisableMetaCommand_Disabled final : AilFeature_Disabled {};
struct AilConstantFolding_Disabled final : AilFeature_Disabled {};
struct AilWoWShadowLands_Disabled final : AilFeature_Disabled {};
struct AilDisallowPixelScoreboardDisabling_Disabled final : AilFeature_Disabled {};
struct AilCompressNonRtDsTextures_Disabled final : AilFeature_Disabled {};
struct AilDisableVFBECache_Disabled final : AilFeature_Disabled {};
struct AilDisableMemOptForNegativeOffsetLoad_Disabled final : AilFeature_Disabled {};
struct AilDisableDispatchAlongY_Disabled final : AilFeature_Disabled {};
struct AilDisableStencilCompression_Disabled final : AilFeature_Disabled {};
struct AilDisableDepthCompressionFor16bppFormats_Disabled final : AilFeature_Disabled {};
struct AilRaytracingSWTiling_Disabled final : AilFeature_Disabled {};
struct AilRaytracingRemat_Disabled final : AilFeature_Disabled {};
struct AilDisableAnisotropicFiltering_Disabled final : AilFeature_Disabled {};
struct AilForceQuroPreSchedRPThreshold_Disabled final : AilFeature_Disabled {};
struct AilMinimumUpdateBVHScratchDataSize_Disabled final : AilFeature_Disabled {};
struct AilDisableRematOptimizationsCS_Disabled final : AilFeature_Disabled {};
struct AilWatchDogsLegion_Disabled final : AilFeature_Disabled {};
struct AilAliasingBarrierOnDiscard_Disabled final : AilFeature_Disabled {};
struct AilTexture3DAnisoWa_Disabled final : AilFeature_Disabled {};
struct AilRTForceGeoOnNullIndexBuffer_Disabled final : AilFeature_Disabled {};
struct AilDisableCPSOmaskWa_Disabled final : AilFeature_Disabled {};
struct AilLocalMemoryThrottling_Disabled final : AilFeature_Disabled {};
struct AilDriverManagedShaderCache_Disabled final : AilFeature_Disabled {};
struct AilCounterStrikeGo_Disabled final : AilFeature_Disabled {};
struct AilGuildWars2_Disabled final : AilFeature_Disabled {};
struct AilDisableHeapTier1ForFlatCCS_Disabled final : AilFeature_Disabled {};
struct AilCrossFireHD_Disabled final : AilFeature_Disabled {};
struct AilDisablePlacedResourcesFastClear_Disabled final : AilFeature_Disabled {};
struct AilForceSyncAfterEachSubmission_Disabled final : AilFeature_Disabled {};
struct AilEuropaUniversalis4_Disabled final : AilFeature_Disabled {};
struct AilDisableGeometryDistribution_Disabled final : AilFeature_Disabled {};
struct AilDisableSysmemInLocalPreference_Disabled final : AilFeature_Disabled {};
struct AilAllowLowerSimd_Disabled final : AilFeature_Disabled {};
struct AilSpiderManFlush_Disabled final : AilFeature_Disabled {};
struct AilDummyDrawBeforeViewPortStateChange_Disabled final : AilFeature_Disabled {};

}  // namespace TORVA
