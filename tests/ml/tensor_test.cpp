/*
 * Checks how tensor descriptions are read and which attributes the metacommand checks refuse. The
 * first tests take a description with sizes and strides, name its layout, fill in missing strides,
 * and measure its extent and alignment. The later ones feed activations and operator attributes to
 * MetaCommandChecks, whose functions throw on a refusal. ResultOf turns that into an HRESULT, and
 * RefusalOf into the HRESULT with its message, so the wording is pinned down along with the code.
 */
#include "ml/metacommand/tensor.h"

#include <gmock/gmock.h>

#include "ml/metacommand/checks.h"
#include "ml/metacommand/refusal.h"
#include "tests/ml/descriptions.h"

namespace TORVA::test {
namespace {

using testing::ElementsAreArray;

TEST(TensorDesc, LayoutAndFilledStrides) {
  const struct {
    // A stride of zero on an extent of 1 is merely unset and can be filled in. On a larger extent
    // it means a broadcast, and the layout becomes Other.
    TensorExtents Size, Stride;
    uint64_t Dimensions;
    // For sizes {2, 3, 4, 5}, NCHW packs W, H, C outwards as 1, 5, 20, NHWC packs C, W, H as 1, 3,
    // 15, and NHCW packs W, C, H as 1, 5, 15. With other than four or five dimensions the answer
    // is Other.
    TensorLayout Layout;
    // Unset strides take the value the layout gives them: for {2, 1, 5, 6} in NCHW the C stride
    // becomes 5 * 6 = 30. A tensor of layout Other keeps its strides, zeros included.
    TensorExtents Resolved;
  } cases[] = {
      {{2, 3, 4, 5}, {60, 20, 5, 1}, 4, TensorLayout::Nchw, {60, 20, 5, 1}},
      {{2, 3, 4, 5}, {60, 1, 15, 3}, 4, TensorLayout::Nhwc, {60, 1, 15, 3}},
      {{2, 3, 4, 5}, {60, 5, 15, 1}, 4, TensorLayout::Nhcw, {60, 5, 15, 1}},
      {{2, 3, 4, 5}, {1, 2, 3, 4}, 4, TensorLayout::Other, {1, 2, 3, 4}},
      {{2, 3, 4, 5}, {60, 0, 5, 1}, 4, TensorLayout::Other, {60, 0, 5, 1}},  // broadcast
      {{1, 1, 1, 1}, {0, 0, 0, 0}, 4, TensorLayout::Nchw, {1, 1, 1, 1}},
      {{2, 1, 5, 6}, {30, 0, 6, 1}, 4, TensorLayout::Nchw, {30, 30, 6, 1}},
      {{2, 3, 4, 1}, {12, 4, 1, 0}, 4, TensorLayout::Nchw, {12, 4, 1, 1}},
      // The five-dimensional walk rejects the first order here; its NHWC fill puts C inside.
      {{2, 1, 4, 5, 6}, {120, 0, 30, 6, 1}, 5, TensorLayout::Nhwc, {120, 1, 30, 6, 1}},
      {{2, 3, 4, 5, 6}, {360, 6, 90, 18, 1}, 5, TensorLayout::Nhcw, {360, 6, 90, 18, 1}},
      {{1, 1, 1}, {0, 0, 0}, 3, TensorLayout::Other, {0, 0, 0}},
      {{1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, 6, TensorLayout::Other, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    MetaCommandTensorDesc tensor = Tensor(c.Size, c.Stride);
    tensor.DimensionCount = c.Dimensions;
    EXPECT_EQ(tensor.GetLayout(), c.Layout) << testing::PrintToString(c.Stride);
    // Rewrites Stride in place, so the layout has to be read from the original strides first.
    tensor.ResolveStrides();
    EXPECT_THAT(tensor.Stride, ElementsAreArray(c.Resolved)) << testing::PrintToString(c.Stride);
  }
}

TEST(TensorDesc, MeasuresStopAtTheFifthDimension) {
  MetaCommandTensorDesc tensor = Tensor({2, 3, 4, 5}, {60, 20, 5, 1}, TensorDataType::Float16);
  // The distance to the last element plus one: 1 + 1 * 60 + 2 * 20 + 3 * 5 + 4 * 1 = 120.
  EXPECT_EQ(tensor.Span(), 120u);
  EXPECT_EQ(tensor.Reach(), 120u);
  EXPECT_EQ(tensor.GetNumElements(), 120u);
  EXPECT_EQ(tensor.ElementSize(), 2u);

  tensor.DimensionCount = 1000;  // Reads no further than the arrays.
  // The fifth entries count only now that DimensionCount is above 4. They add (2 - 1) * 1 to the
  // span, giving 121, but double the elements to 240, because the strides now overlap.
  tensor.Size[4] = 2;
  tensor.Stride[4] = 1;
  EXPECT_EQ(tensor.Span(), 121u);
  EXPECT_EQ(tensor.GetNumElements(), 240u);

  tensor.DimensionCount = 0;
  // Without dimensions the span is 0, not the 1 that the sum would start from.
  EXPECT_EQ(tensor.Span(), 0u);
  EXPECT_EQ(tensor.Reach(), 0u);
}

TEST(TensorDesc, LegacyFormTakesUnitAlignmentsAndItsReach) {
  LegacyTensorDesc legacy{.DataType = 1,
                          .Layout = 2,
                          .Flags = 1,
                          .DimensionCount = 4,
                          .Size = {2, 3, 4, 5},
                          .Stride = {60, 20, 5, 1}};
  // The old form has no alignments or physical size, so these are supplied: 1 for each stride, 4
  // bytes for the base even though the elements take 2, and the reach of 120 as the size.
  const MetaCommandTensorDesc current = legacy.ToCurrent();
  EXPECT_EQ(current.DataType, 1u);
  EXPECT_EQ(current.Flags, 1u);
  EXPECT_THAT(current.StrideAlignment, ElementsAreArray({1, 1, 1, 1, 1}));
  EXPECT_EQ(current.BaseAlignmentInBytes, 4u);
  EXPECT_EQ(current.PhysicalSizeInElements, 120u);
  legacy.DimensionCount = 0;
  EXPECT_EQ(legacy.ToCurrent().PhysicalSizeInElements, 0u);
}

TEST(TensorDesc, StrideAlignments) {
  MetaCommandTensorDesc tensor = Tensor({1, 2, 3, 5}, {30, 15, 5, 1});
  EXPECT_TRUE(tensor.HasAlignedStrides());
  // An alignment of zero makes the answer false. It must not be used as a divisor.
  tensor.StrideAlignment[2] = 0;
  EXPECT_FALSE(tensor.HasAlignedStrides());
  tensor.StrideAlignment[2] = 2;
  EXPECT_FALSE(tensor.HasAlignedStrides());  // 5 is no multiple of 2.
  tensor.DimensionCount = 2;
  EXPECT_TRUE(tensor.HasAlignedStrides());  // The third dimension is not used.
  tensor.DimensionCount = 0;
  EXPECT_TRUE(tensor.HasAlignedStrides());
}

TEST(Activations, NamesAndRefusals) {
  EXPECT_EQ(GetActivationFunctionName(0), "ACTIVATION_FUNCTION_ELU");
  EXPECT_EQ(GetActivationFunctionName(9), "ACTIVATION_FUNCTION_RELU");
  EXPECT_EQ(GetActivationFunctionName(17), "ACTIVATION_FUNCTION_THRESHOLDED_RELU");
  // The numbers 1, 6 and 13 are activations that the checks refuse, and they have no name here.
  // Messages that print the name therefore show NONE for them.
  for (uint64_t none : {1, 3, 6, 13, 18, 1000}) {
    EXPECT_EQ(GetActivationFunctionName(none), "ACTIVATION_FUNCTION_NONE") << none;
  }

  const auto refused = [](uint64_t function, float steepness, uint64_t isNull = 0) {
    return IsRestrictedActivation({function, steepness, 0, isNull});
  };
  EXPECT_FALSE(refused(14, 1.0f));
  EXPECT_TRUE(refused(14, 0.999f));
  // NaN is not below 1, so a steepness that compares false against the limit passes. The limit
  // applies to function 14 alone: function 0 passes below with a steepness of 0.
  EXPECT_FALSE(refused(14, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(refused(13, 5));
  EXPECT_FALSE(refused(13, 5, 1));
  EXPECT_FALSE(refused(0, 0));

  EXPECT_EQ(ComposeSourceMessage("Refused", "gemm.cpp", 12), "Refused\ngemm.cpp(12): ");
}

TEST(Checks, ConvolutionModeGroupsAndActivation) {
  ConvolutionAttributes attributes{.Mode = 1, .GroupCount = 2};
  // Function 13 is let through only when both conditions hold, family 1270 and more than one
  // group. The three calls on it fail on the family, pass, and then fail on the group count.
  attributes.Activation = {13, 0, 0, 0};
  EXPECT_EQ(ResultOf([&] { MetaCommandChecks::ConvolutionModeAndActivation(attributes, 1269); }),
            DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(ResultOf([&] { MetaCommandChecks::ConvolutionModeAndActivation(attributes, 1270); }),
            S_OK);
  attributes.GroupCount = 1;
  EXPECT_EQ(ResultOf([&] { MetaCommandChecks::ConvolutionModeAndActivation(attributes, 1270); }),
            DXGI_ERROR_UNSUPPORTED);
  // Takes the activation out of play, so that the refusal which follows can only come from the
  // mode.
  attributes.Activation.IsNull = 1;
  attributes.Mode = 0;
  EXPECT_EQ(ResultOf([&] { MetaCommandChecks::ConvolutionModeAndActivation(attributes, 1270); }),
            DXGI_ERROR_UNSUPPORTED);
}

TEST(Checks, LstmAndMvnAttributes) {
  const auto lstm = [](uint64_t precision, uint64_t bindFlags) {
    return ResultOf([&] {
      MetaCommandChecks::LstmPrecision({.Precision = precision, .BindFlags = bindFlags});
    });
  };
  EXPECT_EQ(lstm(0, 0), S_OK);
  EXPECT_EQ(lstm(1, 0), DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(lstm(0, 1), DXGI_ERROR_UNSUPPORTED);

  MvnAttributes mvn{.CrossChannel = 1};
  mvn.Activation.IsNull = 1;
  EXPECT_EQ(ResultOf([&] { MetaCommandChecks::MvnAttributes(mvn); }), DXGI_ERROR_UNSUPPORTED);
  mvn.CrossChannel = 0;
  EXPECT_EQ(ResultOf([&] { MetaCommandChecks::MvnAttributes(mvn); }), S_OK);
}

TEST(Checks, RefusalsSayWhyInTheirOwnWords) {
  using Why = std::pair<HRESULT, std::string>;
  ConvolutionAttributes convolution{.Mode = 0, .GroupCount = 1};
  convolution.Activation = NoActivation();
  EXPECT_EQ(RefusalOf([&] { MetaCommandChecks::ConvolutionModeAndActivation(convolution, 1270); }),
            Why(DXGI_ERROR_UNSUPPORTED,
                "Unsupported Convolution Mode. Given Desc.Mode=0. (Mode Params: "
                "META_COMMAND_CONVOLUTION_MODE_CONVOLUTION=0, "
                "META_COMMAND_CONVOLUTION_MODE_CROSS_CORRELATION=1, "
                "META_COMMAND_CONVOLUTION_MODE_COUNT=2 )"));
  convolution.Mode = 1;
  convolution.Activation = {14, 0.5f, 0, 0};
  EXPECT_EQ(RefusalOf([&] { MetaCommandChecks::ConvolutionModeAndActivation(convolution, 1270); }),
            Why(DXGI_ERROR_UNSUPPORTED,
                "Unsupported activation function.Desc.Activation.Function=14, "
                "Softplus.steepness=0.500000. (Not supported:: SOFTMAX=13, LOG_SOFTMAX=6, "
                "HARDMAX=1, SOFTPLUS=14)"));

  EXPECT_EQ(RefusalOf([] { MetaCommandChecks::LstmPrecision({.Precision = 1}); }),
            Why(DXGI_ERROR_UNSUPPORTED,
                "Unsupported LSTM Precision. Given Desc.Precision=1. (Precision Params: "
                "META_COMMAND_PRECISION_FLOAT32 = 0, META_COMMAND_PRECISION_FLOAT16 = 1) "));

  // A GEMM activation is named by its define.
  GemmDesc gemm = GemmOf(2, 3, 4);
  // Function 13 has no define in the name table, so the text says ACTIVATION_FUNCTION_NONE
  // although an activation is set.
  gemm.Attributes.Activation = {13, 1.0f, 0, 0};
  const auto operands = [](const GemmDesc& desc) {
    return RefusalOf([&] {
      MetaCommandChecks::GemmOperands(desc.ADesc, desc.BDesc, desc.CDesc, desc.OutputDesc,
                                      desc.Attributes);
    });
  };
  EXPECT_EQ(
      operands(gemm),
      Why(DXGI_ERROR_UNSUPPORTED,
          "Unsupported activation function.Desc.Activation.Function=ACTIVATION_FUNCTION_NONE, "
          "Softplus.steepness=1.000000. (Not supported:: SOFTMAX=13, LOG_SOFTMAX=6, "
          "HARDMAX=1, SOFTPLUS=14)"));

  // Soft findings are kept, one a line, for the refusal that they end in.
  gemm = GemmOf(2, 3, 4, TensorDataType::Float16);
  // B is stored as 4 by 3 so that its transpose is still the 3 by 4 that A needs. The shapes fit,
  // and what remains are the two half-precision findings, about the transpose with a null C and
  // about the batch form.
  gemm.Attributes.BTransform = 1;
  gemm.BDesc = Packed({1, 1, 4, 3}, TensorDataType::Float16);
  EXPECT_EQ(operands(gemm),
            Why(DXGI_ERROR_UNSUPPORTED,
                "GEMM just supports NN & C != null for fp16. Attributes.ATransform = "
                "MATRIX_TRANSFORM_NONE, Attributes.BTransform = MATRIX_TRANSFORM_TRANSPOSE\n"
                "GEMM just supports NN for fp16. isMatrixA = 1, isMatrixB = 1"));

  // A hard finding after a soft one decides the HRESULT and the text.
  gemm = GemmOf(2, 3, 4);
  // A batch of 2 in A gives 2 * 1 * 2 * 3 = 12 elements, which is what the message reports. The
  // empty output is the hard finding.
  gemm.ADesc.Size[0] = 2;
  gemm.OutputDesc.Size[1] = 0;
  EXPECT_EQ(operands(gemm),
            Why(E_INVALIDARG,
                "Number of elements is 0 for one or more arguments, so not supporting. "
                "ADesc.GetNumElements() = 12, BDesc.GetNumElements() = 12, CDesc.IsNull = 1, "
                "CDesc.GetNumElements() = 0, OutputDesc.GetNumElements() = 0"));
  gemm.OutputDesc.Size[1] = 1;
  // A still has its batch of 2, yet the text speaks of the data types alone.
  gemm.ADesc.DataType = 1;
  EXPECT_EQ(operands(gemm),
            Why(DXGI_ERROR_UNSUPPORTED,
                "DataType and precision mismatch, not supporting. Attributes.Precision = FLOAT32, "
                "ADesc.DataType = FLOAT16, BDesc.DataType = FLOAT32, CDesc.IsNull = 1, "
                "CDesc.DataType = FLOAT32, OutputDesc.DataType = FLOAT32"));
}

}  // namespace
}  // namespace TORVA::test
