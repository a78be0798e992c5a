// The shapes for which the convolution takes a kernel family other than its default: a map from
// the gemm-like key of a shape to the family that serves it best, and the set of shapes whose
// weights, supplied at every execution, are still best served as a matrix product.
//
// Both are built from the shapes once, before any device exists, and only read afterwards.

#pragma once

#include <cstdint>
#include <optional>

#include "ml/metacommand/descriptions.h"
#include "platform/adapter_info.h"

namespace TORVA {

enum class GemmLikeHint : uint32_t { Bfyx = 1, GemmLike = 2 };

uint64_t GemmLikeShapeKey(const ConvolutionDesc& desc);
uint64_t GemmBasedShapeKey(const ConvolutionDesc& desc, const AdapterInfo& info);

std::optional<GemmLikeHint> FindGemmLikeShape(uint64_t key);
bool IsGemmBasedShape(uint64_t key);

}  // namespace TORVA
