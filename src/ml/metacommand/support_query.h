// The support queries of the operator metacommands, which the capability query hands a candidate
// description and a list of layout combinations. A query answers the combinations that the driver
// can run, each with the sizes, alignments and layouts that it requires of every tensor, the
// preferred one first. A description that it refuses gets no record.

#pragma once

#include <cstdint>

#include "ml/metacommand/descriptions.h"
#include "platform/adapter_info.h"
#include "platform/guid.h"

namespace TORVA {

inline constexpr uint32_t MaxLayoutCombinations = 16;

template <uint32_t TensorCount>
struct LayoutCombinations {
  uint64_t Layouts[MaxLayoutCombinations][TensorCount];  // TensorLayout by tensor.
  uint64_t Count;
};

struct ConvolutionQuery {
  LayoutCombinations<4> Combinations;
  ShortTensorDesc Input, Filter;
  Optional<ShortTensorDesc> Bias;
  ShortTensorDesc Output;
  ConvolutionAttributes Attributes;
};
static_assert(offsetof(ConvolutionQuery, Attributes) == 0x3B0);

struct GemmQuery {
  LayoutCombinations<4> Combinations;
  ShortTensorDesc A, B;
  Optional<ShortTensorDesc> C;
  ShortTensorDesc Output;
  GemmAttributes Attributes;
};
static_assert(offsetof(GemmQuery, Attributes) == 0x3B0);

struct MvnQuery {
  LayoutCombinations<4> Combinations;
  ShortTensorDesc Input;
  Optional<ShortTensorDesc> Scale, Bias;
  ShortTensorDesc Output;
  MvnAttributes Attributes;
};
static_assert(offsetof(MvnQuery, Output) == 0x350);
static_assert(offsetof(MvnQuery, Attributes) == 0x3B8);

struct PoolingQuery {
  LayoutCombinations<2> Combinations;
  ShortTensorDesc Input, Output;
  PoolingAttributes Attributes;
};
static_assert(offsetof(PoolingQuery, Attributes) == 0x1D8);

struct LstmQuery {
  LayoutCombinations<11> Combinations;
  LstmTensors<ShortTensorDesc> Tensors;
  LstmAttributes Attributes;
};
static_assert(offsetof(LstmQuery, Tensors.BiasDesc) == 0x6C0);
static_assert(offsetof(LstmQuery, Attributes) == 0xA40);

struct TensorRequirement {
  static constexpr uint64_t Written = 4;
  static constexpr uint64_t AnyLayout = ~uint64_t{0};

  uint64_t Header;
  uint64_t PhysicalSizeInElements;
  uint64_t BaseAlignmentInBytes;
  uint64_t StrideAlignment[5];
  uint64_t LayoutMask[5];
};
static_assert(sizeof(TensorRequirement) == 104);

template <uint32_t TensorCount>
struct BindingRequirement {
  static constexpr uint64_t Preferred = 8192, Acceptable = 4096;

  uint64_t Priority;
  uint64_t CombinationIndex;
  TensorRequirement Tensors[TensorCount];  // All zero for an absent tensor.
};

template <uint32_t TensorCount>
struct SupportAnswer {
  BindingRequirement<TensorCount> Records[MaxLayoutCombinations];
  uint64_t Count;
};
static_assert(offsetof(SupportAnswer<4>, Count) == 6912);
static_assert(offsetof(SupportAnswer<2>, Count) == 3584);
static_assert(offsetof(SupportAnswer<11>, Count) == 18560);

// Each throws Exception for a description that it refuses, after it has set Count to 0.
namespace SupportQuery {
void Convolution(const ConvolutionQuery& query, SupportAnswer<4>& answer, const AdapterInfo& info);
void Gemm(const GemmQuery& query, SupportAnswer<4>& answer, const AdapterInfo& info);
void Mvn(const MvnQuery& query, SupportAnswer<4>& answer, const AdapterInfo& info);
void Pooling(const PoolingQuery& query, SupportAnswer<2>& answer, const AdapterInfo& info);
void Lstm(const LstmQuery& query, SupportAnswer<11>& answer, const AdapterInfo& info);

// Whether the Winograd kernels could serve the convolution.
bool IsWinogradApplicable(const ConvolutionQuery& query);
}  // namespace SupportQuery

// Answers the query of an operator's identifier, whatever the query throws. False for any other.
bool AnswerSupportQuery(const Guid& id, const void* input, void* output, const AdapterInfo& info);

}  // namespace TORVA
