// The library's entry points: the selector factory, the refusals of creation and queries, the
// binding descriptions, the buffer layout, and the cleanup that the adapter's teardown runs.

#include "ml/mlss/library.h"

#include <gmock/gmock.h>

#include "ml/mlss/convolution_selectors.h"
#include "tests/ml/mlss/library_descriptions.h"
#include "tests/support/adapter.h"

namespace MLSS::test {
namespace {

class LibraryEntryPoints : public ::testing::Test {
 protected:
  // The selectors are made anew for each test, since the lists are global and another test may
  // have changed them. The alignment of 256 bytes is what the binding descriptions later report in
  // elements.
  void SetUp() override {
    m_info.CoreFamily = 15;
    m_info.BufferBaseAlignment = 256;
    m_options.adapterInfo = &m_info;
    CleanupGlobals(nullptr);
    // The process's registry holds every kernel, whoever fills it first.
    CreateSelectors(m_options);
  }
  void TearDown() override { CleanupGlobals(nullptr); }

  // The defaulted comparison covers all four sizes, so one expectation checks every list at once.
  struct Counts {
    size_t Convolution, GemmBased, Gemm, Mask;
    bool operator==(const Counts&) const = default;
  };
  // Reads the global lists at the time of the call, so each check sees the effect of the last
  // creation or cleanup.
  static Counts ListSizes() {
    return {ConvolutionSelectors().size(), GemmBasedConvolutionSelectors().size(),
            GemmSelectors().size(), MaskSelectors().size()};
  }

  TORVA::AdapterInfo m_info{};
  LibraryOptions m_options;
};

TEST_F(LibraryEntryPoints, MakeTheSelectorsThatTheAlgorithmNames) {
  // The lists that the default options of SetUp produce.
  EXPECT_EQ(ListSizes(), (Counts{4, 5, 8, 1}));
  // Algorithm and the two permissions go in, and the sizes of the two convolution lists come out.
  struct Case {
    uint32_t Algorithm;
    uint32_t AllowWinograd, AllowTiled;
    size_t Convolution, GemmBased;
  };
  // Under the automatic choice, forbidding Winograd takes one selector from the first list (4 to
  // 3), and forbidding tiled convolutions takes three from the second (5 to 2). A single algorithm
  // leaves at most one selector, and none if its permission is missing, as for 5 without Winograd
  // and 15 without tiles.
  const Case cases[] = {
      {AutomaticAlgorithm, 0, 1, 3, 5},
      {AutomaticAlgorithm, 1, 0, 4, 2},
      {1, 1, 1, 1, 0},
      {2, 1, 1, 1, 0},
      {5, 1, 1, 1, 0},
      {5, 0, 1, 0, 0},
      {7, 1, 1, 0, 1},
      {8, 1, 1, 0, 1},
      {13, 1, 1, 0, 1},
      {14, 0, 1, 0, 1},
      {15, 1, 0, 0, 0},
      {3, 1, 1, 0, 0},
      {4, 1, 1, 0, 0},
      {6, 1, 1, 0, 0},
      {9, 1, 1, 0, 0},
      {12, 1, 1, 0, 0},
      {16, 1, 1, 0, 0},
      {0, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // Without this the new selectors would be added to those of the case before.
    CleanupGlobals(nullptr);
    LibraryOptions options = m_options;
    options.algorithm = c.Algorithm;
    options.allowWinograd = c.AllowWinograd;
    options.allowGemmTiledConvolution = c.AllowTiled;
    CreateSelectors(options);
    // The GEMM and mask lists have the same sizes in every case, because the algorithm names only
    // convolutions.
    EXPECT_EQ(ListSizes(), (Counts{c.Convolution, c.GemmBased, 8, 1})) << c.Algorithm;
  }
  // A second call doubles the lists, and the registry keeps what the first fill put in it.
  LibraryOptions filtered = m_options;
  // On an empty registry this filter would keep id 2 out. Finding the id below shows that the
  // second call did not fill the registry again.
  filtered.convolutionKernelFilter = 1;
  CreateSelectors(filtered);
  EXPECT_EQ(ListSizes().Gemm, 16u);
  EXPECT_EQ(GlobalRegistry().count(2), 1u);
  CleanupGlobals(nullptr);
  EXPECT_EQ(ListSizes(), (Counts{0, 0, 0, 0}));
}

TEST_F(LibraryEntryPoints, RefuseWhatTheShadersCannotServe) {
  using Change = std::function<void(ConvolutionDesc&)>;
  // Each entry changes the accepted base in one respect, so a refusal can be traced to that
  // respect alone.
  const std::pair<const char*, Change> refused[] = {
      {"convolution mode", [](ConvolutionDesc& d) { d.Attributes.Mode = 0; }},
      {"five dimensions",
       [](ConvolutionDesc& d) {
         // The fifth dimension has size 1 and adds no elements, so the count of dimensions alone
         // is what gets refused.
         d.InputDesc.DimensionCount = 5;
         d.InputDesc.Size[4] = 1;
         d.InputDesc.Stride[4] = 1;
       }},
      {"normalising activation",
       [](ConvolutionDesc& d) {
         d.Attributes.Activation = {6, 0, 0, 0};
       }},
      {"output padding", [](ConvolutionDesc& d) { d.Attributes.OutputPadding[1] = 1; }},
      {"no groups", [](ConvolutionDesc& d) { d.Attributes.GroupCount = 0; }},
      {"four spatial dimensions", [](ConvolutionDesc& d) { d.Attributes.DimensionCount = 4; }},
      {"a tensor of three dimensions", [](ConvolutionDesc& d) { d.OutputDesc.DimensionCount = 3; }},
  };
  const ConvolutionDesc base = ConvolutionOf({});
  // Shows that the unchanged base is served. Otherwise the refusals below would prove nothing.
  EXPECT_NE(CreateConvolutionShader(m_options, base), nullptr);
  for (const auto& [what, change] : refused) {
    // A fresh copy for each change keeps the changes from adding up.
    ConvolutionDesc desc = base;
    change(desc);
    EXPECT_EQ(CreateConvolutionShader(m_options, desc), nullptr) << what;
  }

  GemmDesc gemm = TORVA::test::GemmOf(8, 4, 8);
  EXPECT_NE(CreateGemmShader(m_options, gemm), nullptr);
  // Only B transposed: no kernel.
  gemm.BDesc = Packed({1, 1, 8, 4});
  gemm.Attributes.BTransform = 1;
  EXPECT_EQ(CreateGemmShader(m_options, gemm), nullptr);
  // B is still transposed from the step above, so this is the case of both inputs transposed.
  gemm.ADesc = Packed({1, 1, 4, 8});
  gemm.Attributes.ATransform = 1;
  EXPECT_EQ(CreateGemmShader(m_options, gemm)->shader->entry->id, 11u);
  // Starts again from the plain product, so that only A is transposed here.
  gemm = TORVA::test::GemmOf(8, 4, 8);
  gemm.ADesc = Packed({1, 1, 4, 8});
  gemm.Attributes.ATransform = 1;
  EXPECT_EQ(CreateGemmShader(m_options, gemm)->shader->entry->id, 10u);
  // Rows of B whose elements are not adjacent.
  gemm = TORVA::test::GemmOf(8, 4, 8);
  // Neighbouring elements are 2 apart, so a row of 8 takes 16 and the 4 rows take 64.
  gemm.BDesc.Stride = {64, 64, 16, 2, 0};
  EXPECT_EQ(CreateGemmShader(m_options, gemm), nullptr);
}

TEST_F(LibraryEntryPoints, TakeTheGemmBasedPathOnlyWhereItApplies) {
  // Weights supplied at each execution, of a shape outside the list: the direct path.
  ConvolutionDesc desc = ConvolutionOf({.Channels = 5, .Height = 9, .Width = 7});
  EXPECT_EQ(CreateConvolutionShader(m_options, desc)->shader->entry->id, 1u);
  LibraryOptions options = m_options;
  // The same description now reaches the GEMM-based kernel, so it was the list that held it back.
  options.useShapeList = 0;
  EXPECT_EQ(CreateConvolutionShader(options, desc)->shader->entry->id, 7u);
  // The general switch takes precedence, and the direct kernel serves the shape again.
  options.useGemmBasedConvolution = 0;
  EXPECT_EQ(CreateConvolutionShader(options, desc)->shader->entry->id, 1u);
  // Kept weights take it only for a pointwise convolution.
  options = m_options;
  // The options start afresh, so the shape list and the GEMM-based path are back on and only the
  // rules are bypassed.
  options.bypassShapeRules = 1;
  desc.FilterDesc.Flags = 1;
  EXPECT_EQ(CreateConvolutionShader(options, desc)->shader->entry->id, 1u);
  // The new description has the default flags, so its filter must be marked as kept once more.
  desc = ConvolutionOf({.Channels = 5, .Height = 9, .Width = 7, .Window = 1});
  desc.FilterDesc.Flags = 1;
  EXPECT_EQ(CreateConvolutionShader(options, desc)->shader->entry->id, 15u);
}

TEST_F(LibraryEntryPoints, DescribeEachCombinationOnceInOrder) {
  // Channel-last combinations go to Winograd; the NCHW one to the GEMM-based kernels first.
  ConvolutionDesc desc = ConvolutionOf(
      {.Channels = 16, .Height = 14, .Width = 14, .OutputChannels = 32, .Padding = 1});
  const ConvolutionQuery query = QueryOf(desc, {Nhwc, Nchw, Nhwc});
  BindingResult result{};
  DescribeConvolutionBindings(m_options, query, result);
  // The records are read by index below, so the test has to stop here if there are fewer.
  ASSERT_EQ(result.Count, 3u);
  // The records come by falling priority, and equal priorities keep the order of the query.
  // Combination 1, the NCHW one, therefore leads, followed by 0 and 2.
  EXPECT_EQ(result.Records[0].CombinationIndex, 1u);
  EXPECT_EQ(result.Records[0].Priority, 8192u);
  EXPECT_EQ(result.Records[1].CombinationIndex, 0u);
  EXPECT_EQ(result.Records[1].Priority, 4096u);
  EXPECT_EQ(result.Records[2].CombinationIndex, 2u);
  EXPECT_EQ(result.Records[2].Priority, 4096u);
  // A GEMM-based record wants no layout mask; Winograd's leaves bias and output open.
  const TORVA::TensorRequirement& gemmInput = result.Records[0].Tensors[InputIndex];
  EXPECT_EQ(gemmInput.Header, 64u);
  EXPECT_EQ(gemmInput.LayoutMask[0], 0u);
  EXPECT_EQ(gemmInput.BaseAlignmentInBytes, 64u);   // 256 bytes of 4-byte elements.
  EXPECT_EQ(gemmInput.PhysicalSizeInElements, 1u);  // The query gives no strides.
  // One entry for each of the four dimensions in use and zero for the fifth.
  EXPECT_THAT(gemmInput.StrideAlignment, ::testing::ElementsAre(1, 1, 1, 1, 0));
  const TORVA::BindingRequirement<4>& winograd = result.Records[1];
  EXPECT_EQ(winograd.Tensors[FilterIndex].LayoutMask[3], AnyLayoutMask);
  EXPECT_EQ(winograd.Tensors[BiasIndex].LayoutMask[0], 0u);
  EXPECT_EQ(winograd.Tensors[BiasIndex].Header, 64u);
  EXPECT_EQ(winograd.Tensors[OutputIndex].LayoutMask[0], 0u);

  // Nothing for no combinations, too many, or no adapter to align to.
  ConvolutionQuery none = query;
  none.Combinations.Count = 0;
  DescribeConvolutionBindings(m_options, none, result);
  EXPECT_EQ(result.Count, 0u);
  ConvolutionQuery many = query;
  many.Combinations.Count = 17;
  // A stale count shows that a refused query still resets the result.
  result.Count = 5;
  DescribeConvolutionBindings(m_options, many, result);
  EXPECT_EQ(result.Count, 0u);
  LibraryOptions unaligned = m_options;
  unaligned.adapterInfo = nullptr;
  DescribeConvolutionBindings(unaligned, query, result);
  EXPECT_EQ(result.Count, 0u);
  // A mode that creation refuses must not be offered by the query either.
  ConvolutionQuery cross = query;
  cross.Attributes.Mode = 0;
  DescribeConvolutionBindings(m_options, cross, result);
  EXPECT_EQ(result.Count, 0u);
}

TEST_F(LibraryEntryPoints, DescribeProductsAndLeaveAnAbsentCAlone) {
  GemmDesc desc = TORVA::test::GemmOf(8, 4, 8);
  // The channel-last combination in the middle gets no record, yet the third keeps its own index 2
  // in the result.
  GemmQuery query = QueryOf(desc, {Nchw, Nhwc, Nchw});
  BindingResult result{};
  // C is absent in this product. The odd value would be overwritten if the call filled in a
  // requirement for it.
  result.Records[0].Tensors[BiasIndex].Header = 7;  // As the caller left it.
  DescribeGemmBindings(m_options, query, result);
  ASSERT_EQ(result.Count, 2u);
  EXPECT_EQ(result.Records[0].CombinationIndex, 0u);
  EXPECT_EQ(result.Records[0].Priority, 8192u);
  EXPECT_EQ(result.Records[1].CombinationIndex, 2u);
  EXPECT_EQ(result.Records[1].Priority, 4096u);
  EXPECT_EQ(result.Records[0].Tensors[BiasIndex].Header, 7u);
  EXPECT_EQ(result.Records[0].Tensors[OutputIndex].LayoutMask[2], AnyLayoutMask);
  // An activation that the shaders do not serve leaves no record, although the layouts are the
  // same as before.
  query.Attributes.Activation = {.Function = 13, .Alpha = 0, .Beta = 0, .IsNull = 0};
  DescribeGemmBindings(m_options, query, result);
  EXPECT_EQ(result.Count, 0u);
}

TEST_F(LibraryEntryPoints, LayBuffersOutInRegionsOf64Bytes) {
  // Both start at 1, so the zeros below must have been written by the call.
  uint64_t persistent = 1, temporary = 1;
  const GemmDesc gemm = TORVA::test::GemmOf(8, 4, 8);
  std::unique_ptr<ShaderHolder> holder = CreateGemmShader(m_options, gemm);
  LayoutShaderBuffers(*holder, BufferTensorsOf(gemm), persistent, temporary);
  EXPECT_EQ(persistent, 0u);
  EXPECT_EQ(temporary, 0u);

  // A vector times a kept transposed matrix: the matrix is the shader's input 0, placed second.
  GemmDesc turned = TORVA::test::GemmOf(1, 24, 10);
  turned.BDesc = Packed({1, 1, 10, 24});
  turned.Attributes.BTransform = 1;
  // Both inputs are kept, so both need room in the persistent buffer.
  turned.ADesc.Flags = turned.BDesc.Flags = 1;
  holder = CreateGemmShader(m_options, turned);
  ASSERT_EQ(holder->shader->entry->id, 17u);
  ASSERT_EQ(holder->shader->swapInputs, 1u);
  LayoutShaderBuffers(*holder, BufferTensorsOf(turned), persistent, temporary);
  // With the inputs swapped, the shader's input 1 is the vector A, which comes first in the
  // buffer.
  EXPECT_EQ(holder->shader->GetInputOffset(1), 0u);
  EXPECT_EQ(holder->shader->GetInputOffset(0), 128u / 4);  // After A's 96 bytes.
  // A's 96 bytes are rounded up to 128, and the matrix adds 10 * 24 * 4 = 960, which makes 1088.
  EXPECT_EQ(persistent, 128u + 960);
  EXPECT_EQ(temporary, 0u);

  // Winograd: its parameters first, then the kept filter's transformed weights; the padded input
  // is scratch.
  ConvolutionDesc desc = ConvolutionOf(
      {.Channels = 16, .Height = 14, .Width = 14, .OutputChannels = 32, .Padding = 1});
  // Channel-last strides, since the NCHW form of this shape would go to another kernel.
  desc.InputDesc.Stride = {16 * 14 * 14, 1, 14 * 16, 16, 0};
  desc.FilterDesc.Flags = 1;
  desc.BiasDesc.Desc.Flags = 1;
  holder = CreateConvolutionShader(m_options, desc);
  ASSERT_EQ(holder->shader->entry->id, 5u);
  LayoutShaderBuffers(*holder, BufferTensorsOf(desc), persistent, temporary);
  const ShaderImpl& shader = *holder->shader;
  // The parameters are written by the shader in the output transform slot, at the start of the
  // buffer.
  EXPECT_EQ(shader.GetOutputTransformShader()->shader->GetOutputOffset(), 0u);
  EXPECT_EQ(shader.GetInputOffset(FilterIndex), 16u);  // 64 bytes in 4-byte elements.
  // In bytes: 32 output and 16 input channels, 8 by 3 transformed values for each pair, 2 bytes
  // for each half value, 24576 in all.
  const uint32_t weights = 32 * 8 * 16 * 3 * 2;
  // The transform writes exactly where the kernel reads its filter. The two offsets have to agree.
  EXPECT_EQ(shader.GetInputTransformShader(FilterIndex)->shader->GetOutputOffset(), 16u);
  EXPECT_EQ(shader.GetInputOffset(BiasIndex), (64 + weights) / 4);
  // The last 128 bytes are the kept bias, 32 values of 4 bytes.
  EXPECT_EQ(persistent, 64u + weights + 128);
  EXPECT_EQ(shader.GetInputOffset(InputIndex), 0u);
  // The padded copy has 16 channels of 16 by 16, as 14 + 2 = 16, in 4-byte elements: 16384 bytes.
  EXPECT_EQ(temporary, 16u * 16 * 16 * 4);
}

TEST_F(LibraryEntryPoints, AreReleasedWhenAnAdapterCloses) {
  // The lists must hold something first, or their emptiness after the adapter closes would say
  // nothing.
  ASSERT_NE(ListSizes(), (Counts{0, 0, 0, 0}));
  { const TORVA::test::TestAdapter adapter; }
  EXPECT_EQ(ListSizes(), (Counts{0, 0, 0, 0}));
  // A registry without kernels for the generation yields nothing at all.
  TORVA::AdapterInfo old{};
  old.CoreFamily = 11;
  // A local registry, so the process's own stays as it is. The options still point to an adapter
  // of generation 15, so the empty result shows that the adapter passed to the call decides.
  KernelRegistry registry;
  InitKernelRegistry(registry, &old, m_options);
  EXPECT_TRUE(registry.empty());
}

}  // namespace
}  // namespace MLSS::test
