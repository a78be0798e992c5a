/*
 * Checks how descriptions of matrix products, pooling, mean-variance normalization and LSTM layers
 * become kernel plans, and which descriptions are refused. Small builders make a valid
 * description, and a test changes one property at a time and compares the kernel, the option
 * string, the group counts or the argument words. The option strings are compared literally, so
 * spacing, order and number format count. Refusals are caught through helpers that turn them into
 * a result code and a message. Many tests keep changing one description, so a check can depend on
 * the assignments before it.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "ml/metacommand/gemm_plan.h"
#include "ml/metacommand/lstm_plan.h"
#include "ml/metacommand/mvn_plan.h"
#include "ml/metacommand/pooling_plan.h"
#include "ml/metacommand/required_sizes.h"
#include "ml/metacommand/tensor_copy.h"
#include "ml/metacommand/trace.h"
#include "sim/runtime/adapter.h"
#include "tests/ml/descriptions.h"

namespace TORVA::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Starts from the simulated default adapter and changes the product family alone, so a difference
// between two families in a test comes from that number.
AdapterInfo Family(int32_t family) {
  AdapterInfo info = sim::DefaultAdapterInfo();
  info.ProductFamily = family;
  return info;
}

// Normalizes first, as a transposed vector would otherwise be planned as it stands. It is meant
// for descriptions that have a plan; tests of refusals call PlanGemm themselves and check the
// result.
MlKernel KernelOf(const GemmDesc& desc, int32_t family = 33) {
  return PlanGemm(NormalizeGemmDesc(desc), Family(family)).value().Kernel.Kernel;
}

// The sizes are rows, depth and columns: A is 64 x 32 and B is 32 x 64. A single extra row, 65 for
// 64, moves the choice from GemmNNsp to GemmNN.
TEST(GemmPlan, KernelChoice) {
  EXPECT_EQ(KernelOf(GemmOf(64, 32, 64)), MlKernel::GemmNNsp);
  EXPECT_EQ(KernelOf(GemmOf(65, 32, 64)), MlKernel::GemmNN);
  EXPECT_FALSE(PlanGemm(GemmOf(65, 32, 64), Family(1274)));  // Its SIMD8 kernel is disabled.
  // All three sizes are 8, so setting a transform keeps the operands compatible and only the
  // kernel changes.
  GemmDesc transposed = GemmOf(8, 8, 8);
  transposed.Attributes.ATransform = 1;
  EXPECT_EQ(KernelOf(transposed), MlKernel::GemmTN);
  transposed.Attributes.BTransform = 1;
  EXPECT_EQ(KernelOf(transposed), MlKernel::GemmTT);

  GemmDesc half = GemmOf(8, 8, 8, TensorDataType::Float16);
  EXPECT_FALSE(PlanGemm(half, Family(33)));  // Half needs C.
  // The same half product gets a plan once C is present, so the missing C was the only obstacle.
  half.CDesc = Present(Packed({1, 1, 8, 8}, TensorDataType::Float16));
  EXPECT_EQ(KernelOf(half), MlKernel::GemmNN_4x4x8_hhx);
  // A vector B takes the matrix-vector kernel, also without C.
  EXPECT_EQ(KernelOf(GemmOf(8, 8, 1, TensorDataType::Float16)), MlKernel::GemvNHalf);
  EXPECT_EQ(KernelOf(GemmOf(8, 8, 1)), MlKernel::GemvN);
}

TEST(GemmPlan, TransposedVectorsBecomePlain) {
  GemmDesc desc = GemmOf(5, 5, 1);
  // B is stored as a row of 5 and marked transposed, so it acts as a column. Normalizing swaps the
  // two sizes, gives the column a stride of 1 and clears the flag, with no data moved.
  desc.BDesc = Tensor({1, 1, 1, 5}, {5, 5, 5, 1});
  desc.Attributes.BTransform = 1;
  const GemmDesc normal = NormalizeGemmDesc(desc);
  EXPECT_EQ(normal.Attributes.BTransform, 0u);
  EXPECT_THAT(normal.BDesc.Size, ElementsAre(1, 1, 5, 1, 0));
  EXPECT_THAT(normal.BDesc.Stride, ElementsAre(5, 5, 1, 1, 0));

  // A transposed column is repacked as a row.
  desc.BDesc = Tensor({1, 1, 5, 1}, {5, 5, 1, 1});
  const GemmDesc row = NormalizeGemmDesc(desc);
  EXPECT_THAT(row.BDesc.Size, ElementsAre(1, 1, 1, 5, 0));
  EXPECT_THAT(row.BDesc.Stride, ElementsAre(5, 5, 5, 1, 0));

  // A count that validation refuses is left alone, rather than read outside the arrays.
  desc.BDesc.DimensionCount = 9;
  // The transform still reads 1, which shows that the whole rewrite was skipped and the
  // description goes on to validation unchanged.
  EXPECT_EQ(NormalizeGemmDesc(desc).Attributes.BTransform, 1u);
}

TEST(GemmPlan, OptionsGroupsAndArguments) {
  GemmDesc desc = GemmOf(64, 32, 64);
  desc.Attributes.Alpha = 2.0f;
  // The row stride of 0 makes every row read the same 64 values. The arguments show it as the 0
  // between the row strides of B and the output. Broadcasting down the rows does not set
  // C_TERM_X_VALUE_BROADCASTED; only a column stride of 0 does, as in the second half of this
  // test.
  desc.CDesc = Present(Tensor({1, 1, 64, 64}, {4096, 4096, 0, 1}));  // One row for all.
  desc.Attributes.Beta = 0.5f;
  desc.Attributes.Activation = {9, 0.25f, 3.0f, 0};
  const KernelPlan plan = PlanGemm(desc, Family(33))->Kernel;
  EXPECT_EQ(plan.Options,
            " -DSUB_GROUP_SIZE=8 -DFP16_UNIT_USED=0 -DLWG_WIDTH=8 -DLWG_DEPTH=1"
            " -DACTIVATION_FUNCTION_RELU -DNL_M=0.25 -DNL_N=3 -DC_TERM=1 -DALPHA=0 -DBETA=1"
            " -DC_TERM_X_VALUE_BROADCASTED=0");
  // The 64 x 64 output is split into 2 x 2 groups, so each group covers 32 x 32 elements.
  EXPECT_THAT(plan.ThreadGroups, ElementsAre(2, 2, 1));
  // The first words are rows, columns and depth, then 2.0 and 0.5 as raw float bits and four
  // offsets. The row strides of A, B, C and the output follow, and the depth comes once more at
  // the end.
  EXPECT_THAT(plan.Arguments,
              ElementsAre(64, 64, 32, 0x40000000, 0x3F000000, 0, 0, 0, 0, 32, 64, 0, 64, 0, 32));

  desc = GemmOf(8, 8, 8);
  desc.CDesc = Present(Tensor({1, 1, 8, 8}, {8, 8, 1, 0}));  // One column for all.
  const std::string options = PlanGemm(desc, Family(33))->Kernel.Options;
  EXPECT_THAT(options, HasSubstr(" -DC_TERM_X_VALUE_BROADCASTED=1"));
  // Without an activation its parameters are left out too, not written as 0.
  EXPECT_THAT(options, Not(HasSubstr("NL_M")));
  // C is present here, but beta is 0, so BETA=0 stands beside C_TERM=1. The two flags are
  // independent.
  EXPECT_THAT(options, HasSubstr(" -DALPHA=1 -DBETA=0"));
}

TEST(GemmPlan, ManagedOperandsLieBehindEachOther) {
  // Flag 2 marks an operand as managed, so it gets a place in the persistent buffer. Each is
  // rounded up to 64 bytes: A takes 48 and is given 64, and B takes 60 and is given 64, which
  // makes 128 in all.
  GemmDesc desc = GemmOf(4, 3, 5);  // A 12 elements, B 15.
  desc.ADesc.Flags = desc.BDesc.Flags = 2;
  const GemmPlacement placement = PlaceManagedOperands(desc);
  EXPECT_EQ(placement.A, 0u);
  EXPECT_EQ(placement.B, 16u);  // 48 bytes rounded to 64.
  EXPECT_EQ(placement.PersistentBytes, 128u);
  const KernelPlan plan = PlanGemm(desc, Family(33))->Kernel;
  // The offsets reach the kernel in elements, not bytes: 64 bytes are 16 floats.
  EXPECT_EQ(plan.Arguments[5], 0u);
  EXPECT_EQ(plan.Arguments[6], 16u);

  // The copy runs over all 16 * 8 * 8 = 1024 elements in groups of 16, so 64 groups.
  const KernelPlan copy = PlanTensorCopy(Packed({1, 16, 8, 8}));
  EXPECT_EQ(copy.Options, " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float");
  EXPECT_THAT(copy.ThreadGroups, ElementsAre(64, 1, 1));
  EXPECT_THAT(copy.Arguments, ElementsAre(1024, 0, 0));
  EXPECT_EQ(PlanTensorCopy(Packed({1, 1, 1, 1}, TensorDataType::Float16)).Options,
            " -DINPUT0_TYPE=half -DOUTPUT_TYPE=half");
  // A tensor without dimensions copies nothing, so there are no groups along x.
  EXPECT_THAT(PlanTensorCopy(Tensor({}, {}, TensorDataType::Float32, 0)).ThreadGroups,
              ElementsAre(0, 1, 1));
}

TEST(GemmPlan, MatrixVectorArguments) {
  // A vector times a transposed matrix: the matrix-vector kernel takes B as its matrix.
  GemmDesc desc = GemmOf(1, 6, 4);
  // B is stored as 4 x 6 and transposed, which makes it the 6 x 4 matrix that a row of 6 can be
  // multiplied with. As stored, it is already the matrix of a product with a column of 6, so the
  // operands trade places and nothing has to be transposed.
  desc.BDesc = Packed({1, 1, 4, 6});
  desc.Attributes.BTransform = 1;
  const GemmPlan plan = *PlanGemm(NormalizeGemmDesc(desc), Family(33));
  EXPECT_EQ(plan.Kernel.Kernel, MlKernel::GemvN);
  EXPECT_TRUE(plan.SwapOperands);
  EXPECT_EQ(plan.Kernel.Options, " -DC_TERM=0 -DALPHA=1 -DBETA=0");
  EXPECT_THAT(plan.Kernel.ThreadGroups, ElementsAre(1, 4, 1));
  // The matrix now comes first: its row stride 6 stands where A's would. A and the output are
  // vectors read across, so their steps are 1. The two groups of four after the channel count of 1
  // are the channel and batch strides, 24 for B, 6 for A, 0 for the absent C and 4 for the output.
  EXPECT_THAT(plan.Kernel.Arguments, ElementsAre(4, 1, 6, 0x3F800000, 0, 0, 0, 0, 0, 6, 1, 0, 1, 1,
                                                 24, 6, 0, 4, 24, 6, 0, 4, 0, 6));
}

TEST(GemmPlan, StaticWeightsChooseByTheirSizes) {
  // Marks A as static with flag 1 and plans with the third argument set, which opens a different
  // set of kernels. A size that none of them takes comes back as nullopt, so refusals can stand in
  // the same list as choices.
  const auto kernel = [](uint64_t m, uint64_t k, uint64_t n) -> std::optional<MlKernel> {
    GemmDesc desc = GemmOf(m, k, n);
    desc.ADesc.Flags = 1;
    const auto plan = PlanGemm(desc, Family(33), true);
    if (!plan) return std::nullopt;
    return plan->Kernel.Kernel;
  };
  // Several cases differ from a neighbour in one size only. With 64 x 192, a width of 784 has no
  // kernel but 800 does, and with 800 x 300, a width of 33 has one but 32 does not. A change to a
  // limit should therefore fail on just one side of it.
  EXPECT_EQ(kernel(64, 192, 784), std::nullopt);
  EXPECT_EQ(kernel(64, 192, 800), MlKernel::GemmNN_2x16x4);
  EXPECT_EQ(kernel(32, 64, 784), MlKernel::GemmNN_2x16);
  EXPECT_EQ(kernel(64, 66, 721), MlKernel::GemmNN_1x16);  // Not aligned.
  EXPECT_EQ(kernel(512, 2048, 512), MlKernel::GemmNN_2x16x4);
  EXPECT_EQ(kernel(1024, 64, 64), MlKernel::GemmNN_2x16x4);
  EXPECT_EQ(kernel(300, 64, 64), MlKernel::GemmNN_2x16);
  EXPECT_EQ(kernel(800, 300, 33), MlKernel::GemmNN_1x16);
  EXPECT_EQ(kernel(800, 300, 32), std::nullopt);  // Aligned, and narrower than deep.
  // Plain weights take the usual choice.
  EXPECT_EQ(PlanGemm(GemmOf(64, 192, 784), Family(33), true)->Kernel.Kernel, MlKernel::GemmNN);
}

TEST(GemmPlan, AConvolutionAsAGemm) {
  // Two batches, 3 channels of 6 x 6, and 4 filters of 3 x 3 x 3, giving outputs of 4 x 4.
  // Precision is set to 7 so that a copied value would show up in the product's attributes.
  ConvolutionDesc convolution{.InputDesc = Packed({2, 3, 6, 6}),
                              .FilterDesc = Packed({4, 3, 3, 3}),
                              .BiasDesc = Present(Packed({1, 4, 1, 1})),
                              .OutputDesc = Packed({2, 4, 4, 4}),
                              .Attributes = {.Precision = 7, .Activation = {9, 0, 0, 0}}};
  const GemmDesc gemm = GemmDescFromConvolution(convolution);
  // Each of the 4 filters becomes a row of 3 * 3 * 3 = 27 weights, and the batches move to the
  // second dimension. The strides follow from that: 27 for a row, 4 * 27 = 108 for a batch and 216
  // above it.
  EXPECT_THAT(gemm.ADesc.Size, ElementsAre(1, 2, 4, 27, 0));
  EXPECT_THAT(gemm.ADesc.Stride, ElementsAre(216, 108, 27, 1, 0));
  // One column for each of the 4 * 4 = 16 output positions, holding the 27 inputs that its window
  // covers.
  EXPECT_THAT(gemm.BDesc.Size, ElementsAre(1, 2, 27, 16, 0));
  EXPECT_THAT(gemm.OutputDesc.Stride, ElementsAre(128, 64, 16, 1, 0));
  EXPECT_THAT(gemm.CDesc.Desc.Size, ElementsAre(1, 2, 4, 16, 0));
  // The bias has one value for each output channel, which is a row here. Only the row stride is 1;
  // the zeros repeat the value over all 16 positions and over both batches. Beta is set to 1 so
  // that it is added as it is.
  EXPECT_THAT(gemm.CDesc.Desc.Stride, ElementsAre(0, 0, 1, 0, 0));
  EXPECT_EQ(gemm.Attributes.Precision, 0u);
  EXPECT_EQ(gemm.Attributes.Beta, 1.0f);
  EXPECT_EQ(gemm.Attributes.Activation.Function, 9u);
  // The absent marker is copied as it stands: 2 stays 2 and is not turned into 1.
  convolution.BiasDesc.IsNull = 2;
  EXPECT_EQ(GemmDescFromConvolution(convolution).CDesc.IsNull, 2u);
}

TEST(GemmPlan, Validation) {
  // Validation sees the normalized description, the same form that the plan tests use. ResultOf
  // turns a refusal into its code and gives S_OK when nothing is refused.
  const auto result = [](const GemmDesc& desc) {
    return ResultOf([&] { ValidateGemm(NormalizeGemmDesc(desc)); });
  };
  EXPECT_EQ(result(GemmOf(8, 8, 8)), S_OK);
  GemmDesc desc = GemmOf(8, 8, 8);
  desc.Attributes.BTransform = 1;
  EXPECT_EQ(result(desc), DXGI_ERROR_UNSUPPORTED);  // NT of float matrices.
  desc = GemmOf(8, 8, 8, TensorDataType::Float16);
  EXPECT_EQ(result(desc), DXGI_ERROR_UNSUPPORTED);  // Half without C.
  desc = GemmOf(8, 8, 8);
  desc.ADesc = Packed({2, 1, 8, 8});
  desc.OutputDesc = Packed({2, 1, 8, 8});
  EXPECT_EQ(result(desc), DXGI_ERROR_UNSUPPORTED);  // Batches.
  // This description still has the two batches that were refused as unsupported just above. The
  // zero size must win with E_INVALIDARG, so an unsupported finding cannot end the checks early.
  desc.ADesc.Size[2] = 0;
  EXPECT_EQ(result(desc), E_INVALIDARG);  // A later hard finding decides.
  desc = GemmOf(8, 8, 8);
  // The columns lie 2 apart, so a row of 8 takes 16 elements and the plane 128. Sizes are valid;
  // only the packing is refused.
  desc.ADesc = Tensor({1, 1, 8, 8}, {128, 128, 16, 2});
  const auto why = [](const GemmDesc& desc) {
    return RefusalOf([&] { ValidateGemm(NormalizeGemmDesc(desc)); }).second;
  };
  EXPECT_EQ(why(desc),  // Rows not packed.
            "The case that Stride of W is greater than 1 is not supported. Desc.ADesc.Size[ "
            "Desc.ADesc.DimensionCount - 1 ]  = 8, Desc.ADesc.Stride[ Desc.ADesc.DimensionCount - "
            "1 ] = 2, Desc.BDesc.Size[ Desc.BDesc.DimensionCount - 1 ] = 8, Desc.BDesc.Stride[ "
            "Desc.BDesc.DimensionCount - 1 ] = 1");
  desc = GemmOf(8, 8, 1);
  desc.BDesc = Tensor({1, 1, 8, 1}, {16, 16, 2, 2});  // A column whose elements lie apart.
  EXPECT_EQ(why(desc),
            "B is a vector and it is not packed, so not supporting. Desc.Attributes.BTransform = "
            "MATRIX_TRANSFORM_NONE, Desc.BDesc.Size[ META_COMMAND_TENSOR_4D_W ] = 1, "
            "Desc.BDesc.Stride[ META_COMMAND_TENSOR_4D_W ] = 2, Desc.BDesc.Size[ "
            "META_COMMAND_TENSOR_4D_H ] = 8, Desc.BDesc.Stride[ META_COMMAND_TENSOR_4D_H ] = 2");
  desc = GemmOf(8, 8, 8);
  // Stepping 1 between rows and 8 between columns stores the output transposed. The message
  // reports that layout as Invalid, and it reports the absent C as being in NCHW layout.
  desc.OutputDesc.Stride = {64, 64, 1, 8, 0};  // Transposed.
  EXPECT_EQ(why(desc),
            "Not NCHW, so not supporting. Desc.ADesc.GetLayout() = NCHW, Desc.BDesc.GetLayout() = "
            "NCHW, Desc.CDesc.IsNull = 1, Desc.CDesc.IsNCHWLayout() = 1, "
            "Desc.OutputDesc.GetLayout() = Invalid");
  desc = GemmOf(8, 8, 8);
  desc.CDesc = Present(Tensor({1, 1, 8, 8}, {8, 8, 0, 1}));
  EXPECT_EQ(result(desc), S_OK);
  // A broadcast row of C passed just before, and a transposed A alone takes the TN kernel in the
  // choice test, so it is the combination that is refused.
  desc.Attributes.ATransform = 1;
  EXPECT_EQ(result(desc), DXGI_ERROR_UNSUPPORTED);  // Broadcast C and a transposed A.
}

TEST(PoolingPlan, OptionsAndBoundaries) {
  PoolingDesc desc{
      .InputDesc = Packed({1, 2, 8, 8}),
      .OutputDesc = Packed({1, 2, 4, 4}),
      .Attributes = {.Function = 2, .Windows = {.Stride = {2, 2}, .WindowSize = {2, 2}}}};
  // Windows of 2 with stride 2 cover the 8 x 8 input exactly: the last of 4 ends at 3 * 2 + 2 = 8.
  // No boundary check is therefore asked for. Groups are 32 wide, so one covers the 4 columns,
  // with one group for each of the 4 rows and 2 channels.
  KernelPlan plan = PlanPooling(desc);
  EXPECT_EQ(plan.Options,
            " -DLWG_WIDTH=32 -DLWG_HEIGHT=1 -DLWG_DEPTH=1 -DUNIT_TYPE=float -DINPUT0_SIZE_X=8"
            " -DINPUT0_SIZE_Y=8 -DINPUT0_OFFSET=0 -DINPUT0_X_PITCH=1 -DINPUT0_Y_PITCH=8"
            " -DINPUT0_FEATURE_PITCH=64 -DINPUT0_BATCH_PITCH=128 -DINPUT0_FEATURE_NUM=2"
            " -DSTRIDE_SIZE_X=2 -DSTRIDE_SIZE_Y=2 -DPOOL_SIZE_X=2 -DPOOL_SIZE_Y=2"
            " -DPADDING_SIZE_X=0 -DPADDING_SIZE_Y=0 -DOUTPUT_SIZE_X=4 -DOUTPUT_SIZE_Y=4"
            " -DOUTPUT_OFFSET=0 -DOUTPUT_X_PITCH=1 -DOUTPUT_Y_PITCH=4 -DOUTPUT_FEATURE_PITCH=16"
            " -DOUTPUT_BATCH_PITCH=32 -DOUTPUT_FEATURE_NUM=2 -DOUTPUT_BATCH_NUM=1"
            " -DMAX_POOLING=1 -DMAX_WITH_ARGMAX_POOLING=0 -DAVG_POOLING=0 -DL2_POOLING=0"
            " -DOUTPUT_LAYOUT_BFYX=1 -DOUTPUT_LAYOUT_BYXF=0 -DOUTPUT_LAYOUT_YXFB=0"
            " -DDYNAMIC_KERNEL_DIVIDER -DUNIT_TYPE=float -DINPUT0_TYPE=float"
            " -DOUTPUT_TYPE=float -DFILTER_TYPE=float -DBIAS_TYPE=float");
  EXPECT_THAT(plan.ThreadGroups, ElementsAre(1, 4, 2));

  // Four windows still need 8 elements and the input now has 7, so the last one reaches past the
  // edge and the kernel has to check.
  desc.InputDesc = Packed({1, 2, 7, 7});
  EXPECT_THAT(PlanPooling(desc).Options, HasSubstr(" -DCHECK_BOUNDRY"));
  desc.InputDesc = Packed({1, 2, 8, 8});
  // Padding at the end asks for the check too, although the input is back to 8 and the windows
  // fit.
  desc.Attributes.Windows.EndPadding[0] = 1;
  EXPECT_THAT(PlanPooling(desc).Options, HasSubstr(" -DCHECK_BOUNDRY"));
  desc.Attributes.Windows.EndPadding[0] = 0;
  // With a stride of 0 all windows start at the same place and end at 2, inside the input, so no
  // check is asked for.
  desc.Attributes.Windows.Stride = {0, 0};
  EXPECT_THAT(PlanPooling(desc).Options, Not(HasSubstr("CHECK_BOUNDRY")));
  // Function 3 selects none of the pooling kinds. All of the kind options are then missing, not
  // set to 0.
  desc.Attributes.Function = 3;
  EXPECT_THAT(PlanPooling(desc).Options, Not(HasSubstr("POOLING")));
  // One column more than the 32 that a group covers, so a second group is needed along x.
  desc.OutputDesc = Packed({1, 2, 4, 33});
  EXPECT_THAT(PlanPooling(desc).ThreadGroups, ElementsAre(2, 4, 2));

  // The family is a parameter because the same description can be refused on one and accepted on
  // another, as the channel-last input shows: 33 refuses it and 1270 takes it.
  const auto result = [&](const PoolingDesc& d, int32_t family = 33) {
    return ResultOf([&] { ValidatePooling(d, Family(family)); });
  };
  desc.InputDesc = Tensor({1, 2, 8, 8}, {128, 1, 16, 2});  // NHWC
  EXPECT_EQ(result(desc), DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(result(desc, 1270), S_OK);
  EXPECT_THAT(PlanPooling(desc).Options, HasSubstr(" -DOUTPUT_LAYOUT_BYXF=1"));
  // Precision and both data types change together, so the refusal is for the integer type itself
  // and not for mixed types. It uses the family that accepted this layout just before.
  desc.Attributes.Precision = desc.InputDesc.DataType = desc.OutputDesc.DataType = 2;
  EXPECT_EQ(result(desc, 1270), DXGI_ERROR_UNSUPPORTED);  // Integer data.
}

TEST(MvnPlan, WorkSizesAndOptions) {
  // Returns the group size, the items for each worker and what is left over. In every case the
  // three account for the whole set, as 8 * 8 = 64 or 4 * 250 = 1000.
  const auto work = [](uint32_t size, uint32_t limit) {
    const MvnWork w = MvnWorkSizes(size, limit);
    return std::vector<uint32_t>{w.GroupSize, w.ItemsPerWorker, w.Leftovers};
  };
  EXPECT_THAT(work(64, 256), ElementsAre(8, 8, 0));
  EXPECT_THAT(work(1, 256), ElementsAre(1, 1, 0));
  // A limit of 1 leaves one worker with all 100 items, and the limit of 4 in the next case is used
  // in full.
  EXPECT_THAT(work(100, 1), ElementsAre(1, 100, 0));
  EXPECT_THAT(work(1000, 4), ElementsAre(4, 250, 0));
  EXPECT_EQ(MvnGroupLimit(sim::DefaultAdapterInfo(), false), 512u);
  AdapterInfo noUnits = sim::DefaultAdapterInfo();
  // An adapter that reports no execution units gives a limit of 0 rather than failing.
  noUnits.Topology.ExecutionUnitCount = 0;
  EXPECT_EQ(MvnGroupLimit(noUnits, false), 0u);

  MvnDesc desc{
      .InputDesc = Packed({1, 2, 4, 4}),
      .ScaleDesc = Present(Packed({1, 2, 1, 1})),
      .BiasDesc = Absent(),
      .OutputDesc = Packed({1, 2, 4, 4}),
      .Attributes = {.NormalizeVariance = 1, .Epsilon = 1e-5f, .Activation = {9, 0, 0, 0}}};
  // The set is one 4 x 4 plane of 16 values, handled by 4 workers with 4 items each, and there are
  // 2 sets, one for each channel, which gives 2 groups along y. The string begins without a space,
  // unlike those of the other plans.
  const KernelPlan plan = PlanMvn(desc, sim::DefaultAdapterInfo());
  EXPECT_EQ(plan.Options,
            "-DDATA_SET_SIZE=16 -DDATA_SETS_COUNT=2 -DITEMS_NUM=4 -DLEFTOVERS=0 -DLWS=4"
            " -DNORMALIZE_VARIANCE=1 -DEPSILON=1e-05 -DBIAS_USED=0 -DSCALE_USED=1"
            " -DINPUT_SIZE_X=4 -DINPUT_SIZE_Y=4 -DINPUT_FEATURE_NUM=2 -DINPUT_BATCH_NUM=1"
            " -DINPUT_OFFSET=0 -DINPUT_X_PITCH=1 -DINPUT_Y_PITCH=4 -DINPUT_FEATURE_PITCH=16"
            " -DINPUT_BATCH_PITCH=32 -DOUTPUT_SIZE_X=4 -DOUTPUT_SIZE_Y=4 -DOUTPUT_FEATURE_NUM=2"
            " -DOUTPUT_BATCH_NUM=1 -DOUTPUT_OFFSET=0 -DOUTPUT_X_PITCH=1 -DOUTPUT_Y_PITCH=4"
            " -DOUTPUT_FEATURE_PITCH=16 -DOUTPUT_BATCH_PITCH=32 -DUNIT_TYPE=float"
            " -DACTIVATION_FUNCTION_RELU=1 -DNL_M=0 -DNL_N=0 -DSCALE_SIZE_X=1 -DSCALE_SIZE_Y=1"
            " -DSCALE_FEATURE_NUM=2 -DSCALE_BATCH_NUM=1 -DSCALE_OFFSET=0 -DSCALE_X_PITCH=1"
            " -DSCALE_Y_PITCH=1 -DSCALE_FEATURE_PITCH=1 -DSCALE_BATCH_PITCH=0"
            " -DSCALE_PER_ELEM=0");
  EXPECT_THAT(plan.ThreadGroups, ElementsAre(1, 2, 1));

  // A managed scale lies behind a managed bias.
  desc.BiasDesc = Present(Packed({1, 2, 4, 4}));
  // Both tensors become managed. The bias has 2 * 4 * 4 = 32 floats, or 128 bytes, so the scale
  // starts at element 32. The scale needs only 8 bytes but is rounded up to 64, which makes 192 in
  // all.
  desc.BiasDesc.Desc.Flags = desc.ScaleDesc.Desc.Flags = 2;
  const MvnPlacement placement = PlaceManagedMvnTensors(desc);
  EXPECT_EQ(placement.ScaleOffset, 32u);
  EXPECT_EQ(placement.PersistentBytes, 128u + 64);
  EXPECT_THAT(PlanMvn(desc, sim::DefaultAdapterInfo()).Options, HasSubstr(" -DSCALE_OFFSET=32"));
  EXPECT_EQ(MvnRequiredSize(desc, MetaCommandStage::Initialization, 3), 192u);

  const auto result = [](MvnDesc d) { return ResultOf([&] { ValidateMvn(d); }); };
  EXPECT_EQ(result(desc), S_OK);
  desc.InputDesc.Flags = 2;
  EXPECT_EQ(result(desc), DXGI_ERROR_UNSUPPORTED);
  // Undoes the managed input first, so that the next refusal comes from the dimension count alone.
  desc.InputDesc.Flags = 0;
  desc.InputDesc.DimensionCount = 5;
  EXPECT_EQ(result(desc), DXGI_ERROR_UNSUPPORTED);
}

// One direction of five elements, batch 2, input 3, hidden 2, with only a sequence output.
LstmDesc Lstm(uint64_t directions = 1) {
  // The gate tensors have 8 rows, four gates times a hidden size of 2. Everything optional is
  // absent except the sequence output, so a test that wants another tensor adds it itself.
  LstmDesc desc{};
  auto& t = desc.Tensors;
  t.InputDesc = Packed({1, 5, 2, 3});
  t.WeightDesc = Packed({1, directions, 8, 3});
  t.RecurrenceDesc = Packed({1, directions, 8, 2});
  for (auto* optional : {&t.BiasDesc, &t.HiddenInitDesc, &t.CellMemInitDesc, &t.SequenceLengthsDesc,
                         &t.PeepholeDesc, &t.SingleOutputDesc, &t.CellSingleOutputDesc}) {
    *optional = Absent();
  }
  t.SequenceOutputDesc = Present(Packed({5, directions, 2, 2}));
  // Direction 2 runs both ways and needs two directions in the weights. Other values of the
  // parameter give direction 0.
  desc.Attributes.Direction = directions == 2 ? 2 : 0;
  // Gives the six activations different functions: 12, 14 and 16 for the first three, then 3, 4
  // and 5. The names in the option string then tell which entry a kernel took.
  for (uint64_t i = 0; i < 6; ++i) desc.Attributes.Activations[i] = {i < 3 ? 12 + i * 2 : i, 1, 0};
  return desc;
}

TEST(LstmPlan, KernelsAndKeys) {
  const LstmDesc desc = Lstm();
  // The first element has no earlier output and there is no initial hidden state, so the kernel is
  // built without a hidden term. Later elements read the sequence output instead. SIZE is the
  // input width of 3, and the 2 groups are the two batches.
  const KernelPlan first = PlanLstmGemm(desc, LstmElement::First);
  EXPECT_THAT(first.Options, HasSubstr(" -DBIAS_TERM=0 -DHIDDEN_TERM=0 -DSIZE=3"));
  EXPECT_THAT(first.ThreadGroups, ElementsAre(1, 2, 1));
  const KernelPlan later = PlanLstmGemm(desc, LstmElement::Later);
  EXPECT_THAT(later.Options,
              HasSubstr(" -DHIDDEN_TERM=1 -DHIDDEN_SIZE_X=2 -DHIDDEN_SIZE_Y=1"
                        " -DHIDDEN_FEATURE_NUM=1 -DHIDDEN_BATCH_NUM=2 -DHIDDEN_X_PITCH=1"
                        " -DHIDDEN_Y_PITCH=4 -DHIDDEN_FEATURE_PITCH=4 -DHIDDEN_BATCH_PITCH=2"
                        " -DHIDDEN_OFFSET=0"));
  EXPECT_THAT(later.Options, HasSubstr(" -DHIDDEN_TYPE=float"));

  // The hidden state's pitches come from the sequence output, whose packed strides are 4, 4, 2 and
  // 1, with the batch in the third dimension. The elementwise kernel then takes the first
  // activations of the list, 12 as logistic and 14 as softplus.
  const KernelPlan elementwise = PlanLstmElementwise(desc, LstmElement::Later, false);
  EXPECT_THAT(elementwise.Options,
              HasSubstr(" -DACTIVATION_1_ACTIVATION_FUNCTION_LOGISTIC -DACTIVATION1_ALPHA=1"
                        " -DACTIVATION1_BETA=0 -DACTIVATION_2_ACTIVATION_FUNCTION_SOFTPLUS"));
  // Without a cell single output the cell state is packed behind the gates.
  EXPECT_THAT(elementwise.Options,
              HasSubstr(" -DOUTPUT_CELL_X_PITCH=1 -DOUTPUT_CELL_Y_PITCH=2"
                        " -DOUTPUT_CELL_FEATURE_PITCH=2 -DOUTPUT_CELL_BATCH_PITCH=2"
                        " -DOUTPUT_CELL_OFFSET=16"));
  EXPECT_THAT(elementwise.Options, HasSubstr(" -DCELL_TERM=1"));
  // Only the first element runs without a cell term, since no initial cell state is given; every
  // later one reads the state left by its predecessor.
  EXPECT_THAT(PlanLstmElementwise(desc, LstmElement::First, false).Options,
              HasSubstr(" -DCELL_TERM=0 -DINPUT_FORGET=0 -DUSE_CLIP_THRESHOLD=0"));
  EXPECT_THAT(elementwise.ThreadGroups, ElementsAre(1, 2, 1));
  // The gates take 8 values for each of 2 batches, 16 floats, which is why the cell state starts
  // at offset 16. Its own 2 x 2 values make the total 20 floats, or 80 bytes.
  EXPECT_EQ(LstmTemporarySize(desc), 4u * (16 + 4));

  // The backward kernels of a layer that runs both ways take the last three activations.
  EXPECT_THAT(PlanLstmElementwise(Lstm(2), LstmElement::First, true).Options,
              HasSubstr(" -DACTIVATION_1_ACTIVATION_FUNCTION_NONE -DACTIVATION1_ALPHA=1"
                        " -DACTIVATION1_BETA=0 -DACTIVATION_2_ACTIVATION_FUNCTION_LEAKY_RELU"));
  const LstmGemmKey firstKey = GemmKeyOf(desc, LstmElement::First, false);
  const LstmGemmKey laterKey = GemmKeyOf(desc, LstmElement::Later, false);
  // The keys are compared byte by byte, so the two kinds of element must give different bytes or
  // they would share one kernel.
  EXPECT_NE(std::memcmp(&firstKey, &laterKey, sizeof firstKey), 0);

  LstmDesc clipped = desc;
  clipped.Attributes.ClipThreshold = 3;
  const auto key = ElementwiseKeyOf(clipped, LstmElement::First, false);
  const auto plainKey = ElementwiseKeyOf(desc, LstmElement::First, false);
  // Equality also covers any padding bytes, so a key has to be cleared before it is filled. The
  // unused threshold of 3 must not reach it, or equal kernels would get different keys.
  EXPECT_EQ(std::memcmp(&key, &plainKey, sizeof key), 0);  // Without clipping, no threshold.
  clipped.Attributes.UseClipThreshold = 1;
  EXPECT_THAT(PlanLstmElementwise(clipped, LstmElement::First, false).Options,
              HasSubstr(" -DPOS_CLIP_THRESHOLD=3 -DNEG_CLIP_THRESHOLD=-3"));
}

TEST(LstmPlan, CellSingleOutputKeepsItsOwnPitches) {
  LstmDesc desc = Lstm();
  // Rows of the batch lie 4 apart instead of the packed 2, so the pitches in the options can only
  // have come from this tensor.
  desc.Tensors.CellSingleOutputDesc = Present(Tensor({1, 1, 2, 2}, {8, 8, 4, 1}));
  const std::string options = PlanLstmElementwise(desc, LstmElement::Later, false).Options;
  EXPECT_THAT(options, HasSubstr(" -DOUTPUT_CELL_X_PITCH=1 -DOUTPUT_CELL_Y_PITCH=8"
                                 " -DOUTPUT_CELL_FEATURE_PITCH=8 -DOUTPUT_CELL_BATCH_PITCH=4"
                                 " -DOUTPUT_CELL_OFFSET=0"));
  // The cell state is read with the same pitches and offset as it is written, so each element
  // finds what the one before it left.
  EXPECT_THAT(options, HasSubstr(" -DCELL_X_PITCH=1 -DCELL_Y_PITCH=8 -DCELL_FEATURE_PITCH=8"
                                 " -DCELL_BATCH_PITCH=4 -DCELL_OFFSET=0"));
  // The cell state now lives in the caller's tensor, so only the 16 gate values remain in
  // temporary memory.
  EXPECT_EQ(LstmTemporarySize(desc), 4u * 16);

  // Any value but 0 leaves it out, and the cell state goes back behind the gates.
  desc.Tensors.CellSingleOutputDesc.IsNull = 2;
  // Comparing with the plain layer shows that an absent tensor leaves no trace, although its sizes
  // and strides are still filled in.
  EXPECT_EQ(PlanLstmElementwise(desc, LstmElement::Later, false).Options,
            PlanLstmElementwise(Lstm(), LstmElement::Later, false).Options);
  EXPECT_EQ(LstmTemporarySize(desc), 4u * (16 + 4));
}

TEST(LstmPlan, Validation) {
  const auto result = [](const LstmDesc& desc) { return ResultOf([&] { ValidateLstm(desc); }); };
  EXPECT_EQ(result(Lstm()), S_OK);
  EXPECT_EQ(result(Lstm(2)), S_OK);
  // Weights for two directions with a layer that runs one way. Each case below starts again from a
  // valid layer, so every refusal has a single cause.
  LstmDesc desc = Lstm(2);
  desc.Attributes.Direction = 0;
  EXPECT_EQ(result(desc), DXGI_ERROR_UNSUPPORTED);  // A second direction without its kernels.
  desc.Attributes.Direction = 3;
  EXPECT_EQ(result(desc), DXGI_ERROR_UNSUPPORTED);
  desc = Lstm();
  // An empty sequence is refused as unsupported, whereas a zero size in a matrix product gives
  // E_INVALIDARG.
  desc.Tensors.InputDesc.Size[1] = 0;
  EXPECT_EQ(result(desc), DXGI_ERROR_UNSUPPORTED);
  desc = Lstm();
  // This was the layer's only output, so nothing would be left to write.
  desc.Tensors.SequenceOutputDesc.IsNull = 2;  // Any value but 0 leaves it out.
  EXPECT_EQ(result(desc), DXGI_ERROR_UNSUPPORTED);
  desc = Lstm();
  desc.Tensors.PeepholeDesc = Present(Packed({1, 1, 1, 6}));
  EXPECT_EQ(result(desc), DXGI_ERROR_UNSUPPORTED);
  desc = Lstm();
  // The tensors stay float, so the attribute no longer agrees with them.
  desc.Attributes.Precision = 2;
  EXPECT_EQ(result(desc), DXGI_ERROR_UNSUPPORTED);
}

TEST(LstmPlan, RefusalsNameTheValueOfEachTensor) {
  using Why = std::pair<HRESULT, std::string>;
  // Returns the code and the whole message. The messages list every tensor whether it is at fault
  // or not, so the tests can check that each value is printed beside its own name.
  const auto why = [](const LstmDesc& desc) { return RefusalOf([&] { ValidateLstm(desc); }); };
  LstmDesc desc = Lstm();
  desc.Tensors.RecurrenceDesc.DataType = 1;
  desc.Tensors.BiasDesc.Desc.DataType = 7;  // Absent, and named as its description stands.
  EXPECT_EQ(why(desc),
            Why(DXGI_ERROR_UNSUPPORTED,
                "Mixed precision is not supported. (Float32=0, Float16=1, UINT32=2). "
                "Attr.Precision=0, InputDataType=0, WeightDataType=0, RecurrenceDataType=1, "
                "BiasDataType=7, HiddenInitDataType=0, CellMemInitDataType=0, "
                "SequenceLengthsDataType=0, PeepholeDataType=0, SequenceOutputDataType=0, "
                "SingleOutputDataType=0, CellSingleOutputDataType=0"));
  desc = Lstm();
  // A stride of 0 along the 8 rows counts as broadcast, and only the weight's entry turns to 1.
  desc.Tensors.WeightDesc.Stride[2] = 0;
  EXPECT_EQ(why(desc).second,
            "Descriptor passed is/are broadcast type.(Not Broadcast=0, Broadcast=1) "
            "InputBroadcast=0, WeightBroadcast=1, RecurrenceBroadcast=0, BiasBroadcast=0, "
            "HiddenInitBroadcast=0, CellMemInitBroadcast=0, SequenceLengthsBroadcast=0, "
            "PeepholeBroadcast=0, SequenceOutputBroadcast=0, SingleOutputBroadcast=0, "
            "CellSingleOutputBroadcast=0");
  desc = Lstm();
  // Five sequence elements lie innermost, so the width steps by 5, the height by 3 * 5 = 15 and
  // the batch by 30. The message reports this as layout 2.
  desc.Tensors.InputDesc.Stride = {30, 1, 15, 5, 0};  // Channels innermost.
  EXPECT_THAT(why(desc).second, HasSubstr("Unsupported Layout (NCHW=0, NHCW=1, NHWC=2) Input "
                                          "Layout=2, Weight Layout=0, Recurrence Layout=0, "));
  desc = Lstm();
  desc.Tensors.SequenceOutputDesc.Desc.DimensionCount = 5;
  // The fifth dimension gets a size and stride of 1, so that the count is refused and not an empty
  // or broadcast dimension. Absent tensors are listed with 0 dimensions.
  desc.Tensors.SequenceOutputDesc.Desc.Size[4] = desc.Tensors.SequenceOutputDesc.Desc.Stride[4] = 1;
  EXPECT_THAT(why(desc).second,
              HasSubstr("Unsupported LSTM dimension. Supported only if Dim = 4 InputDim=4, "
                        "WeightDim=4, RecurrenceDim=4, BiasDim=0, HiddenInitDim=0, "
                        "CellMemInitDim=0, SequenceLengthsDim=0, PeepholeDim=0, "
                        "SequenceOutputDim=5, SingleOutputDim=0, CellSingleOutputDim=0"));
  desc = Lstm();
  desc.Tensors.WeightDesc.Flags = 2;
  EXPECT_EQ(why(desc).second,
            "Unsupported flag. Managed Tensor(s). (None=0, Static=1, Managed=2) Input Flag =  0, "
            "Weight Flag =  2, Recurrence Flag =  0, Bias Flag =  0, HiddenInit Flag =  0, "
            "CellMemInit Flag =  0, SequenceLengths Flag =  0, Peephole Flag =  0, "
            "SequenceOutput Flag =  0, SingleOutput Flag =  0, CellSingleOutput Flag =  0 ");
}

// A stage and a parameter index select a byte size. Known indices give a number, 0 where nothing
// is needed, and an index past the end is refused with an error.
TEST(RequiredSizes, ByStageAndIndex) {
  const auto exec = MetaCommandStage::Execution, init = MetaCommandStage::Initialization;
  GemmDesc gemm = GemmOf(4, 4, 4);
  // With A managed, the persistent memory is its 16 floats, 64 bytes, which is already a multiple
  // of 64.
  gemm.ADesc.Flags = 2;
  EXPECT_EQ(GemmRequiredSize(gemm, MetaCommandKind::Gemm, exec, 4), 64u);
  EXPECT_EQ(GemmRequiredSize(gemm, MetaCommandKind::Gemm, exec, 2), 0u);
  EXPECT_EQ(GemmRequiredSize(gemm, MetaCommandKind::Gemm, init, 0), 64u);
  EXPECT_EQ(GemmRequiredSize(gemm, MetaCommandKind::LegacyGemm, init, 0), 64u);
  EXPECT_EQ(ResultOf([&] { GemmRequiredSize(gemm, MetaCommandKind::Gemm, exec, 6); }),
            DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(ResultOf([&] { GemmRequiredSize(gemm, MetaCommandKind::LegacyGemm, init, 1); }),
            DXGI_ERROR_UNSUPPORTED);
  EXPECT_EQ(ResultOf([&] {
              GemmRequiredSize(gemm, MetaCommandKind::Gemm, MetaCommandStage::Creation, 0);
            }),
            DXGI_ERROR_UNSUPPORTED);
  // An unknown stage value is not refused like the creation stage above; the call returns and its
  // result tests as false.
  EXPECT_FALSE(GemmRequiredSize(gemm, MetaCommandKind::Gemm, MetaCommandStage{3}, 0));

  PoolingDesc pooling{.InputDesc = Packed({1, 2, 8, 8}), .OutputDesc = Packed({1, 2, 4, 4})};
  EXPECT_EQ(PoolingRequiredSize(pooling, MetaCommandKind::LegacyPooling, init, 0), 0u);
  EXPECT_EQ(
      ResultOf([&] { PoolingRequiredSize(pooling, MetaCommandKind::LegacyPooling, init, 1); }),
      DXGI_ERROR_UNSUPPORTED);
  // The output has 2 * 4 * 4 = 32 floats, or 128 bytes.
  EXPECT_EQ(PoolingRequiredSize(pooling, MetaCommandKind::Pooling, exec, 1), 128u);

  const LstmDesc lstm = Lstm();
  // The input has 5 * 2 * 3 = 30 floats, or 120 bytes.
  EXPECT_EQ(LstmRequiredSize(lstm, exec, 0), 120u);
  EXPECT_EQ(LstmRequiredSize(lstm, exec, 11), 120u);
  EXPECT_EQ(LstmRequiredSize(lstm, exec, 12), 80u);
  EXPECT_EQ(LstmRequiredSize(lstm, init, 8), 0u);
  EXPECT_EQ(ResultOf([&] { LstmRequiredSize(lstm, exec, 13); }), DXGI_ERROR_UNSUPPORTED);
}

TEST(ExecutionTraces, NameTheSizesThatRan) {
  EXPECT_EQ(TraceGemmExecution(GemmOf(2, 3, 4)).Text(),
            "Executed GEMM MetaCommand for: A = [1,1,2,3], B = [1,1,3,4]");
  const LstmDesc lstm = Lstm(2);
  // Each call gives two messages, one for the matrix products and one for the gates, naming the
  // sequence element and the direction passed in. The punctuation before Recurrence differs
  // between the two messages for a first element and again for later ones, and the expected texts
  // hold it exactly as written.
  const auto [firstGemm, firstGates] = TraceLstmPasses(lstm, true, 4, 1);
  EXPECT_EQ(firstGemm.Text(),
            "Executed LSTM MetaCommand GemmObject  for: Sequence Element: 4, Direction: 1, Input = "
            "[1,5,2,3], Weight = [1,2,8,3] Recurrence = [1,2,8,2]");
  EXPECT_EQ(firstGates.Text(),
            "Executed LSTM MetaCommand EtlObject  for: Sequence Element: 4, Direction: 1, Input = "
            "[1,5,2,3], Weight = [1,2,8,3],Recurrence = [1,2,8,2]");
  const auto [laterGemm, laterGates] = TraceLstmPasses(lstm, false, 2, 0);
  EXPECT_THAT(laterGemm.Text(), HasSubstr("GemmObject  for: Sequence Element: 2, Direction: 0, "
                                          "Input = [1,5,2,3], Weight = [1,2,8,3], Recurrence"));
  EXPECT_THAT(laterGates.Text(), HasSubstr("EtlObject  for: Sequence Element: 2, Direction: 0, "
                                           "Input = [1,5,2,3], Weight = [1,2,8,3], Recurrence"));
}

// Six significant digits with trailing zeros dropped, and a two-digit exponent for small values.
// The option strings above depend on this form, as in EPSILON=1e-05 and NL_N=3.
TEST(OptionWriter, FloatsKeepSixDigits) {
  EXPECT_EQ(FormatOptionFloat(0.5f), "0.5");
  EXPECT_EQ(FormatOptionFloat(1.0f / 3), "0.333333");
  EXPECT_EQ(FormatOptionFloat(1e-5f), "1e-05");
  EXPECT_EQ(FormatOptionFloat(-3.0f), "-3");
}

}  // namespace
}  // namespace TORVA::test
