// The convolution's description after creation has checked it: what the kernels can serve, the
// strides that the application left out, the filter window and whether the input needs a padded
// copy before the convolution reads it.

#pragma once

#include <cstdint>

#include "ml/metacommand/descriptions.h"
#include "platform/adapter_info.h"

namespace TORVA {

// Throws DXGI_ERROR_UNSUPPORTED, or E_INVALIDARG for too few channels of an ungrouped
// convolution. A precision above FLOAT16 is refused: the kernels compute in floating point.
void ValidateConvolution(const ConvolutionDesc& desc, const AdapterInfo& info);

// Whether the combination of the tensors' layouts and the precision can be served here.
bool IsConvolutionLayoutSupported(const ConvolutionDesc& desc, const AdapterInfo& info);

// The padded copy of the input: a packed NCHW tensor whose rows and channel planes have room
// for the padding on both sides and for every element that the filter window reaches.
struct InputPadding {
  bool Needed = false;
  MetaCommandTensorDesc Padded{};  // Meaningful only when it is needed.
};

struct ConvolutionGeometry {
  uint64_t FilterWidth = 0, FilterHeight = 0, FilterDepth = 0;
  InputPadding Input;
};

// Fills the missing strides of the description's tensors, and answers the filter window and
// the input's padding.
ConvolutionGeometry ResolveConvolution(ConvolutionDesc& desc);

InputPadding PlanInputPadding(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry);

}  // namespace TORVA
