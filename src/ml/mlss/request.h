// What the library's selectors and shaders read of a metacommand description: compact 32-bit
// records of the tensors and the operation, the layout of each tensor, the plan of a padded
// input, and the four mask words that a selector tests against its registry entry's.
//
// Everything here is a pure function of its arguments: nothing allocates, fails or keeps state.
// An entry point builds a request, derives it, then builds the masks from the derived request.

#pragma once

#include <array>
#include <cstdint>

#include "ml/metacommand/descriptions.h"
#include "ml/metacommand/support_query.h"
#include "platform/adapter_info.h"

namespace MLSS {

// Data-type bits, by description data type 0 to 7: 1, 2, 4, 16, 0, 0, 8, 32.
inline constexpr uint32_t Float32Bit = 1, Float16Bit = 2;

// Layout codes: bits of the orders that the strides follow.
inline constexpr uint8_t NaturalOrder = 1;      // N, C, (D), H, W outermost first.
inline constexpr uint8_t ChannelLastOrder = 2;  // N, (D), H, W, C.
inline constexpr uint8_t NeitherOrder = 64;
inline constexpr uint8_t NoDimension = 255;  // Every dimension has size 1 and stride 0.

// Broadcast bits of the dimensions.
inline constexpr uint8_t BroadcastN = 1, BroadcastC = 2, BroadcastD = 4, BroadcastH = 8,
                         BroadcastW = 16;

// The activation code of no activation.
inline constexpr uint32_t NoActivationCode = 18;

struct TensorRecord {
  uint32_t dataType;  // A data-type bit.
  uint32_t dimensionCount;
  uint32_t size[5];
  uint32_t stride[5];  // In elements.
  uint32_t strideAlignment[5];
  uint32_t baseAlignment;
  uint64_t physicalSize;  // In elements.
  uint32_t flags;         // 2 for weights or data that the metacommand keeps, else 0.
  uint8_t layoutCode;
  uint8_t broadcastBits;
};

// Index 0 of the spatial arrays is the outermost spatial dimension: H of two, D of three.
struct ConvolutionRequest {
  TensorRecord input;
  TensorRecord filter;
  TensorRecord bias;  // All zero when the description leaves it out.
  uint32_t biasAbsent;
  TensorRecord output;
  uint32_t crossCorrelation;
  uint32_t backward;
  uint32_t precision;  // A precision bit.
  uint32_t strides[3];
  uint32_t dilations[3];
  uint32_t startPadding[3];
  uint32_t endPadding[3];
  uint32_t spatialDimensionCount;
  uint32_t outputPadding[3];
  uint32_t groupCount;
  uint32_t activation;
  float activationParam0;
  float activationParam1;
  uint32_t activationAbsent;
  // Derived.
  TensorRecord paddedInput;  // The input as its zero-padded copy holds it.
  uint32_t needsPaddedInput;
  uint32_t gemmEligible;  // May run as im2col and a matrix product.
  uint32_t pointwise;     // 1x1, unit strides and dilations, nothing padded.
};

struct GemmRequest {
  TensorRecord a, b, c;  // c all zero when the description leaves it out.
  uint32_t cAbsent;
  TensorRecord output;
  uint32_t precision;
  uint32_t transposeA, transposeB;
  float alpha, beta;
  uint32_t activation;
  float activationParam0;
  float activationParam1;
  uint32_t activationAbsent;
  // Derived.
  uint32_t m, k, n;
  uint32_t isMatrixA, isMatrixB;
  uint32_t aVectorPacked, bVectorPacked;
};

// Words 0 to 2 hold a byte for each tensor, input (A) lowest, then filter (B), bias (C), output.
struct RequestMasks {
  uint32_t broadcast;
  uint32_t layout;  // 0 in the query forms, which test each combination's layouts instead.
  uint32_t dataType;
  uint32_t flags;

  std::array<uint32_t, 4> Words() const { return {broadcast, layout, dataType, flags}; }
};

// Convolution flags.
inline constexpr uint32_t ConvolutionGroupedFlag = 1u << 17;
inline constexpr uint32_t ConvolutionTypesDisagreeFlag = 1u << 18;
// GEMM flags.
inline constexpr uint32_t GemmTransposeAFlag = 1u << 0, GemmTransposeBFlag = 1u << 1;
inline constexpr uint32_t GemmNotBothTransposedFlag = 1u << 2, GemmTypesDisagreeFlag = 1u << 3;
inline constexpr uint32_t GemmMatricesFlag = 1u << 4, GemmBatchedFlag = 1u << 5;

using TORVA::ConvolutionDesc;
using TORVA::ConvolutionQuery;
using TORVA::GemmDesc;
using TORVA::GemmQuery;

// How a GEMM-style selector sees a query.
struct GemmQueryView {
  const void* query;  // A GemmQuery, or the ConvolutionQuery of a GEMM-based convolution.
  uint32_t isMatrixA;
  uint32_t isMatrixB;
  uint32_t m, n, k;
};

// How a direct convolution selector sees one.
struct ConvolutionQueryView {
  const ConvolutionQuery* query;
};

using BindingResult = TORVA::SupportAnswer<4>;

// A quotient that is 0 where the divisor is.
constexpr uint32_t QuotientOrZero(uint32_t value, uint32_t divisor) {
  return divisor ? value / divisor : 0;
}

uint32_t DataTypeBit(uint64_t dataType);
uint32_t ElementSizeOfBit(uint32_t dataTypeBit);

// Acceptance of whole descriptions and queries.
bool CheckConvolutionDesc(const ConvolutionDesc& desc);
bool CheckGemmDesc(const GemmDesc& desc);
bool CheckConvolutionQuery(const ConvolutionQuery& query);
bool CheckGemmQuery(const GemmQuery& query);

void BuildConvolutionRequest(ConvolutionRequest& request, const ConvolutionDesc& desc);
void BuildGemmRequest(GemmRequest& request, const GemmDesc& desc);
void CopyConvolutionAttributes(ConvolutionRequest& request,
                               const TORVA::ConvolutionAttributes& attributes);

void ClassifyTensor(TensorRecord& record);
void FillPackedStridesNchw(TensorRecord& record);
void FillPackedStridesNhwc(TensorRecord& record);

// Whether a tensor is densely packed in the order of its layout code: natural order when the code
// has it, else channel-last order; false with neither.
bool IsDenselyPacked(const TensorRecord& tensor);

void DeriveConvolutionRequest(ConvolutionRequest& request);
void PlanPaddedInput(ConvolutionRequest& request);
bool IsGemmEligible(const ConvolutionRequest& request);
void DeriveGemmRequest(GemmRequest& request);
void NormalizeVectorTransposes(GemmRequest& request);
void BuildGemmRequestFromConvolution(GemmRequest& gemm, const ConvolutionRequest& convolution);

void BuildConvolutionMasks(RequestMasks& masks, const ConvolutionRequest& request);
void BuildGemmMasks(RequestMasks& masks, const GemmRequest& request);
void BuildConvolutionQueryMasks(RequestMasks& masks, const ConvolutionQuery& query);
void BuildGemmQueryMasks(RequestMasks& masks, const GemmQuery& query);
void BuildGemmBasedQueryMasks(RequestMasks& masks, const ConvolutionQuery& query);

// Whether a query's matrices are matrices, by the request's rules before vectors are turned.
bool IsQueryMatrixA(const GemmQuery& query);
bool IsQueryMatrixB(const GemmQuery& query);

// The keys of a convolution's shape in the two shape sets. Without an adapter the platform
// fields of the GEMM-based key are 0.
uint64_t GemmLikeShapeKey(const ConvolutionRequest& request);
uint64_t GemmBasedShapeKey(const ConvolutionRequest& request, const TORVA::AdapterInfo* info);

}  // namespace MLSS
