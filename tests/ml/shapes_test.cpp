// Descriptions whose tensors do not fit together are refused at creation, before a kernel could
// walk past a buffer of the size that the driver reports; matching ones are still created.

#include <gtest/gtest.h>

#include <functional>

#include "platform/ddi/metacommand_ids.h"
#include "tests/ml/descriptions.h"
#include "tests/ml/metacommand_run.h"

namespace TORVA::test {
namespace {

constexpr uint64_t Huge = uint64_t{1} << 62;

GemmDesc MatchingGemm() { return GemmOf(8, 4, 8); }

PoolingDesc MatchingPooling() {
  return {.InputDesc = Packed({1, 1, 6, 6}),
          .OutputDesc = Packed({1, 1, 3, 3}),
          .Attributes = {.Function = 2, .Windows = {.Stride = {2, 2}, .WindowSize = {2, 2}}}};
}

MvnDesc MatchingMvn() {
  return {.InputDesc = Packed({1, 3, 4, 4}),
          .ScaleDesc = Absent(),
          .BiasDesc = Absent(),
          .OutputDesc = Packed({1, 3, 4, 4}),
          .Attributes = {.Activation = NoActivation()}};
}

// Three steps of a batch of one, input size 3 and hidden size 2, with a sequence output.
LstmDesc MatchingLstm() { return LstmOf(3, true); }

// 3x3, 4 channels of 8 x 8 into 8 channels of 6 x 6.
ConvolutionDesc MatchingConvolution() { return ConvolutionOf(4, 8, 8, 6); }

template <class Desc>
HRESULT CreationOf(const Guid& id, const Desc& desc) {
  return MetaCommandRun(id, desc).Result;
}

struct Case {
  const char* Name;
  std::function<HRESULT()> Create;
};

template <class Desc>
Case Changed(const char* name, const Guid& id, Desc (*base)(), std::function<void(Desc&)> change) {
  return {name, [=] {
            Desc desc = base();
            change(desc);
            return CreationOf(id, desc);
          }};
}

TEST(MetaCommandShapes, DescriptionsThatMatchAreCreated) {
  EXPECT_EQ(CreationOf(MetaCommandId::Gemm, MatchingGemm()), S_OK);
  EXPECT_EQ(CreationOf(MetaCommandId::Pooling, MatchingPooling()), S_OK);
  // The last window may pass the input where the kernel tests each position.
  PoolingDesc partial = MatchingPooling();
  partial.InputDesc = Packed({1, 1, 5, 5});
  EXPECT_EQ(CreationOf(MetaCommandId::Pooling, partial), S_OK);
  partial.Attributes.Windows.StartPadding = {1, 1};
  partial.Attributes.Windows.WindowSize = {6, 6};
  partial.OutputDesc = Packed({1, 1, 1, 1});
  EXPECT_EQ(CreationOf(MetaCommandId::Pooling, partial), S_OK);
  // Even a window wider than the input and its padding.
  partial.Attributes.Windows.StartPadding = {0, 0};
  EXPECT_EQ(CreationOf(MetaCommandId::Pooling, partial), S_OK);
  EXPECT_EQ(CreationOf(MetaCommandId::Mvn, MatchingMvn()), S_OK);
  EXPECT_EQ(CreationOf(MetaCommandId::Lstm, MatchingLstm()), S_OK);
  EXPECT_EQ(CreationOf(MetaCommandId::Convolution, MatchingConvolution()), S_OK);
  // Static and managed data keep their meaning.
  GemmDesc managed = MatchingGemm();
  managed.ADesc.Flags = 2;
  EXPECT_EQ(CreationOf(MetaCommandId::Gemm, managed), S_OK);
  ConvolutionDesc kept = MatchingConvolution();
  kept.FilterDesc.Flags = 1;
  EXPECT_EQ(CreationOf(MetaCommandId::Convolution, kept), S_OK);
  // An operand larger than the product needs is read in part, within its memory.
  GemmDesc larger = MatchingGemm();
  larger.ADesc = Packed({1, 1, 9, 4});
  EXPECT_EQ(CreationOf(MetaCommandId::Gemm, larger), S_OK);
  // Windows past the input are read from a padded copy that has room for them.
  ConvolutionDesc copied = MatchingConvolution();
  copied.OutputDesc = Packed({1, 8, 7, 7});
  EXPECT_EQ(CreationOf(MetaCommandId::Convolution, copied), S_OK);
  copied.Attributes.StartPadding = {1, 1};
  copied.Attributes.EndPadding = {1, 1};
  copied.OutputDesc = Packed({1, 8, 9, 9});
  EXPECT_EQ(CreationOf(MetaCommandId::Convolution, copied), S_OK);

  // Padded tensors, in buffers of their spans. The LSTM reads its input and states at their
  // pitches: three batches of five units, a row of the hidden state 8 elements apart, of the
  // cell state 9.
  const auto half = TensorDataType::Float16;
  LstmDesc lstm = MatchingLstm();
  lstm.Tensors.InputDesc = Tensor({1, 3, 1, 3}, {12, 4, 4, 1});
  EXPECT_EQ(CreationOf(MetaCommandId::Lstm, lstm), S_OK);
  lstm.Tensors.InputDesc = Tensor({1, 3, 3, 3}, {40, 40, 8, 1});
  lstm.Tensors.WeightDesc = Packed({1, 1, 20, 3});
  lstm.Tensors.RecurrenceDesc = Packed({1, 1, 20, 5});
  lstm.Tensors.SequenceOutputDesc = Present(Packed({3, 1, 3, 5}));
  lstm.Tensors.HiddenInitDesc = Present(Tensor({1, 1, 3, 5}, {40, 40, 8, 1}));
  lstm.Tensors.CellMemInitDesc = Present(Tensor({1, 1, 3, 5}, {48, 48, 9, 1}));
  EXPECT_EQ(CreationOf(MetaCommandId::Lstm, lstm), S_OK);
  // A managed bias whose rows overlap its channels is kept whole: 67 half elements, where it
  // reaches 42.
  MetaCommandTensorDesc bias = Tensor({1, 7, 6, 1}, {42, 6, 6, 1}, half);
  bias.Flags = 2;
  MvnDesc mvn{.InputDesc = Packed({1, 7, 6, 1}, half),
              .ScaleDesc = Absent(),
              .BiasDesc = Present(bias),
              .OutputDesc = Packed({1, 7, 6, 1}, half),
              .Attributes = {.Precision = 1, .Activation = NoActivation()}};
  MetaCommandRun normalisation(MetaCommandId::Mvn, mvn);
  EXPECT_EQ(normalisation.Result, S_OK);
  EXPECT_EQ(normalisation.RequiredSize(MetaCommandStage::Execution, 4), 192u);
  ConvolutionDesc convolution = ConvolutionOf(4, 6, 7, 4);
  for (MetaCommandTensorDesc* tensor :
       {&convolution.InputDesc, &convolution.FilterDesc, &convolution.OutputDesc}) {
    tensor->DataType = 1;
  }
  convolution.Attributes.Precision = 1;
  convolution.BiasDesc = Present(bias);
  MetaCommandRun biased(MetaCommandId::Convolution, convolution);
  EXPECT_EQ(biased.Result, S_OK);
  EXPECT_EQ(biased.RequiredSize(MetaCommandStage::Execution, 4), 192u);

  // A vector times a transposed B, whose rows the output's columns match.
  GemmDesc swapped = MatchingGemm();
  swapped.ADesc = Packed({1, 1, 1, 4});
  swapped.BDesc = Packed({1, 1, 6, 4});
  swapped.OutputDesc = Packed({1, 1, 1, 6});
  swapped.Attributes.BTransform = 1;
  EXPECT_EQ(CreationOf(MetaCommandId::Gemm, swapped), S_OK);
  // Three spatial axes take the window's width from the filter's fifth size, here within it.
  ConvolutionDesc axes = MatchingConvolution();
  axes.Attributes.DimensionCount = 3;
  axes.FilterDesc.Size[4] = 3;
  EXPECT_EQ(CreationOf(MetaCommandId::Convolution, axes), S_OK);
  // Without a fifth size the window has no columns and reads no weights, whatever the filter's
  // height and width: here 3 rows of a filter 1 high.
  ConvolutionDesc columnless = MatchingConvolution();
  columnless.Attributes.DimensionCount = 0;
  columnless.FilterDesc = Packed({8, 4, 1, 3});
  MetaCommandRun unweighted(MetaCommandId::Convolution, columnless);
  ASSERT_EQ(unweighted.Result, S_OK);
  unweighted.CreateBuffers();
  unweighted.Execute();
  unweighted.Run();
  // Empty tensors start no work item, whatever their channels.
  for (const TensorExtents output : {TensorExtents{1, 0, 3, 1}, TensorExtents{1, 1, 0, 1}}) {
    PoolingDesc empty = MatchingPooling();
    empty.Attributes.Windows = {.Stride = {1, 1}, .WindowSize = {2, 2}};
    empty.InputDesc = Tensor({1, 0, 4, 2}, {8, 8, 2, 1});
    empty.OutputDesc = Tensor(output, {3, 3, 1, 1});
    MetaCommandRun run(MetaCommandId::Pooling, empty);
    ASSERT_EQ(run.Result, S_OK);
    run.CreateBuffers();
    run.Execute();
    run.Run();
  }
}

TEST(MetaCommandShapes, DescriptionsThatDoNotFitAreRefused) {
  namespace M = MetaCommandId;
  const Case cases[] = {
      Changed<GemmDesc>("GEMM A of 65537 x 65537 with the strides of 8 x 4, whose columns B lacks",
                        M::Gemm, MatchingGemm,
                        [](GemmDesc& d) {
                          d.ADesc = Tensor({1, 1, 65537, 65537}, {32, 32, 4, 1});
                        }),
      Changed<GemmDesc>("GEMM B of 5 rows where A has 4 columns", M::Gemm, MatchingGemm,
                        [](GemmDesc& d) {
                          d.BDesc = Packed({1, 1, 5, 8});
                        }),
      Changed<GemmDesc>("GEMM A of fewer rows than the output", M::Gemm, MatchingGemm,
                        [](GemmDesc& d) {
                          d.ADesc = Packed({1, 1, 7, 4});
                        }),
      Changed<GemmDesc>("GEMM C of one row for eight", M::Gemm, MatchingGemm,
                        [](GemmDesc& d) {
                          d.CDesc = Present(Packed({1, 1, 1, 8}));
                        }),
      Changed<PoolingDesc>("pooling of 6 x 6 into 65537 x 65537", M::Pooling, MatchingPooling,
                           [](PoolingDesc& d) {
                             d.OutputDesc = Packed({1, 1, 65537, 65537});
                           }),
      Changed<PoolingDesc>("pooling windows past the input", M::Pooling, MatchingPooling,
                           [](PoolingDesc& d) {
                             d.OutputDesc = Packed({1, 1, 4, 4});
                           }),
      Changed<PoolingDesc>("pooling output with Stride[2] 2^62", M::Pooling, MatchingPooling,
                           [](PoolingDesc& d) {
                             d.OutputDesc = Tensor({1, 1, 3, 3}, {9, 9, Huge, 1});
                           }),
      Changed<PoolingDesc>("pooling output with more channels", M::Pooling, MatchingPooling,
                           [](PoolingDesc& d) {
                             d.OutputDesc = Packed({1, 2, 3, 3});
                           }),
      Changed<PoolingDesc>("pooling window of 2^62 across a padded input", M::Pooling,
                           MatchingPooling,
                           [](PoolingDesc& d) {
                             d.Attributes.Windows.StartPadding = {1, 1};
                             d.Attributes.Windows.WindowSize = {Huge, 2};
                           }),
      Changed<PoolingDesc>("pooling stride past 32-bit positions", M::Pooling, MatchingPooling,
                           [](PoolingDesc& d) {
                             d.Attributes.Windows.StartPadding = {1, 1};
                             d.Attributes.Windows.Stride = {2, uint64_t{1} << 31};
                           }),
      Changed<MvnDesc>("MVN output of 4 channels for 3", M::Mvn, MatchingMvn,
                       [](MvnDesc& d) {
                         d.OutputDesc = Packed({1, 4, 4, 4});
                       }),
      Changed<MvnDesc>("MVN scale of one channel for 3", M::Mvn, MatchingMvn,
                       [](MvnDesc& d) {
                         d.ScaleDesc = Present(Packed({1, 1, 1, 1}));
                       }),
      Changed<LstmDesc>("LSTM input of 3 steps, sequence output of 2", M::Lstm, MatchingLstm,
                        [](LstmDesc& d) {
                          d.Tensors.SequenceOutputDesc = Present(Packed({2, 1, 1, 2}));
                        }),
      // Its size is answered from its description all the same.
      Changed<LstmDesc>("LSTM absent bias whose span passes 64 bits", M::Lstm, MatchingLstm,
                        [](LstmDesc& d) {
                          d.Tensors.BiasDesc.Desc = Tensor({1, 1, 5, 16}, {80, 80, Huge, 1});
                        }),
      Changed<LstmDesc>("LSTM weights narrower than the input", M::Lstm, MatchingLstm,
                        [](LstmDesc& d) {
                          d.Tensors.WeightDesc = Packed({1, 1, 8, 2});
                        }),
      Changed<ConvolutionDesc>("convolution filter with Stride[2] 2^62", M::Convolution,
                               MatchingConvolution,
                               [](ConvolutionDesc& d) {
                                 d.FilterDesc = Tensor({8, 4, 3, 3}, {36, 9, Huge, 1});
                               }),
      Changed<ConvolutionDesc>("convolution output of more channels than filters", M::Convolution,
                               MatchingConvolution,
                               [](ConvolutionDesc& d) {
                                 d.OutputDesc = Packed({1, 9, 6, 6});
                               }),
      Changed<ConvolutionDesc>("convolution filter of more channels than the input", M::Convolution,
                               MatchingConvolution,
                               [](ConvolutionDesc& d) {
                                 d.FilterDesc = Packed({8, 5, 3, 3});
                               }),
      // Read in place, the last row of the last plane would be read past its end.
      Changed<ConvolutionDesc>("convolution output past the windows of a pitched input",
                               M::Convolution, MatchingConvolution,
                               [](ConvolutionDesc& d) {
                                 d.InputDesc = Tensor({1, 4, 8, 8}, {512, 128, 16, 1});
                                 d.OutputDesc = Packed({1, 8, 6, 7});
                               }),
      // Flags outside none, static and managed, on a tensor of each kind.
      Changed<GemmDesc>("GEMM A of flags 7", M::Gemm, MatchingGemm,
                        [](GemmDesc& d) { d.ADesc.Flags = 7; }),
      Changed<PoolingDesc>("pooling input of flags 7", M::Pooling, MatchingPooling,
                           [](PoolingDesc& d) { d.InputDesc.Flags = 7; }),
      Changed<MvnDesc>("MVN input of flags 7", M::Mvn, MatchingMvn,
                       [](MvnDesc& d) { d.InputDesc.Flags = 7; }),
      Changed<LstmDesc>("LSTM weights of flags 7", M::Lstm, MatchingLstm,
                        [](LstmDesc& d) { d.Tensors.WeightDesc.Flags = 7; }),
      Changed<ConvolutionDesc>("convolution filter of flags 7", M::Convolution, MatchingConvolution,
                               [](ConvolutionDesc& d) { d.FilterDesc.Flags = 7; }),
      // Transforms outside none and transpose, which the tiled choice took for both transposed
      // and the matrix-vector choice for none.
      Changed<GemmDesc>("GEMM B of transform 2, read as the transpose of both operands", M::Gemm,
                        MatchingGemm,
                        [](GemmDesc& d) {
                          d.ADesc = Packed({1, 1, 3, 8});
                          d.BDesc = Packed({1, 1, 8, 7});
                          d.OutputDesc = Packed({1, 1, 3, 6});
                          d.Attributes.BTransform = 2;
                        }),
      Changed<GemmDesc>("GEMM A of transform 2^64 - 1", M::Gemm, MatchingGemm,
                        [](GemmDesc& d) { d.Attributes.ATransform = ~uint64_t{0}; }),
      Changed<GemmDesc>("GEMM vector B of transform 9", M::Gemm, MatchingGemm,
                        [](GemmDesc& d) {
                          d.BDesc = Packed({1, 1, 4, 1});
                          d.OutputDesc = Packed({1, 1, 8, 1});
                          d.Attributes.BTransform = 9;
                        }),
      // The matrix-vector kernel writes a column of the output for each row of B.
      Changed<GemmDesc>(
          "GEMM vector times a transposed B of 6 rows into 5 columns", M::Gemm, MatchingGemm,
          [](GemmDesc& d) {
            d.ADesc = Packed({1, 1, 1, 4});
            d.BDesc = Packed({1, 1, 6, 4});
            d.OutputDesc = Packed({1, 1, 1, 5});
            d.Attributes.BTransform = 1;
          }),
      // With three spatial axes the window is 3 high, as the filter, and 5 wide, past its 3.
      Changed<ConvolutionDesc>("convolution window of three axes wider than the filter",
                               M::Convolution, MatchingConvolution,
                               [](ConvolutionDesc& d) {
                                 d.Attributes.DimensionCount = 3;
                                 d.FilterDesc.Size[4] = 5;
                                 d.OutputDesc = Packed({1, 8, 6, 4});
                               }),
      // The blocked kernel splits its third index by the output channels rounded up to blocks of
      // 16, which here pass 32 bits and wrap to 0.
      Changed<ConvolutionDesc>("convolution of 2^32 - 15 output channels", M::Convolution,
                               MatchingConvolution,
                               [](ConvolutionDesc& d) {
                                 constexpr uint64_t channels = 0xFFFFFFF1;
                                 d.InputDesc = Packed({1, 1, 1, 1});
                                 d.FilterDesc = Packed({channels, 1, 1, 1});
                                 d.OutputDesc = Packed({1, channels, 1, 1});
                               }),
      // The kernel splits its planes by the input's channels.
      Changed<PoolingDesc>(
          "pooling of an input without channels into a plane", M::Pooling, MatchingPooling,
          [](PoolingDesc& d) {
            d.Attributes.Windows = {.Stride = {1, 1}, .WindowSize = {2, 2}};
            d.InputDesc = Tensor({1, 0, 4, 2}, {8, 8, 2, 1});
            d.OutputDesc = Packed({1, 1, 3, 1});
          }),
  };
  for (const Case& c : cases) EXPECT_EQ(c.Create(), E_INVALIDARG) << c.Name;
}

}  // namespace
}  // namespace TORVA::test
