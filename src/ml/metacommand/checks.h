// The checks that the support queries and creation both make of a description, and the names of
// the activations in kernel options.
//
// A check throws Exception with the HRESULT of its refusal. The texts that explain a refusal are
// composed where the refusal is decided and dropped: only the HRESULT reaches the runtime.

#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ml/metacommand/descriptions.h"

namespace TORVA {

// The define by which a kernel's options name an activation.
std::string GetActivationFunctionName(uint64_t function);

// Whether the kernels refuse the activation: the normalising ones, and softplus below 1.
bool IsRestrictedActivation(const OptionalActivation& activation);

// The names that the refusal texts give to a transform and a layout.
const char* TransformName(uint64_t transform);
const char* LayoutName(TensorLayout layout);

// A refusal's explanation, as a source position would introduce it.
std::string ComposeSourceMessage(std::string_view text, std::string_view file, uint32_t line);

// Throws DXGI_ERROR_UNSUPPORTED, and E_INVALIDARG where that is named.
namespace MetaCommandChecks {

void ConvolutionModeAndActivation(const ConvolutionAttributes& attributes, int32_t productFamily);
void GemmActivation(const GemmAttributes& attributes);
void MvnAttributes(const TORVA::MvnAttributes& attributes);
void LstmPrecision(const LstmAttributes& attributes);

// Every stride within a tensor's dimensions is a whole multiple of its alignment, which is not 0.
void AlignedStrides(std::initializer_list<const MetaCommandTensorDesc*> tensors);

// The operand rules of a GEMM, for either form of tensor description. The forms differ only in
// what counts as broadcast.
template <class Tensor>
void GemmOperands(const Tensor& a, const Tensor& b, const Optional<Tensor>& c, const Tensor& output,
                  const GemmAttributes& attributes);

}  // namespace MetaCommandChecks

}  // namespace TORVA
