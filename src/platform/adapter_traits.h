// The constants that identify the one GPU generation of this build and the products within it.

#pragma once

#include <array>
#include <cstdint>

namespace TORVA {

struct AdapterTraits_Vela2 {
  // Values of AdapterInfo::ProductFamily.

  // Has its own cache partitioning, URB formulas, slice hashing and buffer cache policies.
  static constexpr int32_t ProductFamilyA = 1210;
  // The first family whose waves are 8 to 32 lanes wide instead of always 16.
  static constexpr int32_t ProductFamilyB = 1272;
  // Reports no 64-bit integer operations to runtimes that know no 16-bit ones.
  static constexpr int32_t ProductFamilyC = 1250;
  // Like family A, needs no special layout for presentable resources.
  static constexpr int32_t ProductFamilyD = 34;
  // Hashes pixels over its subslices. Family A shares its tuned machine-learning kernels.
  static constexpr int32_t ProductFamilySubsliceHashing = 33;
  // The first family with grouped convolutions and channel-last pooling.
  static constexpr int32_t ProductFamilyChannelLast = 1270;
  // The first family without SIMD8 kernels and legacy memory intrinsics.
  static constexpr int32_t ProductFamilyWithoutSimd8 = 1274;

  // The families that flush before a compute binding table and mark their copy descriptions.
  static constexpr bool IsComputeFlushFamily(int32_t productFamily) {
    return productFamily >= 36 && productFamily <= 38;
  }

  // The devices, by the low half of their identifier, with the wider vendor extension.
  static constexpr std::array<uint16_t, 2> ExtendedInterfaceDevices{0x7A10, 0x7A11};

  // What the vendor extension reports. The build number is made of the version's last two parts.
  static constexpr char DriverVersion[14] = "12.0.100.1024";
  static constexpr uint32_t DriverBuildNumber = 100 * 10000 + 1024;

  // Thresholds of AdapterInfo::CoreFamily.

  // From here on the layout library keeps state for each device.
  static constexpr int32_t CoreFamilyPerDeviceSetup = 12;
  // From here on pipelines are never compiled in the background.
  static constexpr int32_t CoreFamilyWithoutBackgroundCompile = 3081;

  // Enters the keys of stored kernels, so it must be the same in every process.
  static constexpr std::array<uint64_t, 2> CacheKeyWords{0x0000'0041'5652'4F54,
                                                         0x0000'0032'616C'6556};
};

inline constexpr int32_t ProductFamilyA = AdapterTraits_Vela2::ProductFamilyA;
inline constexpr int32_t ProductFamilyB = AdapterTraits_Vela2::ProductFamilyB;
inline constexpr int32_t ProductFamilyC = AdapterTraits_Vela2::ProductFamilyC;
inline constexpr int32_t ProductFamilyD = AdapterTraits_Vela2::ProductFamilyD;

}  // namespace TORVA
