// The convolution's decisions, made once at creation: which of four kernel families computes it,
// the passes that prepare its input and weights, the options, groups and arguments of each
// kernel, and where its data lies in the persistent and temporary resources.
//
// The families: a direct convolution over weights in blocks of 16 output channels (the general
// fallback); a direct convolution organised as a tiled matrix product, for measured shapes; a
// matrix product over the input expanded to columns, for single NCHW images; and a Winograd
// convolution for 3x3 filters on channel-last input.

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ml/metacommand/convolution_desc.h"
#include "ml/metacommand/kernel_plan.h"

namespace TORVA {

inline constexpr uint64_t FloatData = static_cast<uint64_t>(TensorDataType::Float32);
inline constexpr uint64_t HalfData = static_cast<uint64_t>(TensorDataType::Float16);

enum class ConvolutionFamily : uint32_t {
  None = 0,
  BlockedOutputs = 1,  // Weights in blocks of 16 output channels.
  GemmLike = 2,
  GemmBased = 3,
  Winograd = 8,
};

enum class WeightReorder : uint32_t {
  None = 0,
  OutputBlocks16 = 1,
  GemmLikeFloat = 7,
  GemmLikeHalf = 8,
  Winograd = 11,  // Eight transformed values for each filter row.
};

enum class InputTransform : uint32_t { None = 0, ExpandToColumns = 1, PaddedCopy = 2 };

// A planned kernel and the bytes that it is cached under.
struct KeyedKernel {
  KernelPlan Plan;
  std::string Key;
};

// What the family setups decide, and what the option writers and the passes read of it.
struct ConvolutionLayout {
  ConvolutionFamily Family = ConvolutionFamily::None;
  WeightReorder Reorder = WeightReorder::None;
  InputTransform Transform = InputTransform::None;
  bool OutputMask = false;          // The main kernel masks the unpadded input.
  bool WinogradParameters = false;  // A 64-byte parameter block lies in the persistent resource.
  // In elements of the filter's type; for the Winograd family in 4-byte elements, its weights
  // being half.
  uint32_t FilterOffset = 0;
  uint32_t WinogradParameterOffset = 0;
  uint32_t BiasOffset = 0;  // Of a managed bias, in the persistent resource.
};

struct ConvolutionPlan {
  ConvolutionGeometry Geometry;  // With the padded input in the order that the family reads.
  ConvolutionLayout Layout;
  KeyedKernel Main;
  std::optional<KeyedKernel> Transform, Reorder, Copy, Mask, WinogradParameters;
  bool ExecutePrePass = false;  // A pass runs before the main kernel at every execution.
  uint64_t ExpandToColumnsBytes = 0;
  uint64_t ReorderedWeightsBytes = 0;
  uint64_t PersistentBytes = 0;
  uint64_t TemporaryBytes = 0;
};

// Refuses with DXGI_ERROR_UNSUPPORTED a convolution that no family serves.
ConvolutionPlan PlanConvolution(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry,
                                const AdapterInfo& info);

// The parts that the shapes measured here never reach, for whoever checks them alone.
std::optional<KeyedKernel> PlanGemmLikeKernel(const ConvolutionDesc& desc,
                                              const ConvolutionGeometry& geometry,
                                              ConvolutionLayout& layout);
KeyedKernel PlanMaskKernel(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry);

// The 24 words that describe a weight reorder; they are also its cache key.
struct WeightReorderRecord {
  uint32_t InputSizeX, InputSizeY, InputOffset, InputXPitch, InputYPitch, InputFeaturePitch,
      InputFeatureCount, InputIfmPitch, InputOfmPitch;
  uint32_t OutputSizeX, OutputSizeY, OutputOffset, OutputXPitch, OutputYPitch, OutputFeaturePitch,
      OutputFeatureCount, OutputIfmPitch, OutputOfmPitch;
  uint32_t InputDimensions, OutputDimensions, SubGroupSize, Half, Float32Weights, Kind;
};
static_assert(sizeof(WeightReorderRecord) == 96);

WeightReorderRecord FillWeightReorderRecord(const MetaCommandTensorDesc& filter, WeightReorder kind,
                                            uint32_t filterOffset);
// Refuses with DXGI_ERROR_UNSUPPORTED a kind that the reorder kernel has no layout for.
std::string WeightReorderOptions(const WeightReorderRecord& record);

// The elements of the input that a padded-copy pass and a mask reach, by the plan's rules.
uint32_t MaskLength(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry);

}  // namespace TORVA
