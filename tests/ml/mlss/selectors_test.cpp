// The selectors' acceptance rules and their binding descriptions, on the masks of the registry.

#include <gmock/gmock.h>

#include "ml/mlss/convolution_selectors.h"
#include "ml/mlss/gemm_selectors.h"
#include "ml/mlss/library.h"
#include "tests/ml/mlss/library_descriptions.h"

namespace MLSS::test {
namespace {

using ::testing::ElementsAre;

// Selectors on the entries of a registry of every kernel.
class LibrarySelectors : public ::testing::Test {
 protected:
  // The options keep a pointer to the fixture's own adapter description, so that is filled in
  // before the registry is built from both. Each test then pairs a selector type with the id of a
  // registry entry: the type brings the shape rules and the entry brings the masks.
  LibrarySelectors() {
    m_info.CoreFamily = 15;
    m_info.BufferBaseAlignment = 256;
    m_options.adapterInfo = &m_info;
    InitKernelRegistry(m_registry, &m_info, m_options);
  }

  // The pointer leads into m_registry, so a selector built on it must not outlive the fixture.
  const EntryMasks* MasksOf(uint32_t id) const { return &m_registry.at(id).masks; }

  // Takes a description through the whole path: derive the request, build its masks, then ask the
  // selector. The id is not checked against the selector type, so the caller has to pass the entry
  // that belongs to it.
  template <class Selector>
  bool Accepts(uint32_t id, const ConvolutionDesc& desc) const {
    const ConvolutionRequest request = DerivedRequestOf(desc);
    RequestMasks masks;
    BuildConvolutionMasks(masks, request);
    return Selector(MasksOf(id)).IsSupported(request, masks, m_options);
  }

  // The convolution is derived first, then viewed as a product, which is derived again because the
  // view is built without its broadcast bits. The selector gets both requests, and the masks are
  // those of the product.
  template <class Selector>
  bool AcceptsBased(uint32_t id, const ConvolutionDesc& desc) const {
    const ConvolutionRequest convolution = DerivedRequestOf(desc);
    GemmRequest gemm;
    BuildGemmRequestFromConvolution(gemm, convolution);
    DeriveGemmRequest(gemm);
    RequestMasks masks;
    BuildGemmMasks(masks, gemm);
    return Selector(MasksOf(id)).IsSupported(gemm, masks, convolution, m_options);
  }

  // The same path for a plain product, with no convolution to consult.
  template <class Selector>
  bool AcceptsGemm(uint32_t id, const GemmDesc& desc) const {
    const GemmRequest request = DerivedRequestOf(desc);
    RequestMasks masks;
    BuildGemmMasks(masks, request);
    return Selector(MasksOf(id)).IsSupported(request, masks, m_options);
  }

  TORVA::AdapterInfo m_info{};
  // Tests change these options between calls, and the helpers read them at the time of the call.
  // Each test gets a new fixture, so a change does not reach the next test.
  LibraryOptions m_options;
  KernelRegistry m_registry;
};

// A channel-last Winograd-sized convolution.
ConvolutionDesc WinogradOf(ConvolutionShape shape) {
  // The window is forced to 3x3 whatever the caller's shape says.
  shape.Window = 3;
  ConvolutionDesc desc = ConvolutionOf(shape);
  const auto& s = desc.InputDesc.Size;
  // Dense channel-last strides from the sizes in N, C, H, W order. For 64 channels of 56 x 56 they
  // are {200704, 1, 3584, 64}: a row is 56 x 64 and the image 56 rows.
  desc.InputDesc.Stride = {s[1] * s[2] * s[3], 1, s[3] * s[1], s[1], 0};
  desc.Attributes.Activation = {.Function = 9, .Alpha = 0, .Beta = 0, .IsNull = 0};
  return desc;
}

TEST_F(LibrarySelectors, TakeWinogradOnlyForTheShapesItServes) {
  // The accepted shape from which the cases below depart, by one property or by a matching pair of
  // channel counts.
  const ConvolutionShape base{
      .Channels = 64, .Height = 56, .Width = 56, .OutputChannels = 64, .Padding = 1};
  EXPECT_TRUE(Accepts<ConvolutionWinogradShaderSelector>(5, WinogradOf(base)));
  ConvolutionShape shape = base;
  shape.Padding = 0;
  EXPECT_FALSE(Accepts<ConvolutionWinogradShaderSelector>(5, WinogradOf(shape)));
  // Without padding the shape is refused by a shape rule, as the bypass shows by letting it
  // through. The option has to be cleared again, or the later refusals that rest on shape rules
  // would not be seen.
  m_options.bypassShapeRules = 1;
  EXPECT_TRUE(Accepts<ConvolutionWinogradShaderSelector>(5, WinogradOf(shape)));
  m_options.bypassShapeRules = 0;

  ConvolutionDesc desc = WinogradOf(base);
  desc.FilterDesc = Packed({64, 64, 1, 1});
  EXPECT_FALSE(Accepts<ConvolutionWinogradShaderSelector>(5, desc));
  shape = base;
  shape.Channels = 48;
  shape.OutputChannels = 256;  // 256 / 48 = 5.
  EXPECT_FALSE(Accepts<ConvolutionWinogradShaderSelector>(5, WinogradOf(shape)));
  shape = base;
  // 2048 x 8 is exactly 16384 and still accepted, so the limit itself is included.
  shape.Channels = shape.OutputChannels = 2048;
  EXPECT_TRUE(Accepts<ConvolutionWinogradShaderSelector>(5, WinogradOf(shape)));
  shape.Channels = shape.OutputChannels = 2064;  // 2064 x 8 passes 16384.
  EXPECT_FALSE(Accepts<ConvolutionWinogradShaderSelector>(5, WinogradOf(shape)));
  desc = WinogradOf(base);
  desc.Attributes.Activation.Function = 4;
  EXPECT_FALSE(Accepts<ConvolutionWinogradShaderSelector>(5, desc));

  // A bias in its order must be dense.
  desc = WinogradOf(base);
  // The 64 bias values are adjacent here, with a channel stride of 1. The next case puts them 2
  // apart, which leaves gaps and is refused.
  desc.BiasDesc.Desc.Stride = {64, 1, 1, 1, 0};
  EXPECT_TRUE(Accepts<ConvolutionWinogradShaderSelector>(5, desc));
  desc.BiasDesc.Desc.Stride = {128, 2, 1, 1, 0};
  EXPECT_FALSE(Accepts<ConvolutionWinogradShaderSelector>(5, desc));
  // The registry's masks take only a channel-last input.
  EXPECT_FALSE(Accepts<ConvolutionWinogradShaderSelector>(5, ConvolutionOf(base)));
}

TEST_F(LibrarySelectors, KeepHalfConvolutionsFromChannelLastOutputsOfTheBlockedKernel) {
  ConvolutionDesc desc = ConvolutionOf({.Type = TensorDataType::Float16});
  EXPECT_TRUE(Accepts<ConvolutionShaderSelectorBFYX_OS_OYX_OSV16>(1, desc));
  // Dense channel-last strides for 16 channels of 5 x 5: a row is 5 x 16 = 80 and the image 5 x 80
  // = 400. The input stays in channel-first order, so the output alone causes the refusal.
  desc.OutputDesc.Stride = {400, 1, 80, 16, 0};
  desc.OutputDesc.Size = {1, 16, 5, 5, 0};
  EXPECT_FALSE(Accepts<ConvolutionShaderSelectorBFYX_OS_OYX_OSV16>(1, desc));

  // The query offers two combinations of layouts, 0 with Nchw and 1 with Nhwc. The rule tested
  // above on a description must also hold when bindings are described for a query.
  const ConvolutionQuery query =
      QueryOf(ConvolutionOf({.Type = TensorDataType::Float16}), {Nchw, Nhwc});
  ConvolutionQuery mixed = query;
  mixed.Combinations.Layouts[1][InputIndex] = Nchw;  // Only the output channel-last.
  BindingResult result{};
  std::array<uint32_t, 16> claimed{};
  RequestMasks masks;
  BuildConvolutionQueryMasks(masks, mixed);
  // The selector sees a span of two counters, one per combination. Combination 0 gets one record
  // and its counter rises to 1; combination 1 gets neither. The counters behind the span must stay
  // 0.
  ConvolutionShaderSelectorBFYX_OS_OYX_OSV16(MasksOf(1))
      .DescribeBindings({&mixed}, masks, result, std::span(claimed).first(2), &m_info, m_options);
  ASSERT_EQ(result.Count, 1u);
  EXPECT_EQ(result.Records[0].CombinationIndex, 0u);
  EXPECT_THAT(claimed, ElementsAre(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST_F(LibrarySelectors, SplitGemmBasedConvolutionsByTheirWeights) {
  // As a product this has m = 96 output channels, n = 56 x 56 = 3136 window positions and k = 64 x
  // 3 x 3 = 576.
  ConvolutionDesc desc = ConvolutionOf(
      {.Channels = 64, .Height = 56, .Width = 56, .OutputChannels = 96, .Padding = 1});
  EXPECT_TRUE(AcceptsBased<GemmbasedConvolutionGenericNNSelector>(7, desc));
  // m 96, n 3136, k 576.
  EXPECT_TRUE(AcceptsBased<GemmbasedConvolutionGenericNNspSelector>(8, desc));
  EXPECT_FALSE(AcceptsBased<GemmbasedConvolutionGemmGenricNN_2x16x4_ff_Selector>(15, desc));
  desc.FilterDesc = Packed({96, 3, 3, 3});  // k 27.
  // Input and filter go down to 3 channels together so that they still agree, which leaves k = 3 x
  // 3 x 3 = 27.
  desc.InputDesc = Packed({1, 3, 56, 56});
  EXPECT_FALSE(AcceptsBased<GemmbasedConvolutionGenericNNspSelector>(8, desc));

  desc =
      ConvolutionOf({.Channels = 64, .Height = 56, .Width = 56, .OutputChannels = 96, .Window = 1});
  // Marks the weights as kept. Entries 7 and 8 then refuse the convolution, while the tiled
  // entries 15 and 13 take it once their shape rules are bypassed.
  desc.FilterDesc.Flags = 1;
  EXPECT_FALSE(AcceptsBased<GemmbasedConvolutionGenericNNSelector>(7, desc));
  EXPECT_FALSE(AcceptsBased<GemmbasedConvolutionGenericNNspSelector>(8, desc));
  m_options.bypassShapeRules = 1;
  EXPECT_TRUE(AcceptsBased<GemmbasedConvolutionGemmGenricNN_2x16x4_ff_Selector>(15, desc));
  EXPECT_TRUE(AcceptsBased<GemmbasedConvolutionGemmGenricNN_1x16_ffx_Selector>(13, desc));
}

TEST_F(LibrarySelectors, ApplyTheTiledShapeRules) {
  struct Case {
    uint32_t Id, M, N, K;
    bool Accepted;
  };
  // Columns are the entry's id, m, n, k and the expected answer. Several rows differ in one number
  // to pin a boundary: for 15 with 64 x 784, k = 192 is refused and 256 accepted; for 13 with n =
  // 200 and k = 512, m = 511 is refused and 512 accepted. For 14 with 512 x 512 both k = 64 and k
  // = 1024 are refused.
  const Case cases[] = {
      {14, 512, 512, 1024, false}, {15, 64, 784, 192, false},   {15, 64, 784, 256, true},
      {13, 64, 784, 64, false},    {13, 1024, 300, 1024, true}, {13, 720, 33, 256, true},
      {14, 300, 256, 256, true},   {14, 64, 800, 64, true},     {14, 512, 512, 64, false},
      {14, 32, 784, 64, true},     {14, 100, 300, 64, false},   {15, 2048, 256, 256, true},
      {15, 512, 512, 2048, true},  {13, 512, 200, 512, true},   {13, 511, 200, 512, false},
  };
  for (const Case& c : cases) {
    // Calls the rule directly, so neither the masks nor the bypass option plays a part.
    EXPECT_EQ(TiledShapeAccepts(c.Id, c.M, c.N, c.K), c.Accepted)
        << c.Id << ": " << c.M << " " << c.N << " " << c.K;
  }
}

TEST_F(LibrarySelectors, ChooseProductsByTransposesBatchesAndVectors) {
  GemmDesc batched = TORVA::test::GemmOf(8, 4, 8);
  // A second size of 2 in A alone already makes the product batched, which this selector refuses
  // unless the option allows it.
  batched.ADesc = Packed({1, 2, 8, 4});
  EXPECT_FALSE(AcceptsGemm<GemmGenericNNShaderSelector>(7, batched));
  m_options.allowBatchedGemm = 1;
  EXPECT_TRUE(AcceptsGemm<GemmGenericNNShaderSelector>(7, batched));
  // Not consulted where the entry takes no pair of matrices.
  m_options.allowBatchedGemm = 0;
  // A batch of two matrix-vector products: B has a single column, so this is not a pair of
  // matrices.
  batched = TORVA::test::GemmOf(8, 4, 1);
  batched.ADesc = Packed({1, 2, 8, 4});
  batched.BDesc = Packed({1, 2, 4, 1});
  batched.OutputDesc = Packed({1, 2, 8, 1});
  EXPECT_TRUE(AcceptsGemm<GemvGenericNSubgroup1x64FFShaderSelector>(17, batched));

  // NNsp wants whole tiles, also without masks.
  GemmRequest request = DerivedRequestOf(TORVA::test::GemmOf(64, 48, 32));
  RequestMasks masks;
  BuildGemmMasks(masks, request);
  EXPECT_TRUE(GemmGenericNNspShaderSelector(nullptr).IsSupported(request, masks, m_options));
  // Only k changes, from 48 to 40. Unlike 64, 48 and 32, 40 is not a multiple of 16.
  request = DerivedRequestOf(TORVA::test::GemmOf(64, 40, 32));
  EXPECT_FALSE(GemmGenericNNspShaderSelector(nullptr).IsSupported(request, masks, m_options));

  // A vector times a transposed matrix is the plain GEMV with its inputs swapped.
  GemmDesc desc = TORVA::test::GemmOf(1, 24, 10);
  // B is stored as 10 x 24 and transposed, so the product is 1 x 24 times 24 x 10. Its result is
  // the stored B applied to the vector: 10 rows, 24 inner elements and one column, with B taking
  // the place of the first input.
  desc.BDesc = Packed({1, 1, 10, 24});
  desc.Attributes.BTransform = 1;
  EXPECT_TRUE(AcceptsGemm<GemvGenericNSubgroup1x64FFShaderSelector>(17, desc));
  const GemmSelectorOf<GemmKernel::GemvPlain1x64> gemv(MasksOf(17));
  const GemmDispatchShape shape = gemv.ShapeOf(DerivedRequestOf(desc));
  EXPECT_EQ(shape.rows, 10u);
  EXPECT_EQ(shape.columns, 1u);
  EXPECT_EQ(shape.inner, 24u);
  EXPECT_EQ(shape.swapInputs, 1u);
  // The same product with B stored as 24 x 10 and not transposed is refused, since swapping the
  // inputs would now require a transposed matrix.
  desc.Attributes.BTransform = 0;
  desc.BDesc = Packed({1, 1, 24, 10});
  EXPECT_FALSE(AcceptsGemm<GemvGenericNSubgroup1x64FFShaderSelector>(17, desc));
  // Two vectors.
  EXPECT_TRUE(
      AcceptsGemm<GemvGenericNSubgroup1x64FFShaderSelector>(17, TORVA::test::GemmOf(1, 24, 1)));
  // The transposed GEMV's entry takes no transposed A, so it never accepts.
  desc = TORVA::test::GemmOf(10, 24, 1);
  desc.ADesc = Packed({1, 1, 24, 10});
  desc.Attributes.ATransform = 1;
  EXPECT_FALSE(AcceptsGemm<GemvGenericTSubgroup16x2FFShaderSelector>(16, desc));
}

TEST_F(LibrarySelectors, FillStrideAlignmentsByLayoutAndElementSize) {
  struct Case {
    uint64_t DataType, Dimensions, Layout;
    std::array<uint64_t, 5> Alignment;
  };
  // The alignment falls on the stride that steps over a run of adjacent elements: H in Nchw, and W
  // in Nhwc, which is the fourth entry with four dimensions and the fifth with five. The rows with
  // Nhcw, three dimensions or data type 8 expect 1 in all five entries, while the four-dimensional
  // rows that do get an alignment end in 0.
  const Case cases[] = {
      {1, 4, Nchw, {1, 1, 2, 1, 0}}, {1, 4, Nhwc, {1, 1, 1, 2, 0}}, {6, 4, Nhwc, {1, 1, 1, 4, 0}},
      {0, 5, Nchw, {1, 1, 1, 1, 1}}, {1, 5, Nhwc, {1, 1, 1, 1, 2}}, {1, 4, Nhcw, {1, 1, 1, 1, 1}},
      {8, 4, Nchw, {1, 1, 1, 1, 1}}, {1, 3, Nchw, {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    // The requirement starts zeroed, so the ones expected above must have been written by the
    // call.
    TORVA::TensorRequirement requirement{};
    TORVA::ShortTensorDesc tensor{};
    tensor.DataType = c.DataType;
    tensor.DimensionCount = c.Dimensions;
    FillStrideAlignment(requirement, c.Layout, tensor);
    EXPECT_THAT(
        requirement.StrideAlignment,
        ElementsAre(c.Alignment[0], c.Alignment[1], c.Alignment[2], c.Alignment[3], c.Alignment[4]))
        << c.DataType << " " << c.Dimensions << " " << c.Layout;
  }
}

}  // namespace
}  // namespace MLSS::test
