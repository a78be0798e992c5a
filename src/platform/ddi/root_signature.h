// The runtime's description of a root signature. The plain names are version 1.1, which is also the
// form that the shader compiler takes; interface 12.2 passes version 1.0.

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ddi/sampler.h"

namespace TORVA {

// Describes a root signature as a tree of plain records laid out byte for byte as the runtime
// passes them. A creation record points to a description, which points to an array of parameters
// and an array of static samplers; a parameter may in turn point to an array of descriptor ranges.
// The templates let both versions share one shape, differing in the range and view records they
// are built from. None of these records frees what it points to.
enum class RootParameterType : uint32_t {
  DescriptorTable,
  Constants,
  ConstantBufferView,
  ShaderResourceView,
  UnorderedAccessView,
};

// A parameter names one stage or All. The values are not bits to combine: Vertex | Hull would be 1
// | 2 = 3, which is Domain.
enum class ShaderVisibility : uint32_t {
  All,
  Vertex,
  Hull,
  Domain,
  Geometry,
  Pixel,
  Amplification,
  Mesh,
};

// The order differs from that of RootParameterType, so values must not be cast across: 3 is
// Sampler here but ShaderResourceView there.
enum class DescriptorRangeType : uint32_t {
  ShaderResource,
  UnorderedAccess,
  ConstantBuffer,
  Sampler
};

enum class StaticBorderColor : uint32_t { TransparentBlack, OpaqueBlack, OpaqueWhite };

struct DescriptorRange {
  DescriptorRangeType RangeType;
  uint32_t NumDescriptors;
  uint32_t BaseShaderRegister;
  uint32_t RegisterSpace;
  uint32_t Flags;
  uint32_t OffsetInDescriptorsFromTableStart;
};
static_assert(sizeof(DescriptorRange) == 24);

// Without Flags, the table offset sits at byte 16 instead of 20, and an array steps by 20 bytes
// instead of 24. Reading one version's array as the other goes wrong from the first element.
struct DescriptorRange_0001 {
  DescriptorRangeType RangeType;
  uint32_t NumDescriptors;
  uint32_t BaseShaderRegister;
  uint32_t RegisterSpace;
  uint32_t OffsetInDescriptorsFromTableStart;
};
static_assert(sizeof(DescriptorRange_0001) == 20);

template <class Range>
struct RootDescriptorTable {
  uint32_t NumDescriptorRanges;
  const Range* DescriptorRanges;

  // The count is used as it stands, so a null pointer must come with a count of 0.
  std::span<const Range> Ranges() const { return {DescriptorRanges, NumDescriptorRanges}; }
};

struct RootConstants {
  uint32_t ShaderRegister;
  uint32_t RegisterSpace;
  uint32_t Num32BitValues;
};

struct RootDescriptor {
  uint32_t ShaderRegister;
  uint32_t RegisterSpace;
  uint32_t Flags;
};

struct RootDescriptor_0001 {
  uint32_t ShaderRegister;
  uint32_t RegisterSpace;
};

template <class Range, class View>
struct BasicRootParameter {
  RootParameterType ParameterType;
  // ParameterType tells which member is valid; the three view types all use Descriptor.
  union {
    RootDescriptorTable<Range> DescriptorTable;
    RootConstants Constants;
    View Descriptor;
  };
  ShaderVisibility Visibility;
};

using RootParameter = BasicRootParameter<DescriptorRange, RootDescriptor>;
using RootParameter_0001 = BasicRootParameter<DescriptorRange_0001, RootDescriptor_0001>;
// The pointer in the table aligns the union to 8, so it fills bytes 8 to 23. Visibility follows at
// 24, and the end at 28 is rounded up to 32.
static_assert(offsetof(RootParameter, Visibility) == 24 && sizeof(RootParameter) == 32);

struct StaticSampler {
  SamplingRules Rules;
  StaticBorderColor BorderColor;
  float MinLOD;
  float MaxLOD;
  uint32_t ShaderRegister;
  uint32_t RegisterSpace;
  ShaderVisibility Visibility;
};
static_assert(sizeof(StaticSampler) == 52);

template <class Parameter>
struct BasicRootSignatureDesc {
  uint32_t NumParameters;
  const Parameter* RootParameters;
  uint32_t NumStaticSamplers;
  const StaticSampler* StaticSamplers;
  uint32_t Flags;

  // A null array gives an empty span whatever the count says. Samplers() makes no such check.
  std::span<const Parameter> Parameters() const {
    return {RootParameters, RootParameters ? NumParameters : 0};
  }
  std::span<const StaticSampler> Samplers() const { return {StaticSamplers, NumStaticSamplers}; }
};

using RootSignatureDesc = BasicRootSignatureDesc<RootParameter>;
using RootSignatureDesc_0001 = BasicRootSignatureDesc<RootParameter_0001>;

struct CreateRootSignatureArgs {
  uint32_t Version;  // Not read: the description is always version 1.1.
  const RootSignatureDesc* Desc;
  uint32_t NodeMask;
};
static_assert(offsetof(CreateRootSignatureArgs, Desc) == 8);

struct CreateRootSignatureArgs_Ddi12_2 {
  const RootSignatureDesc_0001* Desc;
  uint32_t NodeMask;
};

}  // namespace TORVA
