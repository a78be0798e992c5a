// The hardware's description of a sampler, as descriptors and static samplers hold it.
#pragma once

#include <cstdint>

#include "hw/command.h"
#include "hw/output_commands.h"

namespace TORVA::hw {

// Packs a sampler into four dwords: filters and bias in the first, the range of detail levels in
// the second, the border colour in the third, and addressing, anisotropy and reduction in the
// fourth. The enums hold the codes that the typed fields take.
enum class MapFilter : uint32_t { Point = 0, Linear = 1, Anisotropic = 2 };
enum class MipFilter : uint32_t { Point = 1, Linear = 3 };
enum class AddressControl : uint32_t {
  Wrap = 0,
  Mirror = 1,
  Clamp = 2,
  Border = 4,
  MirrorOnce = 5
};
enum class Reduction : uint32_t { Standard, Comparison, Minimum, Maximum };

// Levels of detail are fixed point with 8 fraction bits. Starts with the two mode bits that every
// sampler has.
struct SamplerState : State<4> {
  static constexpr Field<0, 0> AnisotropicAlgorithm{};
  // Thirteen bits in two's complement run from -16 to just under 16. A bias of -1.5 is -384,
  // stored as 0x1E80.
  static constexpr Field<0, 13, 1> LodBias{};  // signed
  static constexpr Field<0, 16, 14, MapFilter> MinFilter{};
  static constexpr Field<0, 19, 17, MapFilter> MagFilter{};
  static constexpr Field<0, 21, 20, MipFilter> MipMode{};
  static constexpr Field<1, 0> CubeControlMode{};
  static constexpr Field<1, 3, 1, CompareFunction> ShadowFunction{};
  static constexpr Field<1, 19, 8> MaxLod{};
  static constexpr Field<1, 31, 20> MinLod{};
  static constexpr Field<2, 0> LodClampMagnification{};
  static constexpr Field<2, 2> NullTexelWeight{};
  static constexpr Field<2, 3> BorderTexelWeight{};
  // The border colour is 64-byte aligned, so the low six bits of its offset are free for the flags
  // above.
  static constexpr OffsetField<2, 6, 23> BorderColorOffset{};
  // The coordinates lie in reverse, with W lowest and U highest.
  static constexpr Field<3, 2, 0, AddressControl> AddressW{};
  static constexpr Field<3, 5, 3, AddressControl> AddressV{};
  static constexpr Field<3, 8, 6, AddressControl> AddressU{};
  static constexpr Field<3, 9> ReductionEnable{};
  static constexpr FieldArray<3, 1, 3, 2, 13> MinRounding{};  // R, V, U
  static constexpr FieldArray<3, 1, 3, 2, 14> MagRounding{};
  static constexpr Field<3, 21, 19> MaxAnisotropy{};
  static constexpr Field<3, 23, 22, Reduction> ReductionType{};

  constexpr SamplerState() {
    Set(CubeControlMode);
    Set(LodClampMagnification);
  }

  constexpr void SetRounding(bool min, bool mag) {
    for (size_t coordinate = 0; coordinate < MinRounding.Size; ++coordinate) {
      // The bits interleave: 13, 15 and 17 are for minification and 14, 16 and 18 for
      // magnification, so one choice reaches all three coordinates.
      Set(MinRounding[coordinate], min);
      Set(MagRounding[coordinate], mag);
    }
  }
};

}  // namespace TORVA::hw
