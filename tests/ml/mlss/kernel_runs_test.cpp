// The library's shaders on the CPU OpenCL runtime: each laid out by LayoutShaderBuffers, built from
// the registry's source with its options, run with its passes and dispatch arguments, and held
// against a naive reference inside the laid-out buffers.

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "ml/mlss/convolution_shaders.h"
#include "ml/mlss/gemm_shaders.h"
#include "ml/mlss/prepass_shaders.h"
#include "ml/mlss/winograd_shaders.h"
#include "tests/ml/host_tensor.h"
#include "tests/ml/mlss/library_descriptions.h"
#include "tests/ml/mlss/shader_run.h"

namespace MLSS::test {
namespace {

using TORVA::test::ExpectNear;
using TORVA::test::HostTensor;

// The library with every kernel of the newest generation.
class LibraryRuns : public ::testing::Test {
 protected:
  // The order matters. Cleaning first empties the selector lists that an earlier test may have
  // left, because CreateSelectors appends to whatever is there, and the generation and adapter
  // must be set before the selectors are made from the options.
  void SetUp() override {
    m_info.CoreFamily = 15;
    m_options.adapterInfo = &m_info;
    CleanupGlobals(nullptr);
    CreateSelectors(m_options);
  }
  void TearDown() override { CleanupGlobals(nullptr); }

  // The options hold a pointer to this member, so it must live as long as they do. Tests that copy
  // m_options share the same adapter through that pointer.
  TORVA::AdapterInfo m_info{};
  LibraryOptions m_options;
};

// Reference for the activation that the descriptions here select with Function 9.
float Relu(float x) { return std::max(x, 0.0f); }

// The convolution of packed tensors, element by element; the input NCHW or NHWC.
std::vector<float> ConvolveNaively(const ConvolutionDesc& d, const HostTensor& input,
                                   const HostTensor& filter, const HostTensor* bias, bool relu,
                                   bool channelLast) {
  // Sizes stay in the order batch, channels, height, width even for a channel-last input, whose
  // order shows only in its strides. The filter's sizes are output channels, input channels,
  // height, width.
  const auto& in = d.InputDesc.Size;
  const auto& out = d.OutputDesc.Size;
  const auto& f = d.FilterDesc.Size;
  const auto& a = d.Attributes;
  // The result is packed NCHW whatever the input's order. The four outer loops run in that order,
  // so a running index is enough to place each value.
  std::vector<float> result(out[0] * out[1] * out[2] * out[3]);
  size_t i = 0;
  for (uint64_t n = 0; n < out[0]; ++n) {
    for (uint64_t o = 0; o < out[1]; ++o) {
      for (uint64_t y = 0; y < out[2]; ++y) {
        for (uint64_t x = 0; x < out[3]; ++x) {
          // One bias value serves a whole output plane, and a null bias contributes nothing.
          float sum = bias ? bias->Values[o] : 0.0f;
          for (uint64_t c = 0; c < in[1]; ++c) {
            for (uint64_t ky = 0; ky < f[2]; ++ky) {
              for (uint64_t kx = 0; kx < f[3]; ++kx) {
                // The subtraction is done on signed values because the first windows start before
                // the plane. With padding 1, y = 0 and ky = 0 give -1, which would wrap to a huge
                // number if it stayed unsigned.
                const int64_t iy =
                    int64_t(y * a.Stride[0] + ky * a.Dilation[0]) - int64_t(a.StartPadding[0]);
                const int64_t ix =
                    int64_t(x * a.Stride[1] + kx * a.Dilation[1]) - int64_t(a.StartPadding[1]);
                // Skipping a position outside the plane is the same as reading a zero there, so
                // only the start padding is needed here. The end padding acts through the output's
                // size.
                if (iy < 0 || ix < 0 || iy >= int64_t(in[2]) || ix >= int64_t(in[3])) continue;
                // With 16 channels of 14 by 14 planes, the element n = 0, c = 3, y = 1, x = 2 is
                // at (14 + 2) * 16 + 3 = 259 in channel-last order and at (3 * 14 + 1) * 14 + 2 =
                // 604 in NCHW.
                const uint64_t at = channelLast ? ((n * in[2] + iy) * in[3] + ix) * in[1] + c
                                                : ((n * in[1] + c) * in[2] + iy) * in[3] + ix;
                // The window is not flipped, so this is a cross-correlation. Every output channel
                // reads all input channels, which holds for a single group only.
                sum += input.Values[at] * filter.Values[((o * f[1] + c) * f[2] + ky) * f[3] + kx];
              }
            }
          }
          // The activation comes after the bias, on the finished sum.
          result[i++] = relu ? Relu(sum) : sum;
        }
      }
    }
  }
  return result;
}

// One row of a table filled by position. The fields after the flags have no defaults, so a row has
// to spell out the three flags to reach them.
struct ConvolutionRun {
  const char* Name;
  ConvolutionShape Shape;
  // Marks the filter as kept, through its Flags, which changes both the selection of the kernel
  // and the buffer that the weights are placed in.
  bool KeptFilter = false;
  bool Relu = false;
  bool ChannelLast = false;  // The input's order.
  // What the shader must be, and its passes.
  uint32_t RegistryId;
  // The transforms expected for the convolution's own input and filter. RunConvolution undoes a
  // swap of the shader's inputs before it compares them.
  uint32_t InputKind, FilterKind;
  // Whether the shader has an auxiliary shader in its output transform slot, as the Winograd and
  // the masked cases do.
  bool Auxiliary;
};

// Makes the convolution's shader through the entry point and runs it on the CPU runtime.
void RunConvolution(const ConvolutionRun& run, const LibraryOptions& options) {
  // Names the case in each failure below, since all cases share these lines.
  SCOPED_TRACE(run.Name);
  ConvolutionDesc desc = ConvolutionOf(run.Shape);
  // The flag, the strides and the activation must be in the description before the shader is made,
  // because the selectors decide from them.
  if (run.KeptFilter) desc.FilterDesc.Flags = 1;
  if (run.ChannelLast) {
    const auto& size = desc.InputDesc.Size;
    // Strides are listed in NCHW order although the data is channel-last. For 16 channels of 14 by
    // 14 they are {3136, 1, 224, 16, 0}: neighbouring channels are adjacent and neighbouring
    // columns are 16 apart. The filter, bias and output stay packed NCHW.
    desc.InputDesc.Stride = {size[1] * size[2] * size[3], 1, size[3] * size[1], size[1], 0};
  }
  if (run.Relu) desc.Attributes.Activation = {.Function = 9, .Alpha = 0, .Beta = 0, .IsNull = 0};
  const std::unique_ptr<ShaderHolder> holder = CreateConvolutionShader(options, desc);
  // A failure here leaves only this function, so the caller goes on with its next case.
  ASSERT_NE(holder, nullptr);
  const ShaderImpl& shader = *holder->shader;
  EXPECT_EQ(shader.entry->id, run.RegistryId);
  // When swapInputs is set, the shader's input 0 is the convolution's filter and its input 1 is
  // the convolution's input. Both indices are therefore exchanged.
  EXPECT_EQ(shader.GetInputTransformKind(shader.swapInputs ? 1 : 0), run.InputKind);
  EXPECT_EQ(shader.GetInputTransformKind(shader.swapInputs ? 0 : 1), run.FilterKind);
  EXPECT_EQ(shader.GetOutputTransformShader() != nullptr, run.Auxiliary);

  const bool half = run.Shape.Type == TensorDataType::Float16;
  const HostTensor input(desc.InputDesc.GetNumElements(), half, 1);
  const HostTensor filter(desc.FilterDesc.GetNumElements(), half, 2);
  // Made even for a case without a bias, so that the output is region 3 in every case. The
  // reference then gets a null bias instead.
  const HostTensor bias(desc.OutputDesc.Size[1], half, 3);
  // The order is input, filter, bias, output. The output region starts as zeros and has 2 bytes
  // for each half element or 4 for each float.
  std::vector<std::vector<std::byte>> regions = {
      input.Bytes(), filter.Bytes(), bias.Bytes(),
      std::vector<std::byte>(desc.OutputDesc.GetNumElements() * (half ? 2 : 4))};
  RunLaidOut(*holder, BufferTensorsOf(desc), regions);
  // The Winograd kernels multiply half weights; half outputs hold about three digits.
  const float tolerance = run.RegistryId == 5 || half ? 2e-2f : 1e-4f;
  // The shader's result is read back from the output region and widened from half where needed.
  // The reference always computes in float, so the tolerance has to absorb the shader's lower
  // precision.
  ExpectNear(HostTensor::From(regions[3], half),
             ConvolveNaively(desc, input, filter, run.Shape.Bias ? &bias : nullptr, run.Relu,
                             run.ChannelLast),
             tolerance);
}

// Each case pins the kernel and the transforms as well as the numbers. Without the ids, a change
// in selection could move a case to another kernel and still pass, leaving the intended kernel
// untested.
TEST_F(LibraryRuns, ConvolutionsMatchTheReference) {
  // After the shape, the columns are kept filter, activation, channel-last input, registry id,
  // input transform, filter transform and auxiliary shader.
  const ConvolutionRun runs[] = {
      // 3x3 over padded channel-last planes of multiples of 16 channels.
      {"Winograd",
       {.Channels = 16, .Height = 14, .Width = 14, .OutputChannels = 32, .Padding = 1},
       true,
       true,
       true,
       5,
       TransformKind::Padding,
       13,
       true},
      // A listed shape.
      {"gemm-like",
       {.Channels = 16, .Height = 56, .Width = 56, .OutputChannels = 64, .Window = 1},
       false,
       false,
       false,
       2,
       TransformKind::None,
       9,
       false},
      // Planes above 32 that keep their size: read through a mask.
      {"blocked outputs with a mask",
       {.Channels = 4, .Height = 33, .Width = 35, .OutputChannels = 20, .Padding = 1},
       false,
       true,
       false,
       1,
       TransformKind::None,
       3,
       true},
      {"blocked outputs with a padded copy",
       {.Channels = 3,
        .Height = 9,
        .Width = 8,
        .OutputChannels = 18,
        .Stride = 2,
        .Padding = 2,
        .Dilation = 2,
        .Bias = false},
       false,
       false,
       false,
       1,
       TransformKind::Padding,
       3,
       false},
  };
  for (const ConvolutionRun& run : runs) RunConvolution(run, m_options);
}

// The case goes past CreateConvolutionShader, so it derives the request itself and names the
// kernel by its registry id. The odd plane of 11 by 13 also leaves incomplete tiles at the edges.
TEST_F(LibraryRuns, TheSmallWinogradTilesMatchTheReference) {
  // No selector makes it; its constructor does.
  ConvolutionDesc desc = ConvolutionOf(
      {.Channels = 16, .Height = 11, .Width = 13, .OutputChannels = 16, .Padding = 1});
  const auto& size = desc.InputDesc.Size;
  // Channel-last strides, here {2288, 1, 208, 16, 0}. The reference is told the same order by its
  // last argument.
  desc.InputDesc.Stride = {size[1] * size[2] * size[3], 1, size[3] * size[1], size[1], 0};
  LibraryOptions options = m_options;
  // With full weights the result can be held to 1e-4, where RunConvolution allows 2e-2 for the
  // kernel that multiplies half weights.
  options.winogradHalfWeights = 0;
  const std::unique_ptr<ShaderHolder> holder =
      MakeShader<ConvolutionWinogradShader>(DerivedRequestOf(desc), Winograd2x3Id, options);
  // Input 1 is the filter, which has to be reordered for this tile size.
  EXPECT_EQ(holder->shader->GetInputTransformKind(1), ReorderKind::Winograd2x3);
  const HostTensor input(desc.InputDesc.GetNumElements(), false, 7);
  const HostTensor filter(desc.FilterDesc.GetNumElements(), false, 8);
  const HostTensor bias(16, false, 9);
  std::vector<std::vector<std::byte>> regions = {
      input.Bytes(), filter.Bytes(), bias.Bytes(),
      std::vector<std::byte>(desc.OutputDesc.GetNumElements() * 4)};
  RunLaidOut(*holder, BufferTensorsOf(desc), regions);
  ExpectNear(HostTensor::From(regions[3], false),
             ConvolveNaively(desc, input, filter, &bias, false, true), 1e-4f);
}

TEST_F(LibraryRuns, WinogradReadsAnInputWithGapsThroughADenseCopy) {
  // Unpadded, as only bypassed shape rules let through, and channel-last with 16 unused values
  // after the channels of each column, which the kernel's plane extents cannot describe.
  ConvolutionDesc desc =
      ConvolutionOf({.Channels = 16, .Height = 8, .Width = 9, .OutputChannels = 16});
  const auto& size = desc.InputDesc.Size;
  // A column takes 32 elements, 16 channels and 16 unused, so the strides become {2304, 1, 288,
  // 32, 0}.
  const uint64_t column = size[1] + 16;
  auto& stride = desc.InputDesc.Stride;
  stride = {size[2] * size[3] * column, 1, size[3] * column, column, 0};
  // ConvolutionOf computed this size for packed strides, so it has to follow the change. The
  // tensor now spans 2304 elements, of which 1152 carry data.
  desc.InputDesc.PhysicalSizeInElements = size[0] * stride[0];
  LibraryOptions options = m_options;
  options.winogradHalfWeights = 0;
  const std::unique_ptr<ShaderHolder> holder =
      MakeShader<ConvolutionWinogradShader>(DerivedRequestOf(desc), Winograd6x3Id, options);
  // Nothing is padded here, yet the transform has the padding kind, because the same copy that
  // adds a border can also close the gaps.
  EXPECT_EQ(holder->shader->GetInputTransformKind(0), TransformKind::Padding);

  // The same data is kept twice, dense for the reference and spread out for the shader.
  const HostTensor input(desc.InputDesc.GetNumElements(), false, 10);   // Dense channel-last.
  HostTensor stored(desc.InputDesc.PhysicalSizeInElements, false, 11);  // The gaps keep noise.
  size_t i = 0;
  for (uint64_t n = 0; n < size[0]; ++n) {
    for (uint64_t y = 0; y < size[2]; ++y) {
      for (uint64_t x = 0; x < size[3]; ++x) {
        for (uint64_t c = 0; c < size[1]; ++c) {
          // For y = 1, x = 2, c = 3 the dense element 179 goes to 288 + 64 + 3 = 355. The loops
          // visit the elements in dense channel-last order, so the source index simply counts up.
          stored.Values[n * stride[0] + y * stride[2] + x * stride[3] + c] = input.Values[i++];
        }
      }
    }
  }
  const HostTensor filter(desc.FilterDesc.GetNumElements(), false, 12);
  const HostTensor bias(16, false, 13);
  std::vector<std::vector<std::byte>> regions = {
      stored.Bytes(), filter.Bytes(), bias.Bytes(),
      std::vector<std::byte>(desc.OutputDesc.GetNumElements() * 4)};
  RunLaidOut(*holder, BufferTensorsOf(desc), regions);
  // The reference reads the dense input. A shader that took a gap for a channel would mix in noise
  // and miss the tolerance.
  ExpectNear(HostTensor::From(regions[3], false),
             ConvolveNaively(desc, input, filter, &bias, false, true), 1e-4f);
}

TEST_F(LibraryRuns, GemmBasedConvolutionsMatchTheReference) {
  // Weights supplied at each execution take any shape without the list, through im2col.
  LibraryOptions options = m_options;
  // With the list in force, a shape outside it would go to the direct kernel instead.
  options.useShapeList = 0;
  // The 3x3 window over 5 channels gives 45 values for each of the 7 * 5 = 35 output positions,
  // which the input transform lays out as a matrix. The weights already have the form of the other
  // factor and need no transform.
  RunConvolution({"expanded",
                  {.Channels = 5, .Height = 9, .Width = 7, .OutputChannels = 12},
                  false,
                  true,
                  false,
                  7,
                  TransformKind::Expand2Col,
                  TransformKind::None,
                  false},
                 options);
  // Kept weights of a pointwise convolution are the product's A as they stand.
  options.bypassShapeRules = 1;
  // A window of one element makes each input plane a row of the product's B, so neither tensor
  // needs a transform. The options still have the shape list switched off from the case before.
  RunConvolution({"pointwise",
                  {.Channels = 24, .Height = 6, .Width = 6, .OutputChannels = 40, .Window = 1},
                  true,
                  false,
                  false,
                  15,
                  TransformKind::None,
                  TransformKind::None,
                  false},
                 options);
}

// C = activation(alpha A B + beta C) for each of the batch's planes.
std::vector<float> MultiplyNaively(uint64_t planes, uint64_t m, uint64_t k, uint64_t n,
                                   const HostTensor& a, const HostTensor& b, const HostTensor& c,
                                   float alpha, float beta) {
  // All planes are packed one after the other, and C has the full shape of the output, so nothing
  // is broadcast.
  std::vector<float> result(planes * m * n);
  for (uint64_t p = 0; p < planes; ++p) {
    for (uint64_t i = 0; i < m; ++i) {
      for (uint64_t j = 0; j < n; ++j) {
        float sum = 0;
        for (uint64_t l = 0; l < k; ++l)
          sum += a.Values[(p * m + i) * k + l] * b.Values[(p * k + l) * n + j];
        // The activation covers the scaled product and the scaled C together. With m = 13 and n =
        // 11, plane 1, row 2, column 3 is element (13 + 2) * 11 + 3 = 168 of both C and the
        // result.
        result[(p * m + i) * n + j] = Relu(alpha * sum + beta * c.Values[(p * m + i) * n + j]);
      }
    }
  }
  return result;
}

// Checks that a batch is split into one dispatch for each plane and that each dispatch finds its
// own part of all four tensors.
TEST_F(LibraryRuns, BatchedProductsAndMatrixVectorProductsMatchTheReference) {
  struct Case {
    const char* Name;
    uint64_t Batch, Channels, M, K, N;
    uint32_t RegistryId;
    // Equals Batch * Channels in each case, for example 2 * 3 = 6.
    uint32_t Dispatches;
  };
  // The first sizes, 13, 9 and 11, leave partial tiles on each side. The second are multiples of
  // 32 and reach the kernel for whole tiles, and N = 1 in the third makes B a vector.
  const Case cases[] = {
      {"batched", 2, 3, 13, 9, 11, 7, 6},
      {"batched in whole tiles", 1, 2, 64, 32, 64, 8, 2},
      {"matrix times vector", 1, 1, 21, 37, 1, 17, 1},
  };
  LibraryOptions options = m_options;
  options.allowBatchedGemm = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Only the attributes of this description survive, since all four tensors are replaced below
    // by batched ones.
    GemmDesc desc = TORVA::test::GemmOf(c.M, c.K, c.N);
    desc.ADesc = Packed({c.Batch, c.Channels, c.M, c.K});
    desc.BDesc = Packed({c.Batch, c.Channels, c.K, c.N});
    desc.CDesc = Present(Packed({c.Batch, c.Channels, c.M, c.N}));
    desc.OutputDesc = Packed({c.Batch, c.Channels, c.M, c.N});
    // The physical sizes are set after the tensors are replaced, because each is the span of the
    // final strides.
    for (TORVA::MetaCommandTensorDesc* t :
         {&desc.ADesc, &desc.BDesc, &desc.CDesc.Desc, &desc.OutputDesc}) {
      t->PhysicalSizeInElements = t->Span();
    }
    // Kept inputs, so that each reads from its own place in the persistent buffer.
    desc.ADesc.Flags = desc.BDesc.Flags = desc.CDesc.Desc.Flags = 1;
    // Neither factor is 1, so a kernel that dropped one or exchanged them would give other
    // numbers. MultiplyNaively gets the same two values below.
    desc.Attributes.Alpha = 0.75f;
    desc.Attributes.Beta = 0.5f;
    desc.Attributes.Activation = {.Function = 9, .Alpha = 0, .Beta = 0, .IsNull = 0};
    const std::unique_ptr<ShaderHolder> holder = CreateGemmShader(options, desc);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->shader->entry->id, c.RegistryId);
    EXPECT_EQ(holder->shader->dispatchCount, c.Dispatches);

    const uint64_t planes = c.Batch * c.Channels;
    // Packed tensors hold exactly as many elements as their planes, so these sizes also match the
    // physical sizes above.
    const HostTensor a(planes * c.M * c.K, false, 4), b(planes * c.K * c.N, false, 5),
        cTerm(planes * c.M * c.N, false, 6);
    std::vector<std::vector<std::byte>> regions = {a.Bytes(), b.Bytes(), cTerm.Bytes(),
                                                   std::vector<std::byte>(planes * c.M * c.N * 4)};
    RunLaidOut(*holder, BufferTensorsOf(desc), regions);
    ExpectNear(HostTensor::From(regions[3], false),
               MultiplyNaively(planes, c.M, c.K, c.N, a, b, cTerm, 0.75f, 0.5f));
  }
}

TEST_F(LibraryRuns, CopiesAndMasksWriteWhatTheirKernelsPromise) {
  // Every element from the first to the last that the strides reach.
  TensorRecord region{};
  region.dataType = 1;  // A description data type: half.
  region.dimensionCount = 2;
  // Rows of 5 start 7 elements apart, so the last element is at 2 * 7 + 4 = 18 and the region
  // spans 19 elements, including the two unused ones between rows.
  region.size[0] = 3;
  region.size[1] = 5;
  region.stride[0] = 7;
  region.stride[1] = 1;
  const std::unique_ptr<ShaderHolder> copy = CreateCopyShader(region);
  // Offsets count elements, not bytes. They differ between input and output so that a kernel which
  // used one for both would be noticed.
  copy->shader->SetInputOffset(0, 2);
  copy->shader->SetOutputOffset(1);
  std::vector<uint16_t> source(2 + 19);
  // Each element has its own bit pattern, so a shifted or repeated copy cannot pass.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint16_t>(0x100 + i);
  std::vector<std::vector<std::byte>> regions = {BytesOf(source),
                                                 std::vector<std::byte>((1 + 19) * 2)};
  // The source is bound to the first slot and the destination to the fourth. The slots that the
  // copy does not use get no region.
  RunShader(*copy->shader, {0, NoRegion, NoRegion, 1, NoRegion}, regions);
  // Here the offset is in bytes: output element 1 of a 2-byte type starts at byte 2.
  const std::vector<uint16_t> copied = ValuesOf<uint16_t>(regions[1], 2, 19);
  // All 19 values are expected, also those between the rows, because the copy works on the whole
  // span and not row by row.
  EXPECT_EQ(copied, std::vector<uint16_t>(source.begin() + 2, source.end()));

  // The mask of a padded plane: its valid columns, then its valid rows.
  const ConvolutionRequest request =
      DerivedRequestOf(ConvolutionOf({.Channels = 4, .Height = 34, .Width = 33, .Padding = 1}));
  const std::unique_ptr<ShaderHolder> mask = CreateMaskShader(request);
  ASSERT_NE(mask, nullptr);
  // The padded extents: 33 + 2 columns and 34 + 2 rows.
  const uint32_t width = 35, height = 36;
  // One 32-bit word for each column and then for each row, 71 words or 284 bytes.
  regions = {std::vector<std::byte>((width + height) * 4)};
  EXPECT_EQ(mask->shader->GetOutputByteSize(), regions[0].size());
  // The mask depends only on the shape, so the shader has an output and no input.
  RunShader(*mask->shader, {NoRegion, NoRegion, NoRegion, 0, NoRegion}, regions);
  std::vector<uint32_t> expected(width + height, 1);
  // Padding of 1 makes the first and last entry of each part zero: words 0 and 34 for the columns,
  // 35 and 70 for the rows.
  expected[0] = expected[width - 1] = expected[width] = expected[width + height - 1] = 0;
  EXPECT_EQ(ValuesOf<uint32_t>(regions[0], 0, width + height), expected);
}

}  // namespace
}  // namespace MLSS::test
