// Whether the kernels of a description stay inside its tensors. Validation decides what the
// operators support; these checks, which run after it, refuse with E_INVALIDARG a description
// whose tensors do not fit together: one whose kernels, walking the extents that the description
// gives them, would read or write past a tensor; one that asks a kernel to read a tensor in a way
// it does not (an unknown transform, a window past the filter) or to divide by 0; and one whose
// sizes, spans or offsets do not fit the words that size the buffers or that the kernels index
// with.

#pragma once

#include "ml/metacommand/descriptions.h"

namespace TORVA {

struct ConvolutionGeometry;

// Each takes the description as the kernels get it, with its strides filled.
void CheckGemmShapes(const GemmDesc& desc);
void CheckMvnShapes(const MvnDesc& desc);
void CheckPoolingShapes(const PoolingDesc& desc);
void CheckLstmShapes(const LstmDesc& desc);
void CheckConvolutionShapes(const ConvolutionDesc& desc, const ConvolutionGeometry& geometry);

}  // namespace TORVA
