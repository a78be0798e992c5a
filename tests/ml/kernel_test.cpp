// The metacommand kernels on the CPU runtime, with the options, groups and arguments that the
// driver plans for them, against naive references.

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <random>

#include "ml/kernels/kernels.h"
#include "ml/metacommand/gemm_plan.h"
#include "ml/metacommand/lstm_plan.h"
#include "ml/metacommand/mvn_plan.h"
#include "ml/metacommand/pooling_plan.h"
#include "ml/metacommand/tensor_copy.h"
#include "sim/gpu/opencl_runner.h"
#include "sim/runtime/adapter.h"
#include "tests/ml/descriptions.h"
#include "tests/ml/host_tensor.h"
#include "tests/ml/lstm_reference.h"

namespace TORVA::test {
namespace {

// Runs a plan with the buffers, by region, before its scalar arguments.
void RunPlan(const KernelPlan& plan, const std::vector<uint32_t>& bufferRegions,
             std::vector<std::vector<std::byte>>& regions) {
  const MlKernelSource& source = SourceOf(plan.Kernel);
  std::vector<sim::OpenClArgument> arguments;
  // Regions are named by index, so one index may occur twice in the list. The LSTM gates use this
  // to pass region 8 to a kernel as two different arguments.
  for (uint32_t region : bufferRegions) arguments.push_back(sim::OpenClArgument::Buffer(region));
  for (uint32_t word : plan.Arguments) arguments.push_back(sim::OpenClArgument::Scalar(word));
  // The spans view the caller's vectors, so the kernel's output is found in `regions` after the
  // run.
  std::vector<std::span<std::byte>> spans(regions.begin(), regions.end());
  sim::RunOpenClKernel({source.EntryPoint, source.Text, plan.Options}, arguments, spans,
                       plan.ThreadGroups);
}

float Relu(float x) { return x > 0 ? x : 0; }

// M, K and N are the sizes after the transforms: the product is always M x K times K x N. Kernel
// is the one that the planner has to choose for the case.
struct GemmCase {
  uint64_t M, K, N;
  uint64_t TransformA = 0, TransformB = 0;
  bool Half = false;
  bool WithC = false;
  MlKernel Kernel;
};

TEST(MetaCommandKernels, GemmMatchesTheReference) {
  const GemmCase cases[] = {
      {64, 32, 64, 0, 0, false, true, MlKernel::GemmNNsp},
      {33, 7, 9, 0, 0, false, false, MlKernel::GemmNN},
      {9, 5, 6, 1, 0, false, true, MlKernel::GemmTN},
      {9, 5, 6, 0, 1, false, false, MlKernel::GemmNT},
      {9, 5, 6, 1, 1, false, true, MlKernel::GemmTT},
      {17, 9, 5, 0, 0, true, true, MlKernel::GemmNN_4x4x8_hhx},
      {13, 21, 1, 0, 0, false, true, MlKernel::GemvN},
      {13, 21, 1, 0, 0, true, false, MlKernel::GemvNHalf},
      {1, 21, 13, 0, 1, false, false, MlKernel::GemvN},  // The vector times a matrix.
  };
  for (const GemmCase& c : cases) {
    const auto type = c.Half ? TensorDataType::Float16 : TensorDataType::Float32;
    GemmDesc desc = GemmOf(c.M, c.K, c.N, type);
    // A transformed operand is stored the other way round. With M 9 and K 5, A is described as 5
    // rows of 9.
    if (c.TransformA) desc.ADesc = Packed({1, 1, c.K, c.M}, type);
    if (c.TransformB) desc.BDesc = Packed({1, 1, c.N, c.K}, type);
    desc.Attributes.ATransform = c.TransformA;
    desc.Attributes.BTransform = c.TransformB;
    desc.Attributes.Alpha = 0.75f;
    desc.Attributes.Beta = 0.5f;
    desc.Attributes.Activation = {9, 0, 0, 0};
    if (c.WithC) desc.CDesc = Present(Packed({1, 1, c.M, c.N}, type));
    desc = NormalizeGemmDesc(desc);
    const GemmPlan plan = PlanGemm(desc, sim::DefaultAdapterInfo()).value();
    // A wrong choice of kernel ends the whole test here, before the plan is run with buffers meant
    // for another kernel.
    ASSERT_EQ(plan.Kernel.Kernel, c.Kernel);

    const HostTensor a(c.M * c.K, c.Half, 1), b(c.K * c.N, c.Half, 2), cTerm(c.M * c.N, c.Half, 3);
    std::vector<float> expected(c.M * c.N);
    for (uint64_t m = 0; m < c.M; ++m) {
      for (uint64_t n = 0; n < c.N; ++n) {
        float sum = 0;
        for (uint64_t k = 0; k < c.K; ++k) {
          // Reads element (m, k) of A and (k, n) of B from their stored order. With M 9, K 5, m 2
          // and k 3, A is read at 3 * 9 + 2 = 29 when transformed and at 2 * 5 + 3 = 13 when not.
          sum += a.Values[c.TransformA ? k * c.M + m : m * c.K + k] *
                 b.Values[c.TransformB ? n * c.K + k : k * c.N + n];
        }
        // Alpha scales the product alone and beta the C term alone. The activation comes last,
        // over the whole sum, so a negative product can still be lifted above zero by C.
        sum *= 0.75f;
        if (c.WithC) sum += 0.5f * cTerm.Values[m * c.N + n];
        expected[m * c.N + n] = a.Round(Relu(sum));
      }
    }
    // Region 2 is there even when the case has no C, which keeps the output at region 3. It is
    // then simply not bound.
    std::vector<std::vector<std::byte>> regions{
        a.Bytes(), b.Bytes(), cTerm.Bytes(), std::vector<std::byte>(c.M * c.N * (c.Half ? 2 : 4))};
    // A swap changes the order of the arguments, not the regions. It suits a vector times a
    // matrix: 1 x 21 times a B stored as 13 x 21 gives the same 13 sums as that stored matrix
    // times the vector.
    std::vector<uint32_t> buffers{plan.SwapOperands ? 1u : 0u, plan.SwapOperands ? 0u : 1u};
    // C stands between the operands and the output, so without it the output is the third
    // argument.
    if (c.WithC) buffers.push_back(2);
    buffers.push_back(3);
    RunPlan(plan.Kernel, buffers, regions);
    SCOPED_TRACE(SourceOf(c.Kernel).Name);
    // Half floats have 11 significant bits, and the error grows with the K products in each sum,
    // hence the wider tolerance.
    ExpectNear(HostTensor::From(regions[3], c.Half), expected, c.Half ? 2e-2f : 1e-4f);
  }
}

TEST(MetaCommandKernels, CopyTakesTheSpan) {
  for (const bool half : {false, true}) {
    const auto type = half ? TensorDataType::Float16 : TensorDataType::Float32;
    const HostTensor source(3 * 5, half, 4);
    // The 4 is where the copy starts in the output, in elements. The output holds 15 + 4 = 19
    // elements, and its first four must keep the zeros they were created with, so a write before
    // the start is noticed.
    const KernelPlan plan = PlanTensorCopy(Packed({1, 1, 3, 5}, type), 4);
    std::vector<std::vector<std::byte>> regions{source.Bytes(),
                                                std::vector<std::byte>((15 + 4) * (half ? 2 : 4))};
    RunPlan(plan, {0, 1}, regions);
    std::vector<float> expected(4, 0.0f);
    expected.insert(expected.end(), source.Values.begin(), source.Values.end());
    // A copy within one type does no arithmetic, so the tolerance is zero.
    ExpectNear(HostTensor::From(regions[1], half), expected, 0);
  }
}

TEST(MetaCommandKernels, MvnNormalisesEachPlane) {
  for (const bool half : {false, true}) {
    const auto type = half ? TensorDataType::Float16 : TensorDataType::Float32;
    // The four sizes all differ, so exchanged axes cannot cancel out.
    const uint64_t n = 2, c = 3, h = 5, w = 7;
    // The scale has one value for a channel, the bias a whole plane, and both are shared by the
    // batch.
    MvnDesc desc{.InputDesc = Packed({n, c, h, w}, type),
                 .ScaleDesc = Present(Packed({1, c, 1, 1}, type)),
                 .BiasDesc = Present(Packed({1, c, h, w}, type)),
                 .OutputDesc = Packed({n, c, h, w}, type),
                 .Attributes = {.Precision = static_cast<uint64_t>(type),
                                .NormalizeVariance = 1,
                                .Epsilon = 1e-3f,
                                .Activation = NoActivation()}};
    const KernelPlan plan = PlanMvn(desc, sim::DefaultAdapterInfo());
    const HostTensor input(n * c * h * w, half, 5), scale(c, half, 6), bias(c * h * w, half, 7);
    std::vector<float> expected(input.Values.size());
    // Planes are counted through the batch, and the remainder by `c` gives the channel. Plane 4 is
    // channel 1 of the second batch item, so it takes scale 1 and the bias values from 35 on.
    for (uint64_t plane = 0; plane < n * c; ++plane) {
      const float* values = &input.Values[plane * h * w];
      // Doubles keep the reference's own rounding well below the tolerance.
      double mean = 0, variance = 0;
      for (uint64_t i = 0; i < h * w; ++i) mean += values[i];
      mean /= h * w;
      for (uint64_t i = 0; i < h * w; ++i) variance += (values[i] - mean) * (values[i] - mean);
      // The variance is divided by all 35 values, not 34, and epsilon is added inside the root.
      // The constant has to equal the Epsilon of the description.
      const double factor = 1 / std::sqrt(variance / (h * w) + 1e-3);
      for (uint64_t i = 0; i < h * w; ++i) {
        expected[plane * h * w + i] = (values[i] - mean) * factor * scale.Values[plane % c] +
                                      bias.Values[(plane % c) * h * w + i];
      }
    }
    // The kernel takes its buffers as input, output, bias and scale, whereas the description has
    // the scale before the bias.
    std::vector<std::vector<std::byte>> regions{
        input.Bytes(), std::vector<std::byte>(input.Bytes().size()), bias.Bytes(), scale.Bytes()};
    RunPlan(plan, {0, 1, 2, 3}, regions);
    ExpectNear(HostTensor::From(regions[1], half), expected, half ? 3e-2f : 1e-4f);
  }
}

TEST(MetaCommandKernels, PoolingWindows) {
  const uint64_t c = 2, h = 7, w = 6;
  // 0 averages, 1 takes the root of the sum of squares and 2 the maximum. 5 only marks the half
  // case and becomes 2 in the attributes.
  for (const uint64_t function : {0, 1, 2, 5}) {
    // The last is max pooling of half data.
    const bool half = function == 5;
    const auto type = half ? TensorDataType::Float16 : TensorDataType::Float32;
    // The output sizes follow from the windows: (7 + 1 + 1 - 3) / 2 + 1 = 4 rows and (6 - 2) / 2 +
    // 1 = 3 columns. A change to a window or to the padding must change them too, along with the
    // loop bounds below.
    PoolingDesc desc{.InputDesc = Packed({1, c, h, w}, type),
                     .OutputDesc = Packed({1, c, 4, 3}, type),
                     .Attributes = {.Function = half ? 2 : function,
                                    .Precision = static_cast<uint64_t>(type),
                                    .Windows = {.Stride = {2, 2},
                                                .WindowSize = {3, 2},
                                                .StartPadding = {1, 0},
                                                .EndPadding = {1, 0}}}};
    const KernelPlan plan = PlanPooling(desc);
    const HostTensor input(c * h * w, half, 8);
    std::vector<float> expected;
    for (uint64_t f = 0; f < c; ++f) {
      for (int64_t y = 0; y < 4; ++y) {
        for (int64_t x = 0; x < 3; ++x) {
          // Starting at minus infinity lets a window of negative values yield its own maximum
          // instead of 0.
          float max = -INFINITY, sum = 0, squares = 0;
          int count = 0;
          // The window starts one row early for the padding. For y 0 it covers rows -1 to 1, and
          // for y 3 rows 5 to 7, where -1 and 7 lie outside the input.
          for (int64_t j = y * 2 - 1; j < y * 2 - 1 + 3; ++j) {
            for (int64_t i = x * 2; i < x * 2 + 2; ++i) {
              // `i` needs no test against zero because there is no padding at the start of a row.
              if (j < 0 || j >= int64_t(h) || i >= int64_t(w)) continue;
              const float value = input.Values[f * h * w + j * w + i];
              max = std::max(max, value);
              sum += value;
              squares += value * value;
              ++count;
            }
          }
          // The average is over the elements inside the input: a window at the top edge divides by
          // 4, not 6. At least two rows of a window are inside, so the count is not zero.
          expected.push_back(function == 2 || half ? max
                             : function == 0       ? sum / count
                                                   : std::sqrt(squares));
        }
      }
    }
    std::vector<std::vector<std::byte>> regions{input.Bytes(),
                                                std::vector<std::byte>(c * 12 * (half ? 2 : 4))};
    RunPlan(plan, {0, 1}, regions);
    ExpectNear(HostTensor::From(regions[1], half), expected, 1e-5f);
  }
}

TEST(MetaCommandKernels, LstmRunsASequence) {
  // Two elements, batch 2, input 3, hidden 2, with biases, an initial state and every output.
  const uint64_t t = 3, b = 2, in = 3, hs = 2;
  LstmDesc desc{};
  auto& d = desc.Tensors;
  d.InputDesc = Packed({1, t, b, in});
  d.WeightDesc = Packed({1, 1, 4 * hs, in});
  d.RecurrenceDesc = Packed({1, 1, 4 * hs, hs});
  // The biases are two sets of four gates, which the reference adds. With hidden 2, row 3 gets
  // values 3 and 11.
  d.BiasDesc = Present(Packed({1, 1, 1, 8 * hs}));
  d.HiddenInitDesc = Present(Packed({1, 1, b, hs}));
  d.CellMemInitDesc = Present(Packed({1, 1, b, hs}));
  // The cell state has no output here, so it is checked only through the hidden states that it
  // leads to.
  d.SequenceLengthsDesc = d.PeepholeDesc = d.CellSingleOutputDesc = Absent();
  d.SingleOutputDesc = Present(Packed({1, 1, b, hs}));
  d.SequenceOutputDesc = Present(Packed({t, 1, b, hs}));
  // In the reference 12 is the sigmoid, for the gates, and 16 is tanh, for the candidate and for
  // the cell on its way to the hidden state. The reference call below must be given the same
  // three.
  desc.Attributes.Activations[0] = {12, 0, 0};
  desc.Attributes.Activations[1] = {16, 0, 0};
  desc.Attributes.Activations[2] = {16, 0, 0};

  const HostTensor x(t * b * in, false, 9), weights(4 * hs * in, false, 10),
      recurrence(4 * hs * hs, false, 11), bias(8 * hs, false, 12), hidden0(b * hs, false, 13),
      cell0(b * hs, false, 14);
  // Regions: input, weights, recurrence, bias, hidden, cell, single, sequence, temporary.
  std::vector<std::vector<std::byte>> regions{x.Bytes(),
                                              weights.Bytes(),
                                              recurrence.Bytes(),
                                              bias.Bytes(),
                                              hidden0.Bytes(),
                                              cell0.Bytes(),
                                              std::vector<std::byte>(b * hs * 4),
                                              std::vector<std::byte>(t * b * hs * 4),
                                              std::vector<std::byte>(LstmTemporarySize(desc))};
  // The elements have to run in order, the GEMM before the gates, since each element reads the
  // hidden and cell states that the one before it left in the regions.
  for (uint32_t element = 0; element < t; ++element) {
    const LstmElement set = element == 0 ? LstmElement::First : LstmElement::Later;
    KernelPlan gemm = PlanLstmGemm(desc, set);
    // The second word is the previous element. The first element has none and passes 0, as 0 - 1
    // would wrap round.
    gemm.Arguments = {element, element == 0 ? 0 : element - 1, 0};
    // The bias is bound before the recurrence, unlike in the regions. The hidden state comes from
    // the initial one for the first element and from the sequence output afterwards.
    RunPlan(gemm, {0, 1, 3, 2, element == 0 ? 4u : 7u, 8}, regions);
    KernelPlan gates = PlanLstmElementwise(desc, set, false);
    gates.Arguments = {element, 0};
    // The temporary is bound first for what the GEMM left in it, and again for the cell state.
    // After the first element it also takes the place of the initial cell state.
    RunPlan(gates, {8, 7, 6, 8, element == 0 ? 5u : 8u}, regions);
  }

  const LstmResult expected =
      ReferenceLstm({t, b, in, hs, 1}, x.Values, weights.Values, recurrence.Values, bias.Values,
                    hidden0.Values, cell0.Values, {12, 16, 16});
  const std::vector<float>& sequence = expected.Sequence;
  const std::vector<float>& h = expected.Hidden;
  ExpectNear(HostTensor::From(regions[7], false), sequence, 1e-4f);
  // Region 6 is bound for every element but must end up with the hidden state of the last one.
  ExpectNear(HostTensor::From(regions[6], false), h, 1e-4f);
}

TEST(MetaCommandKernels, ASourceThatDoesNotBuildFails) {
  // The parameter list is never closed, so the build has to fail, and as an exception rather than
  // an empty signature.
  EXPECT_THROW(sim::SignatureOf({"broken", "__kernel void broken(", ""}), sim::OpenClError);
  const sim::OpenClSignature signature = sim::SignatureOf(
      {"copy", SourceOf(MlKernel::TensorCopy).Text, " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float"});
  // Two buffers and then three scalars: the order in which RunPlan passes its arguments.
  EXPECT_THAT(signature.IsBuffer, testing::ElementsAre(true, true, false, false, false));
  EXPECT_THAT(signature.GroupSize, testing::ElementsAre(16, 1, 1));
}

}  // namespace
}  // namespace TORVA::test
