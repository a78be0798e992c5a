// The GEMM metacommand's decisions: Output = f(alpha op(A) op(B) + beta C) over the last two
// dimensions of four-dimensional tensors. Its description is normalised and validated, and then
// one tiled GEMM kernel or one matrix-vector kernel is chosen and specialised for it.

#pragma once

#include <cstdint>
#include <optional>

#include "ml/metacommand/descriptions.h"
#include "ml/metacommand/kernel_plan.h"
#include "platform/adapter_info.h"

namespace TORVA {

// Fills missing strides and turns transposed vectors into plain ones.
GemmDesc NormalizeGemmDesc(const GemmDesc& desc);
GemmDesc ConvertLegacyGemmDesc(const LegacyGemmDesc& legacy);
void NormalizeVectorTransforms(GemmDesc& desc);

// Throws DXGI_ERROR_UNSUPPORTED, or E_INVALIDARG for an operand without elements.
void ValidateGemm(const GemmDesc& desc);

struct GemmPlan {
  KernelPlan Kernel;
  // The matrix-vector kernel takes B as its matrix and A as its vector: bind them the other way.
  bool SwapOperands = false;
};

// Nothing when no kernel serves the description. In static-weights mode, which the GEMM-based
// convolution asks for, weights in A that do not change choose among kernels by their sizes, and
// no matrix-vector kernel is tried. `biasBytes` as for the placement below.
std::optional<GemmPlan> PlanGemm(const GemmDesc& desc, const AdapterInfo& info,
                                 bool staticWeights = false, uint64_t biasBytes = 0);

// Whether the matrix-vector kernel that serves the description takes B as its matrix: it then
// writes one output column for each row of B, which op(B) holds as its columns.
bool SwapsGemmOperands(const GemmDesc& desc);

// The GEMM that a convolution is: the filter times the input, per batch, plus the bias.
GemmDesc GemmDescFromConvolution(const ConvolutionDesc& convolution);

// Where the managed operands lie in the persistent resource, in elements: C, A and B in this
// order, each on 64 bytes behind the bytes that the one before takes. An operand that is not
// managed is at 0. With static weights a static A lies there too, and a convolution's managed
// bias in C's place takes `biasBytes` where that is more than C's span: its copy writes the whole
// bias, which reaches past the channels that the product reads.
struct GemmPlacement {
  uint32_t A = 0;
  uint32_t B = 0;
  uint32_t C = 0;
  uint64_t PersistentBytes = 0;
};
GemmPlacement PlaceManagedOperands(const GemmDesc& desc, bool staticWeights = false,
                                   uint64_t biasBytes = 0);

}  // namespace TORVA
