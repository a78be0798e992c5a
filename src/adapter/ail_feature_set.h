// The adapter's per-application workarounds ("AIL" features).
//
// Features are chosen while the set is constructed, because the shader compiler is told of them
// right afterwards. From then on they are read from any thread without a lock.

#pragma once

#include <cstdint>
#include <functional>

#include "adapter/ail_catalogue.h"

namespace TORVA {

// Declared ahead because AilFeatureSelection takes a reference to the set.
class AilFeatureSet;

// Switches on the features that the running application needs. Empty for none.
using AilFeatureSelection = std::function<void(AilFeatureSet&)>;

// Holds one object for each feature, all of them off until the constructor body runs the
// selection. Some members refer to others of the same set, so the order of declaration matters.
// The atomic flags make the set impossible to copy or move, which keeps those references valid.
class AilFeatureSet {
  // Must stay ahead of the features, because two of them bind to it in their initialisers and a
  // reference cannot be used before it is bound. The adapter info itself must outlive the set.
  const AdapterInfo& m_info;

 public:
  // An empty `select` is skipped, since calling an empty std::function throws. Otherwise it
  // receives a set whose members are all initialised, and may enable features or fill their tables
  // directly.
  AilFeatureSet(const AdapterInfo& info, const AilFeatureSelection& select);

  // AilCompilerOption bits, for the shader compiler's initialisation.
  uint64_t AilCompilerOptions = 0;

  // Inert members take the same calls as the others, so a selection may enable one without a
  // special case, and nothing changes.
  AilEldenRing_Disabled AilEldenRing;
  AilRebindDescriptorTable_Enabled AilRebindDescriptorTable;
  AilRepairSamplerStateOffsetInPcb_Disabled AilRepairSamplerStateOffsetInPcb;
  AilDummyPageBacking_Enabled AilDummyPageBacking;
  AilDisableDepthBoundsTest_Enabled AilDisableDepthBoundsTest;
  AilSurfaceStateHeapNullTypeInit_Enabled AilSurfaceStateHeapNullTypeInit;
  // Bound to this set's own option word, where a successful Enable() leaves its bit.
  AilEnableShaderDoublePrecisionEmulation_Enabled AilEnableShaderDoublePrecisionEmulation{
      m_info, AilCompilerOptions};
  AilDisableEUFusion_Enabled AilDisableEUFusion;
  AilDisableHiZ_Enabled AilDisableHiZ;
  AilForceIntDivisionSW_Enabled AilForceIntDivisionSW;
  D3D12AilReportSmallerResourceDataSize_Enabled D3D12AilReportSmallerResourceDataSize;
  AilInitializeClearColorSurface_Enabled AilInitializeClearColorSurface;
  AilInjectTileCacheFlush_Enabled AilInjectTileCacheFlush;
  AilStarWarsBattlefront2_Enabled AilStarWarsBattlefront2;
  AilControlShaderReplace_Disabled AilControlShaderReplace;
  Ail3DMarkTimespyShaderReplace_Disabled Ail3DMarkTimespyShaderReplace;
  Ail3DMarkPortRoyalShaderReplace_Disabled Ail3DMarkPortRoyalShaderReplace;
  AilAsyncThreshold_Disabled AilAsyncThreshold;
  // A selection can enable it directly. The D3D9on12 layering does so only for IsFamilyA()
  // hardware whose LocalMemoryBalance is at least -200 MiB.
  AilEnableUploadHeapLocalMemory_Enabled AilEnableUploadHeapLocalMemory;
  // Its SimdWidths table must be filled during selection too, because later lookups take no lock.
  AilForceShaderSimdness_Enabled AilForceShaderSimdness;
  AilDynamicAilForceSkuWa_Enabled AilDynamicAilForceSkuWa;
  AilDynamicAilForceSwWa_Enabled AilDynamicAilForceSwWa;
  AilDynamicAilForceCompilerWa_Enabled AilDynamicAilForceCompilerWa;
  AilDynamicAilShaderReplace_Enabled AilDynamicAilShaderReplace;
  AilDynamicAil_Enabled AilDynamicAil;
  // Uses the general class directly, so Name() answers "NONE". The D3D9on12 layering enables it on
  // all hardware.
  AilFeature_Enabled AilAllocationFlagsOverride;
  AilStatelessToBindlessSSH_Disabled AilStatelessToBindlessSSH;
  // A request can be declined by the hardware test, so look at IsEnabled() afterwards and do not
  // assume that it took effect.
  AilForceTypedUAVEmulation_Enabled AilForceTypedUAVEmulation{m_info, AilCompilerOptions};
  AilForceDivergentBarrierHandling_Disabled AilForceDivergentBarrierHandling;
  AilDummyBarycentric_Enabled AilDummyBarycentric;
  AilForceHDCTypedReadForTextures_Disabled AilForceHDCTypedReadForTextures;
  AilDisableLoopUnroll_Disabled AilDisableLoopUnroll;
  AilL3PartialWriteMergeTimer_Disabled AilL3PartialWriteMergeTimer;
  AilForzaSync_Disabled AilForzaSync;
  AilDisableMetaCommand_Disabled AilDisableMetaCommand;
  AilConstantFolding_Disabled AilConstantFolding;
  AilWoWShadowLands_Disabled AilWoWShadowLands;
  AilDisallowPixelScoreboardDisabling_Disabled AilDisallowPixelScoreboardDisabling;
  VazAruroVidazide_Enabled VazAruroVidazide;
  AilCompressNonRtDsTextures_Disabled AilCompressNonRtDsTextures;
  AilDisableVFBECache_Disabled AilDisableVFBECache;
  // Needs only the option word, as nothing about the adapter is tested.
  AilVertexShaderMadMatch_Enabled AilVertexShaderMadMatch{AilCompilerOptions};
  AilDisableMemOptForNegativeOffsetLoad_Disabled AilDisableMemOptForNegativeOffsetLoad;
  AilDisableDispatchAlongY_Disabled AilDisableDispatchAlongY;
  AilSottrDisableShaderLoopUnroll_Enabled AilSottrDisableShaderLoopUnroll;
  AilDisableStencilCompression_Disabled AilDisableStencilCompression;
  AilDisableDepthCompressionFor16bppFormats_Disabled AilDisableDepthCompressionFor16bppFormats;
  AilRaytracingSWTiling_Disabled AilRaytracingSWTiling;
  AilRaytracingRemat_Disabled AilRaytracingRemat;
  AilDisableAnisotropicFiltering_Disabled AilDisableAnisotropicFiltering;
  AilForceQuroPreSchedRPThreshold_Disabled AilForceQuroPreSchedRPThreshold;
  AilMinimumUpdateBVHScratchDataSize_Disabled AilMinimumUpdateBVHScratchDataSize;
  AilDisableRematOptimizationsCS_Disabled AilDisableRematOptimizationsCS;
  AilWatchDogsLegion_Disabled AilWatchDogsLegion;
  AilAliasingBarrierOnDiscard_Disabled AilAliasingBarrierOnDiscard;
  AilTexture3DAnisoWa_Disabled AilTexture3DAnisoWa;
  AilDisableLowQualityFilter_Enabled AilDisableLowQualityFilter;
  AilRTForceGeoOnNullIndexBuffer_Disabled AilRTForceGeoOnNullIndexBuffer;
  AilDisableCPSOmaskWa_Disabled AilDisableCPSOmaskWa;
  AilLocalMemoryThrottling_Disabled AilLocalMemoryThrottling;
  AilDriverManagedShaderCache_Disabled AilDriverManagedShaderCache;
  AilCounterStrikeGo_Disabled AilCounterStrikeGo;
  AilGuildWars2_Disabled AilGuildWars2;
  AilDisableHeapTier1ForFlatCCS_Disabled AilDisableHeapTier1ForFlatCCS;
  AilDisableControlApi_Enabled AilDisableControlApi;
  AilCrossFireHD_Disabled AilCrossFireHD;
  AilDisablePlacedResourcesFastClear_Disabled AilDisablePlacedResourcesFastClear;
  // Has the same type as AilAllocationFlagsOverride and AilCapsOverride, so only the member name
  // tells the three apart.
  AilFeature_Enabled AilResourceFlagOverride;
  AilForceSyncAfterEachSubmission_Disabled AilForceSyncAfterEachSubmission;
  AilDisableEndToEndCompression_Enabled AilDisableEndToEndCompression;
  AilEuropaUniversalis4_Disabled AilEuropaUniversalis4;
  AilFeature_Enabled AilCapsOverride;
  // An exception to reading without a lock: its Submissions map may be touched only while its
  // Mutex is held.
  AilWaitOnDestroyPSO_Enabled AilWaitOnDestroyPSO;
  AilCheckInputTopology_Enabled AilCheckInputTopology;
  AilDisableLoadingPSOLibrary_Enabled AilDisableLoadingPSOLibrary;
  AilDisableGeometryDistribution_Disabled AilDisableGeometryDistribution;
  AilForceSOLForceRenderingOn_Enabled AilForceSOLForceRenderingOn;
  // After the layering both markers are set while IsEnabled() remains as the selection left it.
  AilEnableAlternativeFloatingPointMode_Enabled AilEnableAlternativeFloatingPointMode;
  AilCopyDstUncached_Enabled AilCopyDstUncached;
  AilFlushDataOnUavToCopyDest_Enabled AilFlushDataOnUavToCopyDest;
  AilDisableSysmemInLocalPreference_Disabled AilDisableSysmemInLocalPreference;
  AilAllowLowerSimd_Disabled AilAllowLowerSimd;
  AilOverrideDescriptorSize_Enable AilOverrideDescriptorSize;
  // The constructor reads the marker once, after the selection returns. Setting it later does not
  // add the layering settings.
  AilD3D9on12_Enabled AilD3D9on12;
  AilSpiderManFlush_Disabled AilSpiderManFlush;
  AilDummyDrawBeforeViewPortStateChange_Disabled AilDummyDrawBeforeViewPortStateChange;
  AilVSCTrigFuncRangeReduction_Enabled AilVSCTrigFuncRangeReduction{AilCompilerOptions};
  AilDisableVariableRateShading_Enabled AilDisableVariableRateShading;
  AilEnableICBPromotion_Enabled AilEnableICBPromotion;
  AilDisableGFXCache_Enabled AilDisableGFXCache;
  AilRlmLegacyRecycler_Enabled AilRlmLegacyRecycler;

 private:
  // Runs last in the constructor and only adds to what the selection chose. An options word of 4,
  // for instance, becomes 4 | 1 << 35.
  void ApplyD3D9on12Layering();
};

}  // namespace TORVA
