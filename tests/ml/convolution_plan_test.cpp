// The convolution's checks, kernel choice and options, by the rules alone.

#include <gmock/gmock.h>

#include <functional>

#include "ml/metacommand/convolution_options.h"
#include "ml/metacommand/convolution_shapes.h"
#include "ml/metacommand/operators.h"
#include "sim/runtime/adapter.h"
#include "tests/ml/descriptions.h"

namespace TORVA::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

MetaCommandTensorDesc ChannelsLast(TensorExtents size) {
  const uint64_t c = size[1], h = size[2], w = size[3];
  return Tensor(size, {h * w * c, 1, w * c, c});
}

ConvolutionDesc InHalf(ConvolutionDesc desc) {
  for (MetaCommandTensorDesc* t : {&desc.InputDesc, &desc.FilterDesc, &desc.OutputDesc}) {
    t->DataType = 1;
  }
  desc.Attributes.Precision = 1;
  return desc;
}

ConvolutionPlan PlanOf(const ConvolutionDesc& desc,
                       const AdapterInfo& info = sim::DefaultAdapterInfo()) {
  return PrepareConvolution(desc, info).Plan;
}

HRESULT PreparationOf(const ConvolutionDesc& desc,
                      const AdapterInfo& info = sim::DefaultAdapterInfo()) {
  return ResultOf([&] { PrepareConvolution(desc, info); });
}

TEST(ConvolutionShapes, TheStoredShapesGiveTheMeasuredKeys) {
  EXPECT_EQ(FindGemmLikeShape(0xac78e79495d3f220), GemmLikeHint::GemmLike);
  EXPECT_EQ(FindGemmLikeShape(0x462bfd8c4a8e58ed), GemmLikeHint::Bfyx);
  EXPECT_EQ(FindGemmLikeShape(0xb046dd2b6cd8cbc0), GemmLikeHint::Bfyx);
  EXPECT_EQ(FindGemmLikeShape(0x1234), std::nullopt);
  EXPECT_TRUE(IsGemmBasedShape(0x8b46570c2e31d4c7));
  EXPECT_TRUE(IsGemmBasedShape(0x21216026804dde0d));
  EXPECT_TRUE(IsGemmBasedShape(0x9d4b9f9276ddce70));
  EXPECT_FALSE(IsGemmBasedShape(0x1234));
}

struct Refusal {
  const char* Name;
  std::function<void(ConvolutionDesc&)> Change;
  HRESULT Result;
};

TEST(ConvolutionChecks, RefuseWhatNoKernelServes) {
  const ConvolutionDesc base = ConvolutionOf(16, 8, 32, 6);
  AdapterInfo grouped = sim::DefaultAdapterInfo();
  grouped.ProductFamily = 1270;
  const Refusal cases[] = {
      {"as it is", [](ConvolutionDesc&) {}, S_OK},
      {"an absent bias's words are not read",
       [](ConvolutionDesc& d) { d.BiasDesc = {.Desc = {.DataType = 7}, .IsNull = 1}; }, S_OK},
      {"integer data, though every type agrees",
       [](ConvolutionDesc& d) {
         d.Attributes.Precision = d.InputDesc.DataType = d.FilterDesc.DataType =
             d.OutputDesc.DataType = 2;
       },
       DXGI_ERROR_UNSUPPORTED},
      {"a float filter for half data",
       [](ConvolutionDesc& d) {
         d.Attributes.Precision = d.InputDesc.DataType = d.OutputDesc.DataType = 1;
       },
       DXGI_ERROR_UNSUPPORTED},
      {"five dimensions", [](ConvolutionDesc& d) { d.FilterDesc.DimensionCount = 5; },
       DXGI_ERROR_UNSUPPORTED},
      {"no elements", [](ConvolutionDesc& d) { d.InputDesc.Size[1] = 0; }, DXGI_ERROR_UNSUPPORTED},
      {"a managed output", [](ConvolutionDesc& d) { d.OutputDesc.Flags = 2; },
       DXGI_ERROR_UNSUPPORTED},
      {"a broadcast input", [](ConvolutionDesc& d) { d.InputDesc.Stride[1] = 0; },
       DXGI_ERROR_UNSUPPORTED},
      {"a single channel of stride 0",
       [](ConvolutionDesc& d) {
         d.InputDesc = Tensor({1, 1, 8, 8}, {64, 0, 8, 1});
         d.FilterDesc.Size[1] = 1;
         d.FilterDesc = Packed(d.FilterDesc.Size);
       },
       S_OK},
      {"a channel-last input into NCHW",
       [](ConvolutionDesc& d) { d.InputDesc = ChannelsLast(d.InputDesc.Size); }, S_OK},
      {"two groups of NCHW data", [](ConvolutionDesc& d) { d.Attributes.GroupCount = 2; },
       DXGI_ERROR_UNSUPPORTED},
      {"a 17-wide filter",
       [](ConvolutionDesc& d) {
         d.FilterDesc = Packed({32, 16, 3, 17});
       },
       DXGI_ERROR_UNSUPPORTED},
      {"channel padding of the output",
       [](ConvolutionDesc& d) {
         d.Attributes.OutputPadding = {0, 1, 0, 0};
       },
       DXGI_ERROR_UNSUPPORTED},
      {"cross-correlation only", [](ConvolutionDesc& d) { d.Attributes.Mode = 0; },
       DXGI_ERROR_UNSUPPORTED},
      // Kernel choice refuses these, which validation lets pass.
      {"backward", [](ConvolutionDesc& d) { d.Attributes.Direction = 1; }, DXGI_ERROR_UNSUPPORTED},
      {"no groups", [](ConvolutionDesc& d) { d.Attributes.GroupCount = 0; },
       DXGI_ERROR_UNSUPPORTED},
  };
  for (const Refusal& c : cases) {
    ConvolutionDesc desc = base;
    c.Change(desc);
    EXPECT_EQ(PreparationOf(desc), c.Result) << c.Name;
  }
  // Validation passes a grouped channel-last convolution with any window; no family takes it.
  ConvolutionDesc groupedDesc = base;
  groupedDesc.InputDesc = ChannelsLast(base.InputDesc.Size);
  groupedDesc.OutputDesc = ChannelsLast(base.OutputDesc.Size);
  groupedDesc.FilterDesc = Packed({32, 8, 20, 20});
  groupedDesc.Attributes.GroupCount = 2;
  EXPECT_EQ(ResultOf([&] { ValidateConvolution(groupedDesc, grouped); }), S_OK);
  EXPECT_EQ(PreparationOf(groupedDesc, grouped), DXGI_ERROR_UNSUPPORTED);
  // A group count of 0 counts as ungrouped, and passes the channel rule.
  ConvolutionDesc wide = base;
  wide.Attributes.GroupCount = 0;
  EXPECT_EQ(ResultOf([&] { ValidateConvolution(wide, grouped); }), S_OK);
}

TEST(ConvolutionChecks, LayoutsByAdapter) {
  ConvolutionDesc desc = ConvolutionOf(16, 8, 32, 6);
  desc.InputDesc = ChannelsLast(desc.InputDesc.Size);
  desc.OutputDesc = ChannelsLast(desc.OutputDesc.Size);
  desc.Attributes.Precision = 1;
  AdapterInfo info = sim::DefaultAdapterInfo();
  info.CoreFamily = 14;
  info.ProductFamily = 1270;
  EXPECT_FALSE(IsConvolutionLayoutSupported(desc, info));  // Half needs the newer cores.
  desc.Attributes.Precision = 0;
  EXPECT_TRUE(IsConvolutionLayoutSupported(desc, info));
  desc.OutputDesc = Packed(desc.OutputDesc.Size);
  EXPECT_FALSE(IsConvolutionLayoutSupported(desc, info));
  info.CoreFamily = 15;
  EXPECT_TRUE(IsConvolutionLayoutSupported(desc, info));
}

TEST(ConvolutionChoice, FamiliesWithTheirWorkAndOptions) {
  // The fallback, at stride 1 with a 3x3 filter over 56 columns.
  const ConvolutionPlan blocked = PlanOf(ConvolutionOf(16, 58, 64, 56));
  EXPECT_EQ(blocked.Layout.Family, ConvolutionFamily::BlockedOutputs);
  EXPECT_EQ(blocked.Layout.Reorder, WeightReorder::OutputBlocks16);
  EXPECT_THAT(blocked.Main.Plan.Options,
              StartsWith(" -DOUTPUT_BLOCK_WIDTH=14 -DOUTPUT_BLOCK_HEIGHT=2 -DIN_BLOCK_WIDTH=16"
                         " -DPREFETCH=4 -DIN_BLOCK_ARRAY_SIZE=4 -DSUB_GROUP_SIZE=16 -DBIAS_TERM=0"
                         " -DMASK_TERM=0 -DUNIT_TYPE=float -DMASK_TYPE=uint -DINPUT0_X_PITCH=1"
                         " -DINPUT_ORIG_X_PITCH=1"));
  EXPECT_THAT(blocked.Main.Plan.Options,
              EndsWith(" -DOUTPUT_PADDING_X=0 -DOUTPUT_PADDING_Y=0 -DUNIT_TYPE=float"));
  EXPECT_EQ(blocked.Main.Plan.ThreadGroups, (std::array<uint32_t, 3>{4, 28, 4}));
  EXPECT_EQ(blocked.Main.Plan.Arguments,
            (std::vector<uint32_t>{0, 3136, 58, 3364, 53824, 58, 3364, 53824, 58, 58, 56, 56, 56,
                                   200704, 64, 0}));
  EXPECT_FALSE(blocked.Transform);
  // Weights that arrive at every execution are reordered into the temporary resource.
  EXPECT_TRUE(blocked.ExecutePrePass);
  EXPECT_EQ(blocked.TemporaryBytes, 64u * 16 * 9 * 4);

  // Strides of 2, 20 channels and leaky ReLU.
  ConvolutionDesc strided = ConvolutionOf(3, 15, 20, 7);
  strided.Attributes.Stride = {2, 2, 1};
  strided.Attributes.Activation = {4, 0.1f, 7, 0};
  const ConvolutionPlan leaky = PlanOf(strided);
  EXPECT_THAT(leaky.Main.Plan.Options,
              StartsWith(" -DOUTPUT_BLOCK_WIDTH=5 -DOUTPUT_BLOCK_HEIGHT=4 -DIN_BLOCK_WIDTH=16"
                         " -DPREFETCH=4"));
  EXPECT_THAT(leaky.Main.Plan.Options,
              HasSubstr(" -DLEFTOVERS=12 -DUNIT_TYPE=float -DMASK_TYPE=uint"
                        " -DACTIVATION_FUNCTION_LEAKY_RELU -DNL_M=0.1 -DNL_N=0 -DINPUT0_X_PITCH"));

  // Winograd: channel-last float data, a 3x3 filter and padding.
  ConvolutionDesc channelsLast = ConvolutionOf(64, 56, 64, 56, 3, 1);
  channelsLast.InputDesc = ChannelsLast(channelsLast.InputDesc.Size);
  channelsLast.OutputDesc = ChannelsLast(channelsLast.OutputDesc.Size);
  channelsLast.InputDesc.Size[0] = channelsLast.OutputDesc.Size[0] = 2;
  const ConvolutionPlan winograd = PlanOf(channelsLast);
  EXPECT_EQ(winograd.Layout.Family, ConvolutionFamily::Winograd);
  EXPECT_EQ(winograd.Layout.Reorder, WeightReorder::Winograd);
  EXPECT_EQ(winograd.Layout.Transform, InputTransform::PaddedCopy);
  EXPECT_TRUE(winograd.Layout.WinogradParameters);
  EXPECT_EQ(winograd.Main.Plan.ThreadGroups, (std::array<uint32_t, 3>{4, 10, 8}));
  EXPECT_THAT(winograd.Main.Plan.Options,
              EndsWith(" -DUNIT_TYPE=float -DINPUT0_TYPE=float -DOUTPUT_TYPE=float"
                       " -DFILTER_TYPE=half -DFP32_WEIGHTS=0 -DBIAS_TYPE=float"));
  // The padded copy keeps the channels innermost: 58 columns of 64 channels.
  EXPECT_THAT(winograd.Main.Plan.Options,
              HasSubstr(" -DINPUT0_X_PITCH=64 -DINPUT0_Y_PITCH=3712 -DINPUT0_FEATURE_PITCH=1"
                        " -DINPUT0_BATCH_PITCH=215296 -DINPUT0_FEATURE_NUM=64"
                        " -DINPUT_PADDED_WIDTH=58 -DINPUT_PADDED_HEIGHT=58"));
  // Behind the padded input, in 4-byte elements.
  EXPECT_EQ(winograd.Layout.FilterOffset, 2u * 215296);
  EXPECT_EQ(winograd.Reorder->Plan.ThreadGroups, (std::array<uint32_t, 3>{1, 3, 128}));
  EXPECT_EQ(winograd.ReorderedWeightsBytes, 3u * 64 * 64 * 8 * 2);
  EXPECT_EQ(winograd.PersistentBytes, 64u);

  // No kernel tells the direction, so a backward convolution gets none, Winograd's included.
  ConvolutionDesc backward = channelsLast;
  backward.Attributes.Direction = 1;
  EXPECT_EQ(PreparationOf(backward), DXGI_ERROR_UNSUPPORTED);

  // Half data does not take the Winograd family, nor does unpadded float data.
  EXPECT_EQ(PlanOf(InHalf(channelsLast)).Layout.Family, ConvolutionFamily::BlockedOutputs);
  ConvolutionDesc unpadded = ConvolutionOf(64, 58, 64, 56);
  unpadded.InputDesc = ChannelsLast(unpadded.InputDesc.Size);
  unpadded.OutputDesc = ChannelsLast(unpadded.OutputDesc.Size);
  EXPECT_EQ(PlanOf(unpadded).Layout.Family, ConvolutionFamily::BlockedOutputs);

  // A static 1x1 filter of a single NCHW image: a matrix product over the input as it is.
  ConvolutionDesc pointwise = ConvolutionOf(64, 56, 64, 56, 1);
  pointwise.FilterDesc.Flags = 1;
  const ConvolutionPlan gemm = PlanOf(pointwise);
  EXPECT_EQ(gemm.Layout.Family, ConvolutionFamily::GemmBased);
  EXPECT_EQ(gemm.Layout.Transform, InputTransform::None);
  EXPECT_EQ(gemm.Main.Plan.Kernel, MlKernel::GemmNN_2x16x4);
  // Its filter is copied; the copy kernel takes the filter's type, the absent bias's being
  // another.
  pointwise.BiasDesc.Desc.DataType = 1;
  EXPECT_EQ(PlanOf(pointwise).Copy->Plan.Options, " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float");
  // With weights at every execution only the measured shapes take it.
  pointwise.FilterDesc.Flags = 0;
  EXPECT_EQ(PlanOf(pointwise).Layout.Family, ConvolutionFamily::BlockedOutputs);
  ConvolutionDesc measured = ConvolutionOf(512, 7, 512, 7, 3, 1);
  AdapterInfo family = sim::DefaultAdapterInfo();
  family.ProductFamily = 29;
  const ConvolutionPlan columns = PlanOf(measured, family);
  EXPECT_EQ(columns.Layout.Family, ConvolutionFamily::GemmBased);
  EXPECT_EQ(columns.Layout.Transform, InputTransform::ExpandToColumns);
  EXPECT_EQ(columns.ExpandToColumnsBytes, 3u * 7 * 3 * 512 * 7 * 4);
  EXPECT_EQ(columns.Transform->Plan.ThreadGroups, (std::array<uint32_t, 3>{1568, 1, 1}));
  EXPECT_EQ(columns.Transform->Key.size(), 8u);

  // A measured shape that the gemm-like family serves best.
  ConvolutionDesc gemmLikeDesc = ConvolutionOf(16, 56, 64, 56, 1);
  gemmLikeDesc.BiasDesc = Present(Packed({1, 64, 1, 1}));
  const ConvolutionPlan gemmLike = PlanOf(gemmLikeDesc);
  EXPECT_EQ(gemmLike.Layout.Family, ConvolutionFamily::GemmLike);
  EXPECT_EQ(gemmLike.Layout.Reorder, WeightReorder::GemmLikeFloat);
  EXPECT_EQ(gemmLike.Main.Plan.ThreadGroups, (std::array<uint32_t, 3>{2, 196, 1}));
  EXPECT_THAT(gemmLike.Main.Plan.Options,
              StartsWith(" -DFILTER_SIZE_X_DIV2=0 -DALIGNED_OFM=64 -DSUB_GROUP_SIZE=8"
                         " -DBIAS_TERM=1 -DUNIT_TYPE=float -DINPUT0_SIZE_X=56"));
  EXPECT_THAT(gemmLike.Main.Plan.Options,
              EndsWith(" -DGLOBAL_SIZE_X=2 -DINPUT_BUFFER_WIDTH_PADDED -DINPUT_BUFFER_HEIGHT_PADDED"
                       " -DUNIT_TYPE=float -DINPUT0_TYPE=float -DOUTPUT_TYPE=float"
                       " -DFILTER_TYPE=float -DBIAS_TYPE=float"));
  EXPECT_THAT(gemmLike.Reorder->Plan.Options,
              HasSubstr(" -DOUTPUT_X_PITCH=64 -DOUTPUT_Y_PITCH=128"));
  EXPECT_THAT(gemmLike.Reorder->Plan.Options,
              EndsWith(" -DOUTPUT_LAYOUT_IY_XS_OS_XSV2_OSV8__AO32 -DINPUT0_TYPE=float"
                       " -DOUTPUT_TYPE=float"));
}

TEST(ConvolutionChoice, MaskedInputsAndWhereThePersistentDataLies) {
  // A same-size input wider than 32 columns is masked rather than copied.
  ConvolutionDesc desc = ConvolutionOf(32, 64, 32, 64, 3, 1);
  desc.FilterDesc.Flags = 1;
  const ConvolutionPlan masked = PlanOf(desc);
  EXPECT_TRUE(masked.Layout.OutputMask);
  EXPECT_EQ(masked.Layout.Transform, InputTransform::None);
  EXPECT_FALSE(masked.Transform);
  EXPECT_EQ(masked.Mask->Plan.Arguments, (std::vector<uint32_t>{132, 1, 65, 67, 131, 0}));
  EXPECT_EQ(masked.Mask->Plan.Options, " -DMASK_TYPE=uint -DUNIT_TYPE=uint");
  // Behind the mask of 66 + 66 floats, rounded up to 64 bytes.
  EXPECT_EQ(masked.Layout.FilterOffset, 144u);
  EXPECT_EQ(masked.PersistentBytes, 576u + 32 * 32 * 9 * 4);
  // A managed bias lies between the two.
  desc.BiasDesc = Present(Packed({1, 32, 1, 1}));
  desc.BiasDesc.Desc.Flags = 2;
  const ConvolutionPlan managed = PlanOf(desc);
  EXPECT_EQ(managed.Layout.BiasOffset, 144u);
  EXPECT_EQ(managed.Layout.FilterOffset, 144u + 32);
  EXPECT_THAT(managed.Main.Plan.Options, HasSubstr(" -DBIAS_OFFSET=144 "));
  // At 32 columns the input is copied instead.
  const ConvolutionPlan copied = PlanOf(ConvolutionOf(32, 32, 32, 32, 3, 1));
  EXPECT_FALSE(copied.Layout.OutputMask);
  EXPECT_EQ(copied.Layout.Transform, InputTransform::PaddedCopy);
  EXPECT_EQ(copied.Transform->Key.size(), 80u);
  EXPECT_EQ(copied.Transform->Plan.Arguments.size(), 19u);
  EXPECT_EQ(copied.TemporaryBytes, 32u * 34 * 34 * 4 + 32 * 32 * 9 * 4);
  EXPECT_EQ(copied.Layout.FilterOffset, 32u * 34 * 34);
}

TEST(ConvolutionChoice, PartsThatTheMeasuredShapesNeverReach) {
  // The half gemm-like kernel and its weights.
  ConvolutionDesc half = InHalf(ConvolutionOf(16, 10, 20, 8));
  const ConvolutionGeometry geometry = ResolveConvolution(half);
  ConvolutionLayout layout;
  const std::optional<KeyedKernel> gemmLike = PlanGemmLikeKernel(half, geometry, layout);
  ASSERT_TRUE(gemmLike);
  EXPECT_EQ(gemmLike->Plan.Kernel, MlKernel::ConvolutionGemmLikeHalf);
  EXPECT_EQ(layout.Reorder, WeightReorder::GemmLikeHalf);
  EXPECT_EQ(gemmLike->Plan.ThreadGroups, (std::array<uint32_t, 3>{1, 4, 1}));
  EXPECT_THAT(gemmLike->Plan.Options,
              StartsWith(" -DFILTER_SIZE_X_DIV2=1 -DALIGNED_OFM=32 -DSUB_GROUP_SIZE=16"
                         " -DBIAS_TERM=0 -DFP16_UNIT_USED=1 -DUNIT_TYPE=half"));
  // It takes both parameters of every activation, and writes none for the function that names
  // no activation.
  half.Attributes.Activation = {4, 0.5f, 2, 0};
  EXPECT_THAT(PlanGemmLikeKernel(half, geometry, layout)->Plan.Options,
              HasSubstr(" -DUNIT_TYPE=half -DACTIVATION_FUNCTION_LEAKY_RELU -DNL_M=0.5 -DNL_N=2"
                        " -DINPUT0_SIZE_X=10"));
  half.Attributes.Activation = {18, 0.5f, 2, 0};
  EXPECT_THAT(PlanGemmLikeKernel(half, geometry, layout)->Plan.Options,
              HasSubstr(" -DUNIT_TYPE=half -DINPUT0_SIZE_X=10"));
  const WeightReorderRecord record =
      FillWeightReorderRecord(half.FilterDesc, WeightReorder::GemmLikeHalf, 0);
  EXPECT_THAT(WeightReorderOptions(record),
              EndsWith(" -DSUB_GROUP_SIZE=16 -DFP16_UNIT_USED=1 -DOUTPUT_SIMPLE=0"
                       " -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=0"
                       " -DOUTPUT_LAYOUT_IY_XS_OS_XSV2_OSV16__AO32 -DINPUT0_TYPE=half"
                       " -DOUTPUT_TYPE=half"));
  // The reorder kernel has no layout for the Winograd transform.
  EXPECT_EQ(
      ResultOf([&] {
        WeightReorderOptions(FillWeightReorderRecord(half.FilterDesc, WeightReorder::Winograd, 0));
      }),
      DXGI_ERROR_UNSUPPORTED);
  // The mask of an input that is not padded, in half.
  const KeyedKernel mask = PlanMaskKernel(half, geometry);
  EXPECT_EQ(mask.Plan.Arguments, (std::vector<uint32_t>{16 + 12 + 2, 0, 10, 18, 28, 0}));
  EXPECT_EQ(mask.Plan.Options, " -DMASK_TYPE=ushort -DUNIT_TYPE=ushort");
  EXPECT_EQ(MaskLength(half, geometry), 16u + 10 + 4);
}

}  // namespace
}  // namespace TORVA::test
