/*
 * Exercises AilFeatureSet, which is built from the GPU's AdapterInfo and a callback that selects
 * features. Enabling a feature can change its own state, add a bit to the AilCompilerOptions
 * shared by the set, or switch other features on. The tests pass an empty callback where they
 * enable features by hand, and a real one where the selection itself is tested.
 */
#include <gmock/gmock.h>

#include <array>
#include <bit>
#include <string_view>
#include <utility>

#include "adapter/ail_feature_set.h"

namespace TORVA::test {
namespace {

TEST(AilFeatures, NothingIsSelectedByDefaultAndInertFeaturesStayOff) {
  const AdapterInfo info{.ProductFamily = 1210};
  AilFeatureSet features(info, {});
  EXPECT_EQ(features.AilCompilerOptions, 0u);
  EXPECT_FALSE(features.AilAllocationFlagsOverride.IsEnabled());
  EXPECT_FALSE(features.AilEnableUploadHeapLocalMemory.IsEnabled());
  EXPECT_TRUE(features.AilSottrDisableShaderLoopUnroll.Shaders.empty());
  EXPECT_EQ(features.AilDisableHiZ.Name(), "NONE");
  // The pairs hold references to the base class, as a copy would slice off the derived feature and
  // its Name. The strings need not equal the member names: AilVSCTrigFuncRangeReduction carries a
  // suffix, and AilDisableHiZ above is called NONE.
  const std::pair<const AilFeature_Base&, std::string_view> named[] = {
      {features.AilDummyPageBacking, "AilDummyPageBacking"},
      {features.AilSurfaceStateHeapNullTypeInit, "AilSurfaceStateHeapNullTypeInit"},
      {features.AilEnableShaderDoublePrecisionEmulation, "AilEnableShaderDoublePrecisionEmulation"},
      {features.AilForceShaderSimdness, "AilForceShaderSimdness"},
      {features.AilForceTypedUAVEmulation, "AilForceTypedUAVEmulation"},
      {features.AilVertexShaderMadMatch, "AilVertexShaderMadMatch"},
      {features.AilDisableLowQualityFilter, "AilDisableLowQualityFilter"},
      {features.AilDisableControlApi, "AilDisableControlApi"},
      {features.AilFlushDataOnUavToCopyDest, "AilFlushDataOnUavToCopyDest"},
      {features.AilVSCTrigFuncRangeReduction, "AilVSCTrigFuncRangeReduction_Enabled"},
      {features.AilDisableGFXCache, "AilDisableGFXCache"}};
  for (const auto& [feature, name] : named) EXPECT_EQ(feature.Name(), name);

  // Enabling this feature has no effect, and the call must still be accepted.
  features.AilDisableLoopUnroll.Enable();
  EXPECT_FALSE(features.AilDisableLoopUnroll.IsEnabled());
}

TEST(AilFeatures, CompilerOptionsFollowEnableAndOutlastDisable) {
  for (const bool needsEmulation : {false, true}) {
    const AdapterInfo info{.Features = {.NeedsDoubleEmulation = needsEmulation}};
    AilFeatureSet features(info, {});
    // An Option of zero marks a feature that adds no compiler bit. For double precision emulation
    // this depends on the GPU: without the need for emulation, Enable does nothing.
    const struct {
      AilFeature_Base& Feature;
      uint64_t Option;
    } cases[] = {{features.AilVSCTrigFuncRangeReduction, 0x4},
                 {features.AilEnableShaderDoublePrecisionEmulation, needsEmulation ? 0x800u : 0},
                 {features.AilForceTypedUAVEmulation, 0x40000},
                 {features.AilVertexShaderMadMatch, 0x400000},
                 {features.AilDisableHiZ, 0}};
    for (const auto& [feature, option] : cases) {
      // The 1 stands for an option set earlier. The last check expects it beside the new bit, 5
      // for the option 0x4, so Enable has to add its bit and not overwrite the word, and Disable
      // has to leave both.
      features.AilCompilerOptions = 1;
      feature.Enable();
      // AilDisableHiZ is the exception: it becomes enabled without adding an option.
      EXPECT_EQ(feature.IsEnabled(), option != 0 || &feature == &features.AilDisableHiZ);
      feature.Disable();
      EXPECT_FALSE(feature.IsEnabled());
      EXPECT_EQ(features.AilCompilerOptions, 1 | option);
    }
  }
}

TEST(AilFeatures, LoopUnrollTableGetsOneEntryAndKeepsItsValue) {
  constexpr auto Shader = std::bit_cast<ShaderHash>(
      std::array<uint8_t, 16>{0x00, 0x70, 0x3F, 0x60, 0x1E, 0x46, 0x70, 0x50, 0x57, 0x62, 0x84,
                              0x67, 0xB6, 0x09, 0x41, 0xF1});
  AilSottrDisableShaderLoopUnroll_Enabled feature;
  feature.Enable();
  EXPECT_THAT(feature.Shaders, testing::ElementsAre(testing::Pair(Shader, true)));
  // A value changed by hand must survive the second Enable, which may insert a missing entry but
  // not assign to an existing one.
  feature.Shaders[Shader] = false;
  feature.Enable();
  EXPECT_THAT(feature.Shaders, testing::ElementsAre(testing::Pair(Shader, false)));
}

TEST(AilFeatures, TheTranslationLayerBringsItsWorkaroundsAlong) {
  // The first two rows differ by one in Balance and lie on either side of the limit for local
  // upload heaps. The third has a balance above that limit and is still refused because of its
  // family.
  const struct {
    int32_t Family;
    int64_t Balance;
    bool LocalUploadHeaps;
  } cases[] = {{1210, -209715200, true}, {1210, -209715201, false}, {33, 0, false}};
  for (const auto& [family, balance, localUploadHeaps] : cases) {
    const AdapterInfo info{.ProductFamily = family, .LocalMemoryBalance = balance};
    const AilFeatureSet features(info, [](AilFeatureSet& set) { set.AilD3D9on12.Enable(); });
    EXPECT_TRUE(features.AilD3D9on12.Marker);
    // The feature records its selection in Marker alone, so IsEnabled cannot be used to ask for
    // it.
    EXPECT_FALSE(features.AilD3D9on12.IsEnabled());
    EXPECT_EQ(features.AilEnableUploadHeapLocalMemory.IsEnabled(), localUploadHeaps);
    EXPECT_TRUE(features.AilAllocationFlagsOverride.IsEnabled());
    EXPECT_TRUE(features.AilEnableAlternativeFloatingPointMode.VertexMarker);
    EXPECT_TRUE(features.AilEnableAlternativeFloatingPointMode.PixelMarker);
    // Bit 35 is set, so the options must be kept in a 64-bit value all the way.
    EXPECT_EQ(features.AilCompilerOptions, 0x8'0000'0000u);
  }
}

}  // namespace
}  // namespace TORVA::test
