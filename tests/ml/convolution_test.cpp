// Convolutions created, initialised and executed through the DDIs on the simulated GPU, against a
// naive reference, in buffers of exactly the reported sizes.

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "ml/metacommand/operators.h"
#include "platform/ddi/metacommand_ids.h"
#include "sim/front_end/front_end.h"
#include "sim/gpu/work_trace.h"
#include "sim/runtime/adapter.h"
#include "sim/runtime/shader_cache.h"
#include "tests/ml/descriptions.h"
#include "tests/ml/host_tensor.h"
#include "tests/ml/metacommand_run.h"
#include "tests/support/failure_sweep.h"

namespace TORVA::test {
namespace {

enum class Layout { Nchw, Nhwc };

struct ConvolutionCase {
  const char* Name;
  uint64_t N, Cin, H, W, Cout, Filter;
  uint64_t Stride = 1, Dilation = 1, Padding = 0;
  Layout In = Layout::Nchw;
  bool Half = false;
  uint64_t FilterFlags = 0;
  int Bias = 0;  // 0 none, 1 bound, 2 managed
  bool Relu = false;
  ConvolutionFamily Family = ConvolutionFamily::BlockedOutputs;
  // When given, the bias's own sizes and strides, in place of one packed value a channel.
  TensorExtents BiasSize{}, BiasStride{};
};

MetaCommandTensorDesc Shaped(TensorExtents size, Layout layout, TensorDataType type) {
  if (layout == Layout::Nchw) return Packed(size, type);
  const uint64_t c = size[1], h = size[2], w = size[3];
  return Tensor(size, {h * w * c, 1, w * c, c}, type);
}

uint64_t OutputSize(uint64_t size, const ConvolutionCase& c) {
  return (size + 2 * c.Padding - c.Dilation * (c.Filter - 1) - 1) / c.Stride + 1;
}

ConvolutionDesc DescOf(const ConvolutionCase& c) {
  const auto type = c.Half ? TensorDataType::Float16 : TensorDataType::Float32;
  ConvolutionDesc desc{
      .InputDesc = Shaped({c.N, c.Cin, c.H, c.W}, c.In, type),
      .FilterDesc = Packed({c.Cout, c.Cin, c.Filter, c.Filter}, type),
      .BiasDesc = c.Bias ? Present(Packed({1, c.Cout, 1, 1}, type)) : Absent(),
      .OutputDesc = Shaped({c.N, c.Cout, OutputSize(c.H, c), OutputSize(c.W, c)}, c.In, type),
      .Attributes = {.Mode = 1,
                     .Precision = static_cast<uint64_t>(type),
                     .Stride = {c.Stride, c.Stride, 1},
                     .Dilation = {c.Dilation, c.Dilation, 1},
                     .StartPadding = {c.Padding, c.Padding},
                     .EndPadding = {c.Padding, c.Padding},
                     .DimensionCount = 2,
                     .GroupCount = 1,
                     .Activation = c.Relu ? OptionalActivation{9, 0, 0, 0} : NoActivation()}};
  if (c.Bias && c.BiasSize[0] != 0) desc.BiasDesc.Desc = Tensor(c.BiasSize, c.BiasStride, type);
  desc.FilterDesc.Flags = c.FilterFlags;
  if (c.Bias == 2) desc.BiasDesc.Desc.Flags = 2;
  return desc;
}

uint64_t At(const MetaCommandTensorDesc& t, uint64_t n, uint64_t c, uint64_t y, uint64_t x) {
  return n * t.Stride[0] + c * t.Stride[1] + y * t.Stride[2] + x * t.Stride[3];
}

// The output, at its own strides, of the cross-correlation that the description asks for.
std::vector<float> Reference(const ConvolutionDesc& desc, const HostTensor& input,
                             const HostTensor& filter, const HostTensor* bias, bool relu) {
  const MetaCommandTensorDesc &in = desc.InputDesc, &f = desc.FilterDesc, &out = desc.OutputDesc;
  const ConvolutionAttributes& a = desc.Attributes;
  std::vector<float> result(out.Span());
  for (uint64_t n = 0; n < out.Size[0]; ++n) {
    for (uint64_t co = 0; co < out.Size[1]; ++co) {
      for (uint64_t oy = 0; oy < out.Size[2]; ++oy) {
        for (uint64_t ox = 0; ox < out.Size[3]; ++ox) {
          double sum = bias ? bias->Values[co * desc.BiasDesc.Desc.Stride[1]] : 0;
          for (uint64_t ci = 0; ci < in.Size[1]; ++ci) {
            for (uint64_t ky = 0; ky < f.Size[2]; ++ky) {
              for (uint64_t kx = 0; kx < f.Size[3]; ++kx) {
                const int64_t y = static_cast<int64_t>(oy * a.Stride[0] + ky * a.Dilation[0]) -
                                  static_cast<int64_t>(a.StartPadding[0]);
                const int64_t x = static_cast<int64_t>(ox * a.Stride[1] + kx * a.Dilation[1]) -
                                  static_cast<int64_t>(a.StartPadding[1]);
                if (y < 0 || x < 0 || y >= static_cast<int64_t>(in.Size[2]) ||
                    x >= static_cast<int64_t>(in.Size[3])) {
                  continue;
                }
                sum += input.Values[At(in, n, ci, y, x)] * filter.Values[At(f, co, ci, ky, kx)];
              }
            }
          }
          result[At(out, n, co, oy, ox)] = relu ? std::max(0.0, sum) : static_cast<float>(sum);
        }
      }
    }
  }
  return result;
}

std::vector<float> Output(MetaCommandRun& run, size_t count, bool half) {
  return HostTensor::From(run.Bytes(3).first(count * (half ? 2 : 4)), half);
}

// The tensors of a case in their bindings.
struct Tensors {
  Tensors(MetaCommandRun& run, const ConvolutionDesc& desc, bool half, uint32_t seed)
      : Input(desc.InputDesc.Span(), half, seed),
        Filter(desc.FilterDesc.Span(), half, seed + 1),
        Bias(desc.BiasDesc.Present() ? desc.BiasDesc.Desc.Span() : 0, half, seed + 2) {
    run.Fill(0, Input.Bytes());
    run.Fill(1, Filter.Bytes());
    if (desc.BiasDesc.Present()) run.Fill(2, Bias.Bytes());
  }
  std::vector<float> Expected(const ConvolutionDesc& desc, bool relu) const {
    return Reference(desc, Input, Filter, desc.BiasDesc.Present() ? &Bias : nullptr, relu);
  }
  HostTensor Input, Filter, Bias;
};

// The catalogue's first entry.
const Guid& LegacyId() { return MetaCommandCatalogue()[0].Id; }

const MetaCommandConvolution& ObjectOf(MetaCommandRun& run) {
  return dynamic_cast<const MetaCommandConvolution&>(*run.Handle().Object());
}

TEST(ConvolutionExecution, EachFamilyMatchesTheReference) {
  using enum ConvolutionFamily;
  // 42 and 192 elements apart at most, but 67 and 217 from the first to the last.
  constexpr TensorExtents overlap7{1, 7, 6, 1}, pitches7{42, 6, 6, 1}, overlap32{1, 32, 6, 1},
      pitches32{192, 6, 6, 1};
  const ConvolutionCase cases[] = {
      {"plain 3x3, padded copy", 1, 3, 9, 11, 20, 3, 1, 1, 1, Layout::Nchw, false, 0, 1},
      {"strided, dilated, relu", 2, 4, 13, 12, 17, 3, 2, 2, 0, Layout::Nchw, false, 0, 0, true},
      {"static weights, managed bias", 1, 5, 8, 8, 16, 3, 1, 1, 1, Layout::Nchw, false, 1, 2},
      {"managed weights", 1, 5, 8, 8, 16, 1, 1, 1, 0, Layout::Nchw, false, 2, 1},
      {"half", 1, 6, 7, 9, 18, 3, 1, 1, 1, Layout::Nchw, true, 0, 1, true},
      {"half, static", 2, 4, 6, 6, 8, 3, 2, 1, 1, Layout::Nchw, true, 1, 0},
      {"channel last", 1, 8, 10, 10, 16, 3, 1, 1, 0, Layout::Nhwc, false, 1, 1},
      {"mask", 1, 4, 34, 34, 16, 3, 1, 1, 1, Layout::Nchw, false, 1, 2},
      {"gemm-like shape", 1, 16, 56, 56, 64, 1, 1, 1, 0, Layout::Nchw, false, 0, 1, false,
       GemmLike},
      {"gemm-based, static", 1, 64, 56, 56, 64, 1, 1, 1, 0, Layout::Nchw, false, 1, 2, false,
       GemmBased},
      {"winograd", 1, 16, 16, 16, 16, 3, 1, 1, 1, Layout::Nhwc, false, 0, 1, true, Winograd},
      {"winograd, static", 2, 32, 14, 14, 16, 3, 1, 1, 1, Layout::Nhwc, false, 1, 2, false,
       Winograd},
      // Managed biases whose rows overlap their channels: what follows one starts past its span.
      {"half, overlapping managed bias", 1, 4, 6, 6, 7, 3, 1, 1, 0, Layout::Nchw, true, 0, 2, false,
       BlockedOutputs, overlap7, pitches7},
      {"half, static weights behind an overlapping managed bias", 1, 4, 6, 6, 7, 3, 1, 1, 0,
       Layout::Nchw, true, 1, 2, false, BlockedOutputs, overlap7, pitches7},
      {"gemm-based, static weights behind an overlapping managed bias", 1, 64, 28, 28, 32, 1, 1, 1,
       0, Layout::Nchw, false, 1, 2, false, GemmBased, overlap32, pitches32},
  };
  for (const ConvolutionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const ConvolutionDesc desc = DescOf(c);
    MetaCommandRun run(MetaCommandId::Convolution, desc);
    ASSERT_EQ(run.Result, S_OK);
    const MetaCommandConvolution& object = ObjectOf(run);
    EXPECT_EQ(object.Plan.Layout.Family, c.Family);
    run.CreateBuffers();
    const Tensors tensors(run, desc, c.Half, 1);
    run.Initialize(run.Handles({0, 1, 2, 4, 5}));
    // Two executions: weights placed by the first stay for the second.
    run.Execute();
    run.Execute();
    const sim::WorkTrace work(run.Run());
    // The main kernel comes last, with the groups that were planned for it.
    const hw::GpgpuWalker& walker = work.Dispatches.back().Walker;
    EXPECT_EQ((std::array<uint32_t, 3>{walker.Get(walker.GroupsX), walker.Get(walker.GroupsY),
                                       walker.Get(walker.GroupsZ)}),
              object.Plan.Main.Plan.ThreadGroups);
    // A managed bias is copied whole into the persistent resource, and stays there.
    if (c.Bias == 2) {
      const std::vector<std::byte> copied = tensors.Bias.Bytes();
      const size_t at = object.Plan.Layout.BiasOffset * (c.Half ? 2 : 4);
      ASSERT_LE(at + copied.size(), run.Bytes(4).size());
      EXPECT_TRUE(std::ranges::equal(run.Bytes(4).subspan(at, copied.size()), copied));
    }
    const std::vector<float> expected = tensors.Expected(desc, c.Relu);
    const bool halfWeights = c.Family == Winograd;
    ExpectNear(Output(run, expected.size(), c.Half), expected,
               c.Half || halfWeights ? 2e-2f : 1e-4f);
  }
}

// Runs the case with two executions in one list and answers the dispatches that the GPU met.
size_t DispatchesOf(const ConvolutionCase& c) {
  MetaCommandRun run(MetaCommandId::Convolution, DescOf(c));
  EXPECT_EQ(run.Result, S_OK);
  run.CreateBuffers();
  run.Initialize(run.Handles({0, 1, 2, 4, 5}));
  run.Execute();
  run.Execute();
  return sim::WorkTrace(run.Run()).Dispatches.size();
}

// The initialisation reads the bindings up to the persistent resource, and no further.
TEST(ConvolutionExecution, InitializationReadsItsBindingsUpToThePersistentResource) {
  const ConvolutionDesc desc = DescOf({"", 1, 5, 8, 8, 16, 1, 1, 1, 0, Layout::Nchw, false, 2, 1});
  MetaCommandRun run(MetaCommandId::Convolution, desc);
  ASSERT_EQ(run.Result, S_OK);
  run.CreateBuffers();
  const Tensors tensors(run, desc, false, 1);
  const std::vector<uint64_t> handles = run.Handles({0, 1, 2, 4});
  sim::CommandList other(run.Device());
  other.SetHeaps({run.Heap()});
  EXPECT_EQ(ResultOf([&] {
              other.Check(ListDdi::InitializeMetaCommand, run.Handle(), handles.data(),
                          handles.size() * sizeof(uint64_t) - 1);
            }),
            E_INVALIDARG);
  run.Initialize(handles);
  run.Execute();
  run.Run();
  const std::vector<float> expected = tensors.Expected(desc, false);
  ExpectNear(Output(run, expected.size(), false), expected, 1e-4f);
}

TEST(ConvolutionExecution, StaticWeightsAreReorderedOnce) {
  ConvolutionCase c{"", 1, 4, 8, 8, 16, 3, 1, 1, 1};
  // Reorder, copy and convolve each time.
  EXPECT_EQ(DispatchesOf(c), 6u);
  // Reorder once, then copy and convolve each time.
  c.FilterFlags = 1;
  EXPECT_EQ(DispatchesOf(c), 5u);
  // Reordered at initialisation.
  c.FilterFlags = 2;
  EXPECT_EQ(DispatchesOf(c), 5u);
}

TEST(ConvolutionExecution, TheLegacyFormRuns) {
  const ConvolutionCase c{"", 1, 3, 9, 9, 16, 3, 2, 1, 1, Layout::Nchw, false, 1, 1, true};
  const ConvolutionDesc desc = DescOf(c);
  const auto legacy = [](const MetaCommandTensorDesc& t) {
    return LegacyTensorDesc{t.DataType, 0, t.Flags, t.DimensionCount, t.Size, t.Stride};
  };
  LegacyConvolutionDesc record{legacy(desc.InputDesc),
                               legacy(desc.FilterDesc),
                               {legacy(desc.BiasDesc.Desc), 0},
                               legacy(desc.OutputDesc),
                               desc.Attributes};
  MetaCommandRun run(LegacyId(), record);
  ASSERT_EQ(run.Result, S_OK);
  run.CreateBuffers();
  const Tensors tensors(run, desc, false, 4);
  run.Initialize(run.Handles({4}));
  run.Execute();
  run.Run();
  const std::vector<float> expected = tensors.Expected(desc, true);
  ExpectNear(Output(run, expected.size(), false), expected);

  // Its initialisation binds no tensors, so none can be managed.
  record.DescFilter.Flags = 2;
  MetaCommandRun managed(LegacyId(), record);
  EXPECT_EQ(managed.Result, DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(managed.Handle().Object(), nullptr);
}

TEST(ConvolutionExecution, ARefusedDescriptionLeavesNoObject) {
  ConvolutionDesc desc = DescOf({"", 1, 4, 8, 8, 16, 3});
  desc.Attributes.Direction = 1;
  MetaCommandRun backward(MetaCommandId::Convolution, desc);
  EXPECT_EQ(backward.Result, DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(backward.Handle().Object(), nullptr);
  desc.Attributes.Direction = 0;
  desc.InputDesc.StrideAlignment[2] = 2;
  desc.InputDesc.Stride[2] = 5;
  MetaCommandRun misaligned(MetaCommandId::Convolution, desc);
  EXPECT_EQ(misaligned.Result, DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(misaligned.Handle().Object(), nullptr);
}

TEST(ConvolutionExecution, AMeasuredShapeRunsOnItsInputExpandedToColumns) {
  DeviceSetup setup;
  setup.Info.ProductFamily = 29;
  const ConvolutionCase c{"", 1, 512, 7, 7, 512, 3, 1, 1, 1, Layout::Nchw, false, 0, 1};
  const ConvolutionDesc desc = DescOf(c);
  MetaCommandRun run(MetaCommandId::Convolution, desc, setup);
  ASSERT_EQ(run.Result, S_OK);
  EXPECT_EQ(ObjectOf(run).Plan.Layout.Transform, InputTransform::ExpandToColumns);
  EXPECT_EQ(run.RequiredSize(MetaCommandStage::Execution, 5), 3u * 7 * 3 * 512 * 7 * 4);
  run.CreateBuffers();
  const Tensors tensors(run, desc, false, 7);
  run.Execute();
  run.Run();
  const std::vector<float> expected = tensors.Expected(desc, false);
  ExpectNear(Output(run, expected.size(), false), expected, 1e-3f);
}

TEST(ConvolutionLifecycle, CreationSurvivesEveryFailure) {
  // A mask, a managed bias and static weights: four kernels.
  const ConvolutionDesc desc =
      DescOf({"", 1, 4, 34, 34, 16, 3, 1, 1, 1, Layout::Nchw, false, 1, 2});
  SweepFailures(
      {}, [&](TestDevice& device) { CreateAndDestroy(device, MetaCommandId::Convolution, desc); },
      {.Errors = {E_OUTOFMEMORY, E_FAIL}});
}

TEST(ConvolutionLifecycle, AnEqualCreationCompilesNothing) {
  TestDevice device;
  sim::ShaderCache cache;
  cache.Install(device);
  // A mask, a managed bias and static weights: four kernels.
  const ConvolutionDesc desc =
      DescOf({"", 1, 4, 34, 34, 16, 3, 1, 1, 1, Layout::Nchw, false, 1, 2});
  CreateAndDestroy(device, MetaCommandId::Convolution, desc);
  const uint64_t builds = sim::FrontEnd::BuildCount();
  CreateAndDestroy(device, MetaCommandId::Convolution, desc);
  EXPECT_EQ(sim::FrontEnd::BuildCount(), builds);
}

TEST(ConvolutionLifecycle, AWarmExecutionWithStaticWeightsAllocatesNothing) {
  MetaCommandRun run(MetaCommandId::Convolution,
                     DescOf({"", 1, 4, 8, 8, 16, 3, 1, 1, 1, Layout::Nchw, false, 1, 1}));
  ASSERT_EQ(run.Result, S_OK);
  // Twenty executions of two dispatches each grow the arguments past their first chunk, which
  // the list that the reset made anew finds again.
  EXPECT_EQ(run.AllocationsOfWarmExecutions(20), 0u);
}

TEST(ConvolutionLifecycle, TwoListsPlaceStaticWeightsAtOnce) {
  MetaCommandRun run(MetaCommandId::Convolution,
                     DescOf({"", 1, 4, 8, 8, 16, 3, 1, 1, 0, Layout::Nchw, false, 1, 1}));
  ASSERT_EQ(run.Result, S_OK);
  // Both record every execution; the first of one of them, or of each when they meet, places
  // the weights.
  EXPECT_EQ(run.DispatchesOfASecondListAtOnce(20), 20u);
}

}  // namespace
}  // namespace TORVA::test
