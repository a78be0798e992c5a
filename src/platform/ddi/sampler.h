// The runtime's description of a sampler.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ddi/comparison_func.h"

namespace TORVA {

// Describes how a texture is sampled: a filter packed into 32 bits, an address mode for each axis,
// and the LOD and comparison settings. SamplingRules holds what sampler descriptors and static
// samplers share, so its helpers serve both.
enum class FilterType : uint32_t { Point = 0, Linear = 1 };
enum class FilterReduction : uint32_t { Standard = 0, Comparison = 1, Minimum = 2, Maximum = 3 };

// The fields fill 32 bits from the lowest up. For example, 0x55 sets Mip, Mag and Min to Linear
// and the anisotropic bit, with Standard reduction.
struct SamplerFilter {
  FilterType Mip : 2;
  FilterType Mag : 2;
  FilterType Min : 2;
  uint32_t Anisotropic : 1;
  FilterReduction Reduction : 2;
  uint32_t Reserved : 23;

  bool IsTrilinear() const {
    return Mip == FilterType::Linear && Mag == FilterType::Linear && Min == FilterType::Linear;
  }
  // The anisotropic bit counts only when all three filters are linear.
  bool IsAnisotropic() const { return Anisotropic && IsTrilinear(); }
};
static_assert(sizeof(SamplerFilter) == 4);

enum class AddressMode : uint32_t { Wrap = 1, Mirror, Clamp, Border, MirrorOnce };

// How a sampler descriptor and a static sampler both begin.
struct SamplingRules {
  SamplerFilter Filter;
  AddressMode AddressU;
  AddressMode AddressV;
  AddressMode AddressW;
  float MipLODBias;
  uint32_t MaxAnisotropy;
  ComparisonFunc Comparison;

  // One axis in Border mode is enough to make the border color matter.
  bool UsesBorder() const {
    return AddressU == AddressMode::Border || AddressV == AddressMode::Border ||
           AddressW == AddressMode::Border;
  }
};

struct SamplerDesc {
  SamplingRules Rules;
  std::array<float, 4> BorderColor;
  float MinLOD;
  float MaxLOD;
};
// The seven 4-byte rules take 28 bytes. StaticSampler is also 52 bytes long but holds an enum
// where this has four floats, so equal size does not make them interchangeable.
static_assert(offsetof(SamplerDesc, BorderColor) == 28 && sizeof(SamplerDesc) == 52);

struct CreateSamplerArgs {
  const SamplerDesc* Desc;
};

}  // namespace TORVA
