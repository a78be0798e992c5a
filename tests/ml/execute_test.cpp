/*
 * Runs GEMM, pooling, MVN and LSTM metacommands on a simulated device and compares their outputs
 * with results computed on the host, or checks the recorded work and the refusals. A test fills a
 * descriptor, builds a MetaCommandRun and checks its Result before going on. CreateBuffers must
 * precede Fill, Execute records the work, and Run carries it out before Read can find results.
 * Bindings go by index: for GEMM and MVN 0 to 2 are the inputs, 3 the output, 4 the persistent and
 * 5 the temporary resource. Operands with Flags of 2 are taken over by Initialize, after which
 * Execute may leave their bindings out.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "platform/ddi/metacommand_ids.h"
#include "sim/gpu/work_trace.h"
#include "tests/ml/descriptions.h"
#include "tests/ml/host_tensor.h"
#include "tests/ml/lstm_reference.h"
#include "tests/ml/metacommand_run.h"

namespace TORVA::test {
namespace {

// A fixed seed repeats the same values in each run, so a failure can be reproduced. The tests give
// each operand its own seed, so that mixing up two operands changes the result.
std::vector<float> Random(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> values(-1, 1);
  std::vector<float> result(count);
  for (float& value : result) value = values(random);
  return result;
}

// The expected alpha * A * B + beta * C over packed rows. A null `c` drops the beta term, whatever
// beta is. With k = 12 and n = 9, row 2 and column 3 sum a[24 + i] * b[9 * i + 3] into out[21].
std::vector<float> Gemm(const std::vector<float>& a, const std::vector<float>& b,
                        const std::vector<float>* c, uint64_t m, uint64_t k, uint64_t n,
                        float alpha, float beta) {
  std::vector<float> out(m * n);
  for (uint64_t row = 0; row < m; ++row) {
    for (uint64_t column = 0; column < n; ++column) {
      float sum = 0;
      for (uint64_t i = 0; i < k; ++i) sum += a[row * k + i] * b[i * n + column];
      out[row * n + column] = alpha * sum + (c ? beta * (*c)[row * n + column] : 0);
    }
  }
  return out;
}

// Half data is written and read as half, and compared as float.
std::vector<_Float16> Halves(const std::vector<float>& values) {
  // The braces choose the constructor from two iterators, as iterators do not convert to elements.
  // Each float is rounded to half on the way.
  return {values.begin(), values.end()};
}
// Widening is exact, so Floats(Halves(v)) gives the values of `v` as half can hold them.
std::vector<float> Floats(const std::vector<_Float16>& values) {
  return {values.begin(), values.end()};
}

// Covers the full formula with C, alpha and beta, in both element types. The three extents differ,
// so swapped dimensions or a transposed operand cannot pass unnoticed.
TEST(MetaCommandExecution, GemmOnTheGpu) {
  const uint64_t m = 20, k = 12, n = 9;
  for (const bool half : {false, true}) {
    const auto type = half ? TensorDataType::Float16 : TensorDataType::Float32;
    GemmDesc desc = GemmOf(m, k, n, type);
    desc.CDesc = Present(Packed({1, 1, m, n}, type));
    desc.Attributes.Alpha = 1.5f;
    desc.Attributes.Beta = -0.5f;
    MetaCommandRun run(MetaCommandId::Gemm, desc);
    ASSERT_EQ(run.Result, S_OK);
    // The output's 20 x 9 = 180 elements need 720 bytes as float and 360 as half.
    EXPECT_EQ(run.RequiredSize(MetaCommandStage::Execution, 3), m * n * (half ? 2 : 4));
    run.CreateBuffers();
    std::vector<float> a = Random(m * k, 1), b = Random(k * n, 2), c = Random(m * n, 3);
    if (half) {
      // The reference must start from the same rounded operands as the kernel. Otherwise the
      // rounding of the inputs would count as an error of the multiplication.
      a = Floats(Halves(a)), b = Floats(Halves(b)), c = Floats(Halves(c));
      run.Fill(0, Halves(a));
      run.Fill(1, Halves(b));
      run.Fill(2, Halves(c));
    } else {
      run.Fill(0, a);
      run.Fill(1, b);
      run.Fill(2, c);
    }
    run.Execute();
    const sim::WorkTrace work(run.Run());
    EXPECT_EQ(work.Dispatches.size(), 1u);
    const std::vector<float> result =
        half ? Floats(run.Read<_Float16>(3, m * n)) : run.Read<float>(3, m * n);
    // The bound grows with the expected value: for half, an expected 2 may be off by 0.02 * (1 +
    // 2) = 0.06. Half needs the wider one because its results carry far fewer digits.
    ExpectNear(result, Gemm(a, b, &c, m, k, n, 1.5f, -0.5f), half ? 2e-2f : 1e-4f);
  }
}

// Looks at the recorded commands alone; the buffers are left unfilled because the values do not
// matter here. Nine executions are one more than a table takes.
TEST(MetaCommandExecution, EightKernelsShareATable) {
  MetaCommandRun run(MetaCommandId::Gemm, GemmOf(8, 4, 8));
  ASSERT_EQ(run.Result, S_OK);
  run.CreateBuffers();
  for (int i = 0; i < 9; ++i) run.Execute();
  const sim::WorkTrace work(run.Run());
  EXPECT_EQ(work.Dispatches.size(), 9u);
  // The ninth starts a table of its own, with its own thread configuration.
  const auto loads = work.Commands.All<hw::InterfaceDescriptorLoad>();
  // Must stop the test on failure, since both loads are indexed below.
  ASSERT_EQ(loads.size(), 2u);
  // The length of the table in bytes: eight entries of 32 make 256, and the ninth kernel alone
  // makes 32.
  EXPECT_EQ(loads[0].Dwords[2], 8u * 32);
  EXPECT_EQ(loads[1].Dwords[2], 32u);
  EXPECT_EQ(work.Commands.Count<hw::MediaVfeState>(), 2u);
}

// The operands reach the multiplication through a copy: Initialize reads A and B, and Execute is
// then given -1 in their places. C is absent, so its place is -1 as well and the reference gets a
// null `c`.
TEST(MetaCommandExecution, ManagedOperandsComeFromThePersistentResource) {
  const uint64_t m = 8, k = 5, n = 7;
  GemmDesc desc = GemmOf(m, k, n);
  desc.ADesc.Flags = desc.BDesc.Flags = 2;
  MetaCommandRun run(MetaCommandId::Gemm, desc);
  ASSERT_EQ(run.Result, S_OK);
  // A holds 8 x 5 floats, 160 bytes, and B holds 5 x 7, 140 bytes. Both come to 192 when rounded
  // up to a multiple of 64, and the persistent resource holds one behind the other.
  EXPECT_EQ(run.RequiredSize(MetaCommandStage::Execution, 4), 192u + 192);
  run.CreateBuffers();
  const std::vector<float> a = Random(m * k, 4), b = Random(k * n, 5);
  run.Fill(0, a);
  run.Fill(1, b);
  // Initialisation takes A, B, C, the persistent and the temporary resource.
  run.Initialize(run.Handles({0, 1, 2, 4, 5}));
  // After it the operands' own bindings are not read.
  run.Execute(run.Handles({-1, -1, -1, 3, 4, 5}));
  run.Run();
  ExpectNear(run.Read<float>(3, m * n), Gemm(a, b, nullptr, m, k, n, 1, 0));
}

TEST(MetaCommandExecution, ABundleExecutesLikeTheList) {
  const uint64_t m = 8, k = 4, n = 8;
  MetaCommandRun run(MetaCommandId::Gemm, GemmOf(m, k, n));
  ASSERT_EQ(run.Result, S_OK);
  run.CreateBuffers();
  const std::vector<float> a = Random(m * k, 15), b = Random(k * n, 16);
  run.Fill(0, a);
  run.Fill(1, b);
  // The bundle is recorded and closed apart from the run's own list, which then calls it. The
  // result must equal that of a direct Execute.
  sim::CommandList bundle(run.Device(), {.Type = CommandListType::Bundle});
  {
    // The bundle keeps its own copy of the parameters.
    std::vector<uint64_t> handles = run.ExecutionHandles();
    bundle.Check(ListDdi::ExecuteMetaCommand, run.Handle(), handles.data(),
                 handles.size() * sizeof(uint64_t));
    // Zeroed before the vector goes away, so that a bundle still pointing at this memory would
    // find null handles instead of the right ones by luck.
    handles.assign(handles.size(), 0);
  }
  bundle.Close();
  // The bundle sets no heaps itself, so the calling list has to set the heap that the handles
  // belong to before it executes the bundle.
  run.Recording.List.SetHeaps({run.Heap()});
  run.Recording.List.ExecuteBundle(bundle);
  const sim::WorkTrace work(run.Run());
  EXPECT_EQ(work.Dispatches.size(), 1u);
  ExpectNear(run.Read<float>(3, m * n), Gemm(a, b, nullptr, m, k, n, 1, 0));
}

TEST(MetaCommandExecution, AToolHearsOfEachDispatchAndMayReplaceItsKernel) {
  // Declared before the run because the callbacks hold references to them: locals are destroyed in
  // reverse order, so the vectors outlive the device that may call back.
  std::vector<uint64_t> heard, askedFor, reported;
  DeviceSetup setup;
  setup.Config.Tool = {
      .Enabled = true,
      .ReportKernel = [&](Device&,
                          const KernelReport& report) { reported.push_back(report.ReportId); },
      .NotifyDispatch = [&](Device&,
                            const ReportedCall& call) { heard.push_back(call.PipelineId); },
      .OverrideKernel =
          [&](Device&, uint64_t id, const ReportedCall&) {
            askedFor.push_back(id);
            // The tool declines to replace the kernel, yet the question is still recorded, which
            // shows that it is asked for each dispatch.
            return ToolInterface::KeepKernel;
          }};
  MetaCommandRun run(MetaCommandId::Gemm, GemmOf(8, 4, 8), setup);
  ASSERT_EQ(run.Result, S_OK);
  run.CreateBuffers();
  run.Execute();
  run.Execute();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_NE(heard[0], 0u);
  EXPECT_EQ(heard[0], heard[1]);
  // A kernel's id is the pipeline's id times 16 plus 8, so pipeline 5 would give 88. Two
  // dispatches ask twice.
  EXPECT_THAT(askedFor, testing::ElementsAre(heard[0] * 16 + 8, heard[0] * 16 + 8));
  // The kernel is reported once, although it is dispatched twice, and under the same id that the
  // override is asked about.
  EXPECT_THAT(reported, testing::ElementsAre(heard[0] * 16 + 8));
}

// Windows of 2 x 2 at stride 2 tile each 6 x 6 channel without overlap and give 3 x 3 results.
// Pooling has its output at binding 1.
TEST(MetaCommandExecution, PoolingOnTheGpu) {
  PoolingDesc desc{
      .InputDesc = Packed({1, 2, 6, 6}),
      .OutputDesc = Packed({1, 2, 3, 3}),
      .Attributes = {.Function = 2, .Windows = {.Stride = {2, 2}, .WindowSize = {2, 2}}}};
  MetaCommandRun run(MetaCommandId::Pooling, desc);
  ASSERT_EQ(run.Result, S_OK);
  run.CreateBuffers();
  const std::vector<float> input = Random(72, 6);
  run.Fill(0, input);
  run.Execute();
  run.Run();
  std::vector<float> expected;
  for (int f = 0; f < 2; ++f) {
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 3; ++x) {
        float max = -INFINITY;
        for (int j = 0; j < 2; ++j) {
          // The packed offset of an input element. Channel 1, output row 2 and column 1 with j = 1
          // and i = 0 read 36 + 5 * 6 + 2 = 68.
          for (int i = 0; i < 2; ++i)
            max = std::max(max, input[f * 36 + (2 * y + j) * 6 + 2 * x + i]);
        }
        expected.push_back(max);
      }
    }
  }
  // No tolerance: a maximum is one of the inputs unchanged, so nothing may be rounded.
  ExpectNear(run.Read<float>(1, 18), expected, 0);
}

// Scale and bias are managed and hold one value per channel, while the input stays bound for the
// execution. The reference normalises each channel by its own mean and variance.
TEST(MetaCommandExecution, MvnOnTheGpu) {
  const uint64_t c = 3, hw = 16;
  MvnDesc desc{
      .InputDesc = Packed({1, c, 4, 4}),
      .ScaleDesc = Present(Packed({1, c, 1, 1})),
      .BiasDesc = Present(Packed({1, c, 1, 1})),
      .OutputDesc = Packed({1, c, 4, 4}),
      .Attributes = {.NormalizeVariance = 1, .Epsilon = 1e-5f, .Activation = NoActivation()}};
  desc.ScaleDesc.Desc.Flags = desc.BiasDesc.Desc.Flags = 2;
  MetaCommandRun run(MetaCommandId::Mvn, desc);
  ASSERT_EQ(run.Result, S_OK);
  run.CreateBuffers();
  const std::vector<float> input = Random(c * hw, 7), scale = Random(c, 8), bias = Random(c, 9);
  run.Fill(0, input);
  run.Fill(1, scale);
  run.Fill(2, bias);
  run.Initialize(run.Handles({0, 1, 2, 4, 5}));
  run.Execute(run.Handles({0, -1, -1, 3, 4, 5}));
  run.Run();
  std::vector<float> expected;
  for (uint64_t f = 0; f < c; ++f) {
    // Summed in double, so that the reference adds hardly any rounding error of its own.
    double mean = 0, variance = 0;
    for (uint64_t i = 0; i < hw; ++i) mean += input[f * hw + i];
    mean /= hw;
    for (uint64_t i = 0; i < hw; ++i) variance += std::pow(input[f * hw + i] - mean, 2);
    for (uint64_t i = 0; i < hw; ++i) {
      // The variance is the mean square over all 16 elements, not over 15, and epsilon is added
      // under the root, which keeps a constant channel from dividing by zero.
      expected.push_back((input[f * hw + i] - mean) / std::sqrt(variance / hw + 1e-5) * scale[f] +
                         bias[f]);
    }
  }
  ExpectNear(run.Read<float>(3, c * hw), expected);
}

// A managed bias whose rows overlap its channels spans more than it reaches. Its copy into the
// persistent resource writes the whole span, which the resource holds, and a managed scale lies
// behind it.
TEST(MetaCommandExecution, MvnKeepsAManagedBiasWhole) {
  const uint64_t c = 7, hw = 6;
  // The second pass puts the scale into the same resource. If it lay inside the bias's span, one
  // copy would overwrite the other and the checks below would fail.
  for (const bool managedScale : {false, true}) {
    SCOPED_TRACE(managedScale ? "managed scale behind it" : "bias alone");
    MvnDesc desc{.InputDesc = Packed({1, c, hw, 1}, TensorDataType::Float16),
                 .ScaleDesc = Present(Packed({1, c, 1, 1}, TensorDataType::Float16)),
                 // 42 elements apart at most, but 67 from the first to the last.
                 .BiasDesc = Present(Tensor({1, c, hw, 1}, {42, 6, 6, 1}, TensorDataType::Float16)),
                 .OutputDesc = Packed({1, c, hw, 1}, TensorDataType::Float16),
                 .Attributes = {.Precision = 1,
                                .NormalizeVariance = 1,
                                .Epsilon = 1e-3f,
                                .Activation = NoActivation()}};
    desc.BiasDesc.Desc.Flags = 2;
    if (managedScale) desc.ScaleDesc.Desc.Flags = 2;
    MetaCommandRun run(MetaCommandId::Mvn, desc);
    ASSERT_EQ(run.Result, S_OK);
    run.CreateBuffers();
    // The bias gets 67 random values, one for each place in its span, though the pitches reach
    // only every sixth. The gaps thus hold data that a partial copy would miss.
    const HostTensor input(c * hw, true, 20), scale(c, true, 21), bias(67, true, 22);
    run.Fill(0, input.Bytes());
    run.Fill(1, scale.Bytes());
    run.Fill(2, bias.Bytes());
    run.Initialize(run.Handles({0, 1, 2, 4, 5}));
    // A managed scale was copied by Initialize and is left unbound; otherwise the execution still
    // needs its binding 1.
    run.Execute(run.Handles({0, managedScale ? -1 : 1, -1, 3, 4, 5}));
    run.Run();
    const std::vector<std::byte> copied = bias.Bytes();
    // Taking more bytes from a span than it has is undefined, so the size must be established
    // first. The bias needs 67 halves, 134 bytes.
    ASSERT_GE(run.Bytes(4).size(), copied.size());
    EXPECT_TRUE(std::ranges::equal(run.Bytes(4).first(copied.size()), copied));
    std::vector<float> expected;
    for (uint64_t f = 0; f < c; ++f) {
      double mean = 0, variance = 0;
      for (uint64_t i = 0; i < hw; ++i) mean += input.Values[f * hw + i];
      mean /= hw;
      for (uint64_t i = 0; i < hw; ++i) variance += std::pow(input.Values[f * hw + i] - mean, 2);
      for (uint64_t i = 0; i < hw; ++i) {
        // Each element's bias, at the channel's pitch and the row's.
        expected.push_back((input.Values[f * hw + i] - mean) / std::sqrt(variance / hw + 1e-3) *
                               scale.Values[f] +
                           bias.Values[6 * f + 6 * i]);
      }
    }
    // The output is 7 x 6 halves, 84 bytes; the rest of the buffer, if it is larger, is cut off
    // before the conversion.
    ExpectNear(HostTensor::From(run.Bytes(3).first(2 * c * hw), true), expected, 2e-2f);
  }
}

// Runs both directions with a batch of two and compares the whole sequence, the last hidden states
// and, if bound, the last cell states with the reference.
TEST(MetaCommandExecution, LstmBothWaysOnTheGpu) {
  // Without a cell single output both directions keep their cell states in the temporary
  // resource, each batch row holding one state of each direction.
  for (const bool cellOutput : {true, false}) {
    SCOPED_TRACE(cellOutput ? "cell single output" : "cell state in the temporary resource");
    const LstmShape shape{
        .Elements = 3, .Batch = 2, .Input = 3, .Hidden = 2, .Directions = 2, .BothWays = true};
    const uint64_t t = shape.Elements, b = shape.Batch, h = shape.Hidden;
    LstmDesc desc{};
    auto& d = desc.Tensors;
    d.InputDesc = Packed({1, t, b, shape.Input});
    d.WeightDesc = Packed({1, 2, 4 * h, shape.Input});
    d.RecurrenceDesc = Packed({1, 2, 4 * h, h});
    // Each direction has a row of 8 * h = 16 bias values, while the weights keep the directions in
    // the second dimension.
    d.BiasDesc = Present(Packed({1, 1, 2, 8 * h}));
    d.HiddenInitDesc = Present(Packed({1, 2, b, h}));
    d.CellMemInitDesc = Absent();
    d.SequenceLengthsDesc = d.PeepholeDesc = Absent();
    d.SingleOutputDesc = Present(Packed({1, 2, b, h}));
    d.SequenceOutputDesc = Present(Packed({t, 2, b, h}));
    d.CellSingleOutputDesc = cellOutput ? Present(Packed({1, 2, b, h})) : Absent();
    desc.Attributes.Direction = 2;
    // Three functions for each direction. The directions differ in the second one, so using one
    // direction's set for both would show in the results.
    const uint64_t functions[] = {12, 16, 16, 12, 9, 16};
    for (int i = 0; i < 6; ++i) desc.Attributes.Activations[i] = {functions[i], 0, 0};
    MetaCommandRun run(MetaCommandId::Lstm, desc);
    ASSERT_EQ(run.Result, S_OK);
    run.CreateBuffers();
    const std::vector<float> x = Random(t * b * shape.Input, 10),
                             w = Random(2 * 4 * h * shape.Input, 11), r = Random(2 * 4 * h * h, 12),
                             bias = Random(2 * 8 * h, 13), hidden = Random(2 * b * h, 14);
    run.Fill(0, x);
    run.Fill(1, w);
    run.Fill(2, r);
    run.Fill(3, bias);
    run.Fill(4, hidden);
    run.Execute();
    const sim::WorkTrace work(run.Run());
    // Both kernels for each element of each direction, the gate kernel behind a barrier.
    ASSERT_EQ(work.Dispatches.size(), t * 2 * 2);
    // The second dispatch is the first element's gate kernel. It runs one thread group for each
    // batch row, here 1 x 2 x 1.
    const hw::GpgpuWalker& gates = work.Dispatches[1].Walker;
    EXPECT_EQ(gates.Get(gates.GroupsX), 1u);
    EXPECT_EQ(gates.Get(gates.GroupsY), b);
    EXPECT_EQ(gates.Get(gates.GroupsZ), 1u);
    // The empty argument stands for the initial cell state, which the descriptor leaves absent.
    const LstmResult expected =
        ReferenceLstm(shape, x, w, r, bias, hidden, {}, {functions, functions + 6});
    // For the LSTM, binding 8 is the last hidden state, 9 the sequence and 10 the last cell state.
    // The sequence holds 3 x 2 x 2 x 2 = 24 values.
    ExpectNear(run.Read<float>(9, t * 2 * b * h), expected.Sequence);
    ExpectNear(run.Read<float>(8, 2 * b * h), expected.Hidden);
    if (cellOutput) ExpectNear(run.Read<float>(10, 2 * b * h), expected.Cell);
  }
}

// The offsets of a tensor's elements at its pitches, in the order of the packed tensor.
std::vector<uint64_t> OffsetsOf(const MetaCommandTensorDesc& tensor) {
  std::vector<uint64_t> offsets;
  // Only the first four dimensions are walked; a fifth size or stride has no effect here.
  const TensorExtents &size = tensor.Size, &stride = tensor.Stride;
  for (uint64_t n = 0; n < size[0]; ++n) {
    for (uint64_t c = 0; c < size[1]; ++c) {
      for (uint64_t y = 0; y < size[2]; ++y) {
        for (uint64_t x = 0; x < size[3]; ++x) {
          // With strides {80, 40, 8, 1}, step 1, row 2 and column 3 lie at 40 + 16 + 3 = 59,
          // although that is element 23 of a packed 2 x 3 x 4 tensor.
          offsets.push_back(n * stride[0] + c * stride[1] + y * stride[2] + x * stride[3]);
        }
      }
    }
  }
  return offsets;
}

// Packed values at a tensor's pitches, in padding that holds a value that no result could survive.
std::vector<float> Placed(const std::vector<float>& values, const MetaCommandTensorDesc& tensor) {
  std::vector<float> memory(tensor.Span(), 1e6f);
  const std::vector<uint64_t> offsets = OffsetsOf(tensor);
  // Relies on OffsetsOf listing the offsets in packed order, so that index i means the same
  // element on both sides. at() throws if there are fewer values than elements.
  for (size_t i = 0; i < offsets.size(); ++i) memory[offsets[i]] = values.at(i);
  return memory;
}
// The inverse of Placed: gathers the elements in packed order and drops the padding, so that the
// result can be compared with the packed reference.
std::vector<float> Unplaced(const std::vector<float>& memory, const MetaCommandTensorDesc& tensor) {
  std::vector<float> values;
  for (const uint64_t offset : OffsetsOf(tensor)) values.push_back(memory.at(offset));
  return values;
}

// The input, the states and the outputs with rows and batches apart: each bound in a buffer of its
// span and read or written at its pitches. The driver's own scratch and, without a cell single
// output, cell state stay packed.
TEST(MetaCommandExecution, LstmReadsAndWritesPaddedTensorsAtTheirPitches) {
  const LstmShape shape{.Elements = 2, .Batch = 3, .Input = 4, .Hidden = 5, .Directions = 1};
  const uint64_t t = shape.Elements, b = shape.Batch, in = shape.Input, h = shape.Hidden;
  for (const bool cellOutput : {true, false}) {
    SCOPED_TRACE(cellOutput ? "cell single output" : "cell state in the temporary resource");
    LstmDesc desc{};
    auto& d = desc.Tensors;
    d.InputDesc = Tensor({1, t, b, in}, {80, 40, 8, 1});
    d.WeightDesc = Packed({1, 1, 4 * h, in});
    d.RecurrenceDesc = Packed({1, 1, 4 * h, h});
    d.BiasDesc = Present(Packed({1, 1, 1, 8 * h}));
    d.HiddenInitDesc = Present(Tensor({1, 1, b, h}, {40, 40, 8, 1}));
    // A row pitch of 9, against 8 for the hidden state, so that reading one state at the other's
    // pitch gives wrong values.
    d.CellMemInitDesc = Present(Tensor({1, 1, b, h}, {48, 48, 9, 1}));
    d.SequenceLengthsDesc = d.PeepholeDesc = Absent();
    // The last hidden state is written at the pitches of the sequence's.
    d.SequenceOutputDesc = Present(Tensor({t, 1, b, h}, {48, 24, 8, 1}));
    d.SingleOutputDesc = Present(Tensor({1, 1, b, h}, {24, 24, 8, 1}));
    d.CellSingleOutputDesc = cellOutput ? Present(Tensor({1, 1, b, h}, {48, 48, 9, 1})) : Absent();
    const uint64_t functions[] = {12, 16, 16};
    for (int i = 0; i < 3; ++i) desc.Attributes.Activations[i] = {functions[i], 0, 0};
    MetaCommandRun run(MetaCommandId::Lstm, desc);
    ASSERT_EQ(run.Result, S_OK);
    // Element size x span: 1 + 40 + 2 x 8 + 3 elements of the input, and so on.
    EXPECT_EQ(run.RequiredSize(MetaCommandStage::Execution, 0), 4u * 60);
    // The hidden state spans 1 + 2 * 8 + 4 = 21 elements, the cell state 1 + 2 * 9 + 4 = 23 and
    // the sequence 1 + 48 + 2 * 8 + 4 = 69. Packed, each state would need just 15.
    EXPECT_EQ(run.RequiredSize(MetaCommandStage::Execution, 4), 4u * 21);
    EXPECT_EQ(run.RequiredSize(MetaCommandStage::Initialization, 5), 4u * 23);
    EXPECT_EQ(run.RequiredSize(MetaCommandStage::Execution, 9), 4u * 69);
    run.CreateBuffers();
    const std::vector<float> x = Random(t * b * in, 30), w = Random(4 * h * in, 31),
                             r = Random(4 * h * h, 32), bias = Random(8 * h, 33),
                             hidden = Random(b * h, 34), cell = Random(b * h, 35);
    // The kernels see the padded layout, while the reference below gets the same values packed. A
    // read at a packed pitch would pick up the large padding value.
    run.Fill(0, Placed(x, d.InputDesc));
    run.Fill(1, w);
    run.Fill(2, r);
    run.Fill(3, bias);
    run.Fill(4, Placed(hidden, d.HiddenInitDesc.Desc));
    run.Fill(5, Placed(cell, d.CellMemInitDesc.Desc));
    run.Execute();
    run.Run();
    const LstmResult expected =
        ReferenceLstm(shape, x, w, r, bias, hidden, cell, {functions, functions + 3});
    // Reads the whole span, padding included, because the last element lies at its end, and then
    // takes out the elements.
    const auto result = [&](uint32_t binding, const MetaCommandTensorDesc& tensor) {
      return Unplaced(run.Read<float>(binding, tensor.Span()), tensor);
    };
    ExpectNear(result(9, d.SequenceOutputDesc.Desc), expected.Sequence);
    ExpectNear(result(8, d.SingleOutputDesc.Desc), expected.Hidden);
    if (cellOutput) ExpectNear(result(10, d.CellSingleOutputDesc.Desc), expected.Cell);
  }
}

// Parameter data is refused when it ends before the last binding that the kind reads, and so is
// a missing input; then nothing is recorded. An initialisation without data records nothing and
// succeeds.
TEST(MetaCommandExecution, ParameterDataMustHoldWhatTheKindReads) {
  // One managed operand is enough to make the GEMM and the MVN read the persistent resource, which
  // sets how many handles they need.
  GemmDesc gemm = GemmOf(8, 4, 8);
  gemm.ADesc.Flags = 2;
  MvnDesc mvn{.InputDesc = Packed({1, 2, 4, 4}),
              .ScaleDesc = Present(Packed({1, 2, 1, 1})),
              .BiasDesc = Present(Packed({1, 2, 1, 1})),
              .OutputDesc = Packed({1, 2, 4, 4}),
              .Attributes = {.Activation = NoActivation()}};
  mvn.BiasDesc.Desc.Flags = 2;
  const PoolingDesc pooling{
      .InputDesc = Packed({1, 2, 4, 4}),
      .OutputDesc = Packed({1, 2, 2, 2}),
      .Attributes = {.Function = 2, .Windows = {.Stride = {2, 2}, .WindowSize = {2, 2}}}};
  const LstmDesc lstm = LstmOf(2, false);

  // Create builds the run when its case is reached, so a failure there is reported under the
  // case's name. The field counts are the handles that the parameter data must at least hold.
  struct Case {
    const char* Name;
    std::function<std::unique_ptr<MetaCommandRun>()> Create;
    uint32_t ExecutionFields, InitializationFields;  // 0: initialisation reads nothing.
  };
  // The GEMM and the MVN read up to the persistent resource: the fifth handle for an execution and
  // the fourth for an initialisation, which has no output among its handles.
  const Case cases[] = {
      {"GEMM", [&] { return std::make_unique<MetaCommandRun>(MetaCommandId::Gemm, gemm); }, 5, 4},
      {"MVN", [&] { return std::make_unique<MetaCommandRun>(MetaCommandId::Mvn, mvn); }, 5, 4},
      {"pooling", [&] { return std::make_unique<MetaCommandRun>(MetaCommandId::Pooling, pooling); },
       2, 0},
      {"LSTM", [&] { return std::make_unique<MetaCommandRun>(MetaCommandId::Lstm, lstm); }, 13, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<MetaCommandRun> run = c.Create();
    ASSERT_EQ(run->Result, S_OK);
    run->CreateBuffers();
    const std::vector<uint64_t> handles = run->ExecutionHandles();
    // Calls the list's entry directly, with a pointer and size of the test's choosing, and turns a
    // thrown refusal into its HRESULT.
    const auto result = [&](sim::CommandList& list, ListDdi::MetaCommandSlot slot, const void* data,
                            uint64_t size) {
      list.SetHeaps({run->Heap()});
      return ResultOf([&] { list.Check(slot, run->Handle(), data, size); });
    };
    const uint64_t executed = c.ExecutionFields * sizeof(uint64_t);
    sim::CommandList& list = run->Recording.List;
    EXPECT_EQ(result(list, ListDdi::ExecuteMetaCommand, nullptr, executed), E_INVALIDARG);
    // One byte short of the last handle. For the GEMM 39 bytes are refused, while 40 are accepted
    // further down.
    EXPECT_EQ(result(list, ListDdi::ExecuteMetaCommand, handles.data(), executed - 1),
              E_INVALIDARG);
    if (c.InitializationFields != 0) {
      EXPECT_EQ(result(list, ListDdi::InitializeMetaCommand, handles.data(),
                       c.InitializationFields * sizeof(uint64_t) - 1),
                E_INVALIDARG);
    }
    EXPECT_EQ(result(list, ListDdi::InitializeMetaCommand, nullptr, 0), S_OK);
    // All but the GEMM need the input's binding.
    if (c.Name != std::string("GEMM")) {
      std::vector<uint64_t> withoutInput = handles;
      withoutInput[0] = 0;
      // The size is sufficient here, so the refusal can come only from the null handle.
      EXPECT_EQ(result(list, ListDdi::ExecuteMetaCommand, withoutInput.data(), executed),
                E_INVALIDARG);
    }
    // The valid call goes to a second list. It shows that the same data passes when complete, and
    // it keeps its commands out of the trace checked below.
    sim::CommandList other(run->Device(), {});
    EXPECT_EQ(result(other, ListDdi::ExecuteMetaCommand, handles.data(), executed), S_OK);
    // The first list has seen just refused calls and the empty initialisation. Its trace must
    // therefore hold neither a pipeline selection nor a dispatch, so a refusal has to come before
    // anything is recorded.
    const sim::Trace trace = run->Recording.Finish();
    EXPECT_THAT(PipelineSelects(trace), testing::IsEmpty());
    EXPECT_THAT(sim::WorkTrace(trace).Dispatches, testing::IsEmpty());
  }
}

}  // namespace
}  // namespace TORVA::test
