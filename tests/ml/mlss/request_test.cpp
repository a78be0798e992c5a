// The requests that the kernel library derives from descriptions: acceptance, tensor layouts,
// the padded-input plan, the GEMM views and the request masks.

#include <gmock/gmock.h>

#include <functional>
#include <span>

#include "tests/ml/mlss/library_descriptions.h"

namespace MLSS::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks, on descriptions built in memory, what the library derives before a kernel is chosen.
// Descriptions first pass the acceptance checks. BuildConvolutionRequest and BuildGemmRequest then
// copy them into requests, and the derive step classifies layouts, fills strides and decides on
// padding and transposes. BuildGemmRequestFromConvolution turns a derived convolution into a
// product, which needs its own derive step before its broadcast bits can be read. The mask
// builders come last and pack a derived request, or a query, into words with one byte per tensor
// and a word of flags.
TEST(LibraryRequests, AcceptOnlyDescriptionsWhoseTensorsTheKernelsCanIndex) {
  using Change = std::function<void(ConvolutionDesc&)>;
  // Each entry breaks one rule in a description that is otherwise accepted, so a refusal has a
  // single cause. The sizes and strides beyond 32 bits are chosen for what truncation would leave:
  // (1 << 32) + 16 would shrink to 16, the valid channel count, and a stride of 1 << 32 would
  // shrink to 0.
  const std::pair<const char*, Change> refused[] = {
      {"no dimensions", [](ConvolutionDesc& d) { d.InputDesc.DimensionCount = 0; }},
      {"an empty size", [](ConvolutionDesc& d) { d.OutputDesc.Size[2] = 0; }},
      {"an empty bias", [](ConvolutionDesc& d) { d.BiasDesc.Desc.Size[1] = 0; }},
      {"three dimensions", [](ConvolutionDesc& d) { d.FilterDesc.DimensionCount = 3; }},
      {"six dimensions", [](ConvolutionDesc& d) { d.InputDesc.DimensionCount = 6; }},
      {"a size beyond 32 bits",
       [](ConvolutionDesc& d) { d.InputDesc.Size[1] = (uint64_t{1} << 32) + 16; }},
      {"a stride beyond 32 bits",
       [](ConvolutionDesc& d) { d.OutputDesc.Stride[0] = uint64_t{1} << 32; }},
      {"four spatial dimensions", [](ConvolutionDesc& d) { d.Attributes.DimensionCount = 4; }},
      {"a kept input", [](ConvolutionDesc& d) { d.InputDesc.Flags = 1; }},
      {"a managed output", [](ConvolutionDesc& d) { d.OutputDesc.Flags = 2; }},
      {"a broadcast input", [](ConvolutionDesc& d) { d.InputDesc.Stride[1] = 0; }},
      {"a filter 17 wide", [](ConvolutionDesc& d) { d.FilterDesc.Size[3] = 17; }},
  };
  // The unchanged base has to pass in both forms, otherwise the refusals below would prove
  // nothing.
  const ConvolutionDesc base = ConvolutionOf({});
  EXPECT_TRUE(CheckConvolutionDesc(base));
  EXPECT_TRUE(CheckConvolutionQuery(QueryOf(base, {0})));
  for (const auto& [what, change] : refused) {
    // A fresh copy for each entry keeps the changes from piling up.
    ConvolutionDesc desc = base;
    change(desc);
    EXPECT_FALSE(CheckConvolutionDesc(desc)) << what;
    // The query form, whose strides are broadcast flags, applies the same rules.
    if (std::string_view(what) == "a stride beyond 32 bits") continue;
    ConvolutionQuery query = QueryOf(desc, {0});
    // In a query a stride of 1 is the broadcast flag, the reverse of a description, where a stride
    // of 0 repeats the value. The flag is therefore set by hand here.
    if (std::string_view(what) == "a broadcast input") query.Input.Stride[1] = 1;
    EXPECT_FALSE(CheckConvolutionQuery(query)) << what;
  }
  // A bias that is left out is not examined, and a kept filter is fine.
  ConvolutionDesc desc = base;
  // With the bias marked as left out by a value other than 1, its zero dimension count goes
  // unnoticed, although the same count on the input is refused above. The filter may carry flag 1,
  // which the input may not.
  desc.BiasDesc.IsNull = 2;
  desc.BiasDesc.Desc.DimensionCount = 0;
  desc.FilterDesc.Flags = 1;
  EXPECT_TRUE(CheckConvolutionDesc(desc));

  GemmDesc gemm = TORVA::test::GemmOf(8, 4, 8);
  EXPECT_TRUE(CheckGemmDesc(gemm));
  gemm.Attributes.Activation = {.Function = 14, .Alpha = 0.5f, .Beta = 0, .IsNull = 0};
  EXPECT_FALSE(CheckGemmDesc(gemm));  // Softplus below 1.
  // The product is rebuilt before each change, so that an earlier refusal cannot hide the outcome
  // of the next rule.
  gemm = TORVA::test::GemmOf(8, 4, 8);
  gemm.BDesc.DimensionCount = 2;
  EXPECT_FALSE(CheckGemmDesc(gemm));
  gemm = TORVA::test::GemmOf(8, 4, 8);
  gemm.ADesc.Stride[3] = 0;
  EXPECT_FALSE(CheckGemmDesc(gemm));
  // The query made from this description still passes, although A's last stride is 0 there. It is
  // refused once its own flag for that dimension is set to 1.
  GemmQuery query = QueryOf(gemm, {0});
  EXPECT_TRUE(CheckGemmQuery(query));
  query.A.Stride[3] = 1;
  EXPECT_FALSE(CheckGemmQuery(query));
}

TEST(LibraryRequests, ClassifyLayoutsAndFillTheStridesOfTrivialDimensions) {
  struct Case {
    std::array<uint32_t, 4> Size, Stride;
    uint8_t Code, Broadcast;
    std::array<uint32_t, 4> Filled;
    uint8_t FilledCode;
  };
  // Each row gives the code found on the strides as passed, then the strides and code after
  // derivation. With size {1, 1, 7, 7} the channel position cannot be told, so the code is 3;
  // filling the two zero strides with 7 x 7 = 49 settles it as 1. A zero stride on a dimension
  // larger than 1, as for the 4 channels, is a real broadcast: it sets the bit and must stay 0.
  // The order {784, 7, 49, 1} keeps its code 64.
  const Case cases[] = {
      {{1, 16, 7, 7}, {784, 49, 7, 1}, 1, 0, {784, 49, 7, 1}, 1},
      {{1, 16, 7, 7}, {0, 49, 7, 1}, 1, 0, {784, 49, 7, 1}, 1},
      {{1, 16, 7, 7}, {784, 1, 112, 16}, 2, 0, {784, 1, 112, 16}, 2},
      {{1, 1, 7, 7}, {0, 0, 7, 1}, 3, 0, {49, 49, 7, 1}, 1},
      {{1, 16, 1, 1}, {0, 1, 0, 0}, 3, 0, {16, 1, 1, 1}, 1},
      {{1, 1, 1, 1}, {0, 0, 0, 0}, 255, 0, {1, 1, 1, 1}, 1},
      {{1, 4, 7, 7}, {196, 0, 7, 1}, 3, BroadcastC, {196, 0, 7, 1}, 1},
      {{1, 16, 7, 7}, {784, 7, 49, 1}, 64, 0, {784, 7, 49, 1}, 64},
  };
  for (const Case& c : cases) {
    // Only A is replaced, so the three tensors no longer form a matching product. That does no
    // harm here because only A's fields are read.
    GemmDesc desc = TORVA::test::GemmOf(8, 4, 8);
    for (uint32_t d = 0; d < 4; ++d) {
      desc.ADesc.Size[d] = c.Size[d];
      desc.ADesc.Stride[d] = c.Stride[d];
    }
    GemmRequest request;
    BuildGemmRequest(request, desc);
    // Classification is called by itself first, because DeriveGemmRequest fills the strides and
    // replaces the code, after which the first value could no longer be seen.
    ClassifyTensor(request.a);
    EXPECT_EQ(request.a.layoutCode, c.Code) << c.Stride[0] << " " << c.Stride[1];
    EXPECT_EQ(request.a.broadcastBits, c.Broadcast);
    DeriveGemmRequest(request);
    EXPECT_THAT(std::span(request.a.stride, 4), ElementsAreArray(c.Filled));
    EXPECT_EQ(request.a.layoutCode, c.FilledCode);
  }
}

TEST(LibraryRequests, CopyTheAttributesOfAConvolution) {
  ConvolutionDesc desc = ConvolutionOf({});
  // The values lie outside what the request can hold: activation 25 is capped and precision 7
  // becomes 0. Of the five output paddings the leading two are skipped, so {9, 9, 1, 2, 3} arrives
  // as 1, 2, 3.
  desc.Attributes.Activation = {.Function = 25, .Alpha = 2, .Beta = 3, .IsNull = 0};
  desc.Attributes.OutputPadding = {9, 9, 1, 2, 3};
  desc.Attributes.Precision = 7;
  desc.BiasDesc.IsNull = 2;
  ConvolutionRequest request;
  BuildConvolutionRequest(request, desc);
  EXPECT_EQ(request.activation, NoActivationCode);  // Capped.
  EXPECT_EQ(request.activationParam0, 2.0f);
  EXPECT_EQ(request.activationAbsent, 0u);
  EXPECT_THAT(request.outputPadding, ElementsAre(1, 2, 3));
  EXPECT_EQ(request.precision, 0u);
  // Left out without being marked absent.
  EXPECT_EQ(request.biasAbsent, 0u);
  EXPECT_EQ(request.bias.dimensionCount, 0u);
  EXPECT_EQ(request.input.dataType, Float32Bit);

  desc.Attributes.Activation.IsNull = 1;
  // The same request is filled again, so this also shows that the earlier parameter 2.0 is
  // overwritten with 0 when the activation is absent.
  BuildConvolutionRequest(request, desc);
  EXPECT_EQ(request.activation, 0u);
  EXPECT_EQ(request.activationParam0, 0.0f);
  EXPECT_EQ(request.activationAbsent, 1u);
}

TEST(LibraryRequests, PlanAPaddedInputWhereTheWindowLeavesTheInput) {
  // A 3x3 window over a packed 7x7 input without padding reaches exactly the input.
  ConvolutionRequest request = DerivedRequestOf(ConvolutionOf({}));
  EXPECT_EQ(request.needsPaddedInput, 0u);
  EXPECT_EQ(request.gemmEligible, 1u);
  EXPECT_EQ(request.pointwise, 0u);

  // One element of padding on both sides makes the window leave the input, so a copy with a border
  // is planned.
  request = DerivedRequestOf(ConvolutionOf({.Padding = 1}));
  EXPECT_EQ(request.needsPaddedInput, 1u);
  // Extents 2 + max(7, 7 - 2) per dimension.
  EXPECT_THAT(std::span(request.paddedInput.stride, 4), ElementsAre(16 * 81, 81, 9, 1));
  // The size stays that of the input, 7 x 7. The border shows only in the strides, where a row
  // takes 9 elements and a plane 81.
  EXPECT_THAT(std::span(request.paddedInput.size, 4), ElementsAre(1, 16, 7, 7));

  // A dilated window reaches beyond the rows of the input.
  request = DerivedRequestOf(ConvolutionOf({.Height = 9, .Width = 9, .Dilation = 2}));
  EXPECT_EQ(request.needsPaddedInput, 1u);
  // A 3x3 window with dilation 2 spans 5 elements. The copy has rows of 10 and planes of 10 x 10 =
  // 100, larger than the 9 x 9 input.
  EXPECT_THAT(std::span(request.paddedInput.stride, 4), ElementsAre(16 * 100, 100, 10, 1));

  // A channel-last input with padding keeps its order in the copy.
  ConvolutionDesc desc = ConvolutionOf({.Channels = 8, .Padding = 1});
  // Dense channel-last strides for 8 channels of 7 x 7: a pixel is 8 elements, a row 7 x 8 = 56
  // and the image 7 x 56 = 392. In the copy the row grows to 9 x 8 = 72 and the image to 9 x 72.
  desc.InputDesc.Stride = {392, 1, 56, 8, 0};
  request = DerivedRequestOf(desc);
  EXPECT_EQ(request.input.layoutCode, ChannelLastOrder);
  EXPECT_THAT(std::span(request.paddedInput.stride, 4), ElementsAre(9 * 72, 1, 72, 8));
  EXPECT_EQ(request.gemmEligible, 0u);
}

TEST(LibraryRequests, ArePointwiseOnlyForUnitWindowsOfOneImageForward) {
  ConvolutionRequest request = DerivedRequestOf(ConvolutionOf({.Window = 1}));
  EXPECT_EQ(request.gemmEligible, 1u);
  EXPECT_EQ(request.pointwise, 1u);

  // One property is changed at a time from the eligible 1x1 case: the direction, then the batch,
  // then the stride. Each of them alone is enough to rule out the GEMM view.
  ConvolutionDesc desc = ConvolutionOf({.Window = 1});
  desc.Attributes.Direction = 1;
  request = DerivedRequestOf(desc);
  EXPECT_EQ(request.gemmEligible, 0u);
  EXPECT_EQ(request.pointwise, 0u);

  request = DerivedRequestOf(ConvolutionOf({.Batch = 2, .Window = 1}));
  EXPECT_EQ(request.gemmEligible, 0u);
  request = DerivedRequestOf(ConvolutionOf({.Window = 1, .Stride = 2}));
  EXPECT_EQ(request.gemmEligible, 0u);
}

TEST(LibraryRequests, TurnTransposedVectorsIntoPlainOnes) {
  GemmDesc desc = TORVA::test::GemmOf(64, 1, 8);
  // A stored as 1 x 64 and transposed is a 64 x 1 column. Swapping the two sizes and adjusting the
  // strides describes the same memory, so the transpose flag can be cleared.
  desc.ADesc = Packed({1, 1, 1, 64});
  desc.Attributes.ATransform = 1;
  GemmRequest request = DerivedRequestOf(desc);
  EXPECT_EQ(request.transposeA, 0u);
  EXPECT_THAT(std::span(request.a.size, 4), ElementsAre(1, 1, 64, 1));
  EXPECT_THAT(std::span(request.a.stride, 4), ElementsAre(64, 64, 1, 1));

  // The opposite case turns a stored column into a 1 x 64 row. B is left as it was and does not
  // fit this A; the checks read only fields that describe A.
  desc.ADesc = Packed({1, 1, 64, 1});
  request = DerivedRequestOf(desc);
  EXPECT_EQ(request.transposeA, 0u);
  EXPECT_THAT(std::span(request.a.size, 4), ElementsAre(1, 1, 1, 64));
  EXPECT_THAT(std::span(request.a.stride, 4), ElementsAre(64, 64, 64, 1));
  EXPECT_EQ(request.isMatrixA, 0u);
  EXPECT_EQ(request.aVectorPacked, 1u);

  // A transposed matrix stays transposed.
  desc = TORVA::test::GemmOf(6, 5, 9);
  desc.ADesc = Packed({1, 1, 5, 6});
  desc.Attributes.ATransform = 1;
  request = DerivedRequestOf(desc);
  EXPECT_EQ(request.transposeA, 1u);
  EXPECT_EQ(request.isMatrixA, 1u);
  EXPECT_EQ(request.isMatrixB, 1u);
  // A is stored as 5 x 6, and because it is transposed m comes from its columns and k from its
  // rows.
  EXPECT_EQ(request.m, 6u);
  EXPECT_EQ(request.k, 5u);
  EXPECT_EQ(request.n, 9u);
}

TEST(LibraryRequests, SeeAConvolutionAsTheProductOfItsWeightsAndExpandedInput) {
  const ConvolutionRequest convolution = DerivedRequestOf(ConvolutionOf({.Channels = 4}));
  GemmRequest gemm;
  BuildGemmRequestFromConvolution(gemm, convolution);
  // A holds the weights, one row per output channel: 16 rows of 4 channels x 3 x 3 = 36. B holds
  // the expanded input, with a column for each of the 5 x 5 = 25 window positions, so it takes 36
  // x 25 = 900 elements.
  EXPECT_THAT(std::span(gemm.a.size, 4), ElementsAre(1, 1, 16, 36));
  EXPECT_THAT(std::span(gemm.a.stride, 4), ElementsAre(576, 576, 36, 1));
  EXPECT_THAT(std::span(gemm.b.size, 4), ElementsAre(1, 1, 36, 25));
  EXPECT_EQ(gemm.b.physicalSize, 900u);
  EXPECT_THAT(std::span(gemm.output.size, 4), ElementsAre(1, 1, 16, 25));
  EXPECT_EQ(gemm.cAbsent, 0u);
  // The bias moves by one element per row of the product, that is per output channel, and stands
  // still along the columns.
  EXPECT_THAT(std::span(gemm.c.stride, 4), ElementsAre(0, 0, 1, 0));
  EXPECT_THAT(std::span(gemm.c.strideAlignment, 5), ElementsAre(1, 1, 1, 1, 0));
  EXPECT_EQ(gemm.alpha, 1.0f);
  EXPECT_EQ(gemm.beta, 1.0f);
  DeriveGemmRequest(gemm);
  EXPECT_EQ(gemm.c.broadcastBits, BroadcastW);  // One bias value along each row.
  EXPECT_EQ(gemm.m, 16u);
  EXPECT_EQ(gemm.n, 25u);
  EXPECT_EQ(gemm.k, 36u);
}

TEST(LibraryRequests, MaskTheOperationsOfConvolutions) {
  ConvolutionDesc desc = ConvolutionOf({.Stride = 2, .Padding = 1});
  // With two spatial dimensions the first entry is H and the second W. Setting just one of a pair
  // shows that each dimension has its own bit: stride 2 in W gives bit 4 without bit 5. The end
  // paddings keep the value 1 from the shape.
  desc.Attributes.Stride = {1, 2, 1};
  desc.Attributes.StartPadding = {1, 0, 0};
  desc.Attributes.OutputPadding = {0, 0, 0, 1, 0};
  desc.Attributes.GroupCount = 2;
  RequestMasks masks;
  BuildConvolutionMasks(masks, DerivedRequestOf(desc));
  EXPECT_EQ(masks.broadcast, 0u);
  EXPECT_EQ(masks.layout, 0x01010101u);
  EXPECT_EQ(masks.dataType, 0x01010101u);
  // Cross-correlation, forward, W stride, H start, W and H end, output padding, groups, FLOAT32.
  EXPECT_EQ(masks.flags, 2u | 4 | (1 << 4) | (1 << 11) | (1 << 13) | (1 << 14) | (1 << 16) |
                             (1 << 17) | (1 << 19));

  desc = ConvolutionOf({.Type = TensorDataType::Float16, .Bias = false});
  desc.Attributes.Precision = 0;  // Float data computed as float is a disagreement for half.
  BuildConvolutionMasks(masks, DerivedRequestOf(desc));
  // The bytes run, from the lowest, input, filter, bias, output. Without a bias the third byte
  // stays 0.
  EXPECT_EQ(masks.dataType, 0x02000202u);
  EXPECT_EQ(masks.flags, 2u | 4 | ConvolutionTypesDisagreeFlag | (1 << 19));

  ConvolutionQuery query = QueryOf(ConvolutionOf({.Stride = 2}), {0});
  // The flag alone makes this a broadcast, whatever the size of the dimension. The query masks
  // carry no layout.
  query.Input.Stride[0] = 1;
  BuildConvolutionQueryMasks(masks, query);
  EXPECT_EQ(masks.broadcast, uint32_t{BroadcastN});
  EXPECT_EQ(masks.layout, 0u);
  EXPECT_EQ(masks.flags, 2u | 4 | (1 << 4) | (1 << 5) | (1 << 19));
  // Float data computed as half is a disagreement too, and the precision moves the flag from bit
  // 19 to bit 20.
  query.Attributes.Precision = 1;
  BuildConvolutionQueryMasks(masks, query);
  EXPECT_EQ(masks.flags, 2u | 4 | (1 << 4) | (1 << 5) | ConvolutionTypesDisagreeFlag | (1 << 20));

  BuildGemmBasedQueryMasks(masks, QueryOf(ConvolutionOf({}), {0}));
  // In the product view the bias is C, the third tensor, so its broadcast along W lands in the
  // third byte.
  EXPECT_EQ(masks.broadcast, uint32_t{BroadcastW} << 16);
  EXPECT_EQ(masks.dataType, 0x01010101u);
  EXPECT_EQ(masks.flags, GemmNotBothTransposedFlag | GemmMatricesFlag | (1u << 8));
}

TEST(LibraryRequests, MaskTheOperationsOfProducts) {
  GemmDesc desc = TORVA::test::GemmOf(8, 4, 8);
  // A stored as 4 x 8 is transposed to fit the 8 x 4 factor, and its leading sizes 2 and 3 make
  // the product batched.
  desc.ADesc = Packed({2, 3, 4, 8});
  desc.OutputDesc = Packed({2, 3, 8, 8});
  desc.Attributes.ATransform = 1;
  desc.Attributes.Precision = 0;
  RequestMasks masks;
  BuildGemmMasks(masks, DerivedRequestOf(desc));
  EXPECT_EQ(masks.flags, GemmTransposeAFlag | GemmNotBothTransposedFlag | GemmMatricesFlag |
                             GemmBatchedFlag | (1u << 8));
  EXPECT_EQ(masks.dataType, 0x01000101u);

  // A vector whose elements are not adjacent, and half data computed as float.
  desc = TORVA::test::GemmOf(1, 8, 8, TensorDataType::Float16);
  // The 8 elements lie 2 apart, hence the outer strides of 16. With A a vector the matrices flag
  // is missing from the expected value.
  desc.ADesc = TORVA::test::Tensor({1, 1, 1, 8}, {16, 16, 16, 2}, TensorDataType::Float16);
  desc.Attributes.Precision = 0;
  BuildGemmMasks(masks, DerivedRequestOf(desc));
  EXPECT_EQ(masks.flags, GemmNotBothTransposedFlag | GemmTypesDisagreeFlag | (1u << 6) | (1u << 8));

  GemmQuery query = QueryOf(TORVA::test::GemmOf(8, 4, 8), {0});
  // A single transpose, of B this time, still leaves the flag that the two are not both
  // transposed.
  query.Attributes.BTransform = 1;
  BuildGemmQueryMasks(masks, query);
  EXPECT_EQ(masks.flags,
            GemmTransposeBFlag | GemmNotBothTransposedFlag | GemmMatricesFlag | (1u << 8));
}

}  // namespace
}  // namespace MLSS::test
