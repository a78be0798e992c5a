// The build options of the convolution's main kernels: the defines that carry the geometry, the
// tiling, the data types and the fused activation. The text and order of the defines are also
// the cache key of the main kernel.

#pragma once

#include <string>

#include "ml/metacommand/convolution_plan.h"

namespace TORVA {

// The output block of the blocked-outputs family, from the strides and the filter.
struct OutputBlock {
  uint32_t Width, Height, Prefetch;
  uint32_t InputBlockWidth, InputBlockArraySize;
  uint32_t Leftovers;  // Output channels that pad the last block of 16.
};

struct GemmLikeTiling {
  uint32_t SubGroupSize;
  bool Leftovers;  // The work items of the last sub-group do not all have pixels.
  uint32_t GlobalSizeX;
};

// The input as the main kernel reads it: the padded copy when there is one.
const MetaCommandTensorDesc& InputAsRead(const ConvolutionDesc& desc,
                                         const ConvolutionGeometry& geometry);
uint32_t PerGroup(uint64_t count, uint64_t groups);

std::string BlockedOutputsOptions(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry,
                                  const ConvolutionLayout& layout, const OutputBlock& block);
std::string GemmLikeOptions(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry,
                            const ConvolutionLayout& layout, const GemmLikeTiling& tiling);
std::string WinogradOptions(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry,
                            const ConvolutionLayout& layout);

}  // namespace TORVA
