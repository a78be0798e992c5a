// What the library's shaders plan: their geometry, keys, option strings, argument dwords, passes
// and byte sizes, in the cases where the rules branch.

#include <gmock/gmock.h>

#include <cstring>
#include <span>
#include <string>

#include "ml/mlss/convolution_shaders.h"
#include "ml/mlss/gemm_shaders.h"
#include "ml/mlss/prepass_shaders.h"
#include "ml/mlss/winograd_shaders.h"
#include "tests/ml/mlss/library_descriptions.h"

namespace MLSS::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Starts from a non-empty string on purpose: GetBuildOptions has to replace what it is given. If
// it appended, the exact comparisons and the check that an option stands at position 0 would fail
// on the leading "stale".
std::string OptionsOf(const ShaderImpl& shader) {
  std::string options = "stale";
  shader.GetBuildOptions(options);
  return options;
}

// Views the shader's constant data as its Key type, after checking that the byte count matches.
// The reference points at data that the shader handed out, so the shader must outlive it; that is
// why tests that keep the reference also keep the shader in a named variable rather than a
// temporary.
template <class Key>
const Key& KeyOf(const ShaderImpl& shader) {
  const void* data = nullptr;
  uint32_t size = 0;
  shader.GetConstantData(data, size);
  EXPECT_EQ(size, sizeof(Key));
  return *static_cast<const Key*>(data);
}

// The shaders find their kernels in the process's registry, whichever test fills it first.
class LibraryShaders : public ::testing::Test {
 protected:
  // Fills the shared kernel registry once for the suite. The adapter info is static, so its
  // address stays valid after this function returns, while the options are only needed during the
  // call. The emptiness test leaves a registry that is already filled as it is.
  static void SetUpTestSuite() {
    static TORVA::AdapterInfo info{};
    info.CoreFamily = 15;
    LibraryOptions options;
    options.adapterInfo = &info;
    if (GlobalRegistry().empty()) InitKernelRegistry(GlobalRegistry(), &info, options);
  }
};

// Each case gives a convolution and the block expected for it. The array sizes fit the input rows
// that one block reads, (Height - 1) * stride + window: a block 2 rows high with window 3 reads 1
// + 3 = 4 rows, one 3 high with window 5 reads 2 + 5 = 7, and one 4 high with stride 2 and window
// 3 reads 6 + 3 = 9.
TEST_F(LibraryShaders, BlockTheOutputsOfTheBlockedConvolutionByStrideAndWindow) {
  struct Case {
    ConvolutionShape Shape;
    uint32_t StrideX;  // Where it differs from the shape's.
    uint32_t Width, Height, Prefetch, InputWidth, ArraySize;
  };
  const Case cases[] = {
      {{.Height = 16, .Width = 16, .Window = 1}, 1, 16, 1, 4, 16, 1},
      {{.Height = 12, .Width = 12}, 1, 10, 1, 4, 16, 3},
      {{.Height = 58, .Width = 58}, 1, 14, 2, 4, 16, 4},
      {{.Height = 60, .Width = 60, .Window = 5}, 1, 4, 3, 4, 16, 7},
      {{.Height = 15, .Width = 15, .Stride = 2}, 2, 5, 4, 4, 16, 9},
      {{.Height = 15, .Width = 15, .Stride = 2}, 1, 4, 3, 5, 16, 0},
  };
  const LibraryOptions options;
  for (const Case& c : cases) {
    ConvolutionDesc desc = ConvolutionOf(c.Shape);
    // Entry 1 is the stride across. It is overwritten after the description is built, so
    // everything else in the description still follows the shape's own stride. The last case uses
    // this to give the two directions different strides, 2 down and 1 across.
    desc.Attributes.Stride[1] = c.StrideX;
    const ConvolutionShaderBFYX_OS_IYX_OSV16 shader(DerivedRequestOf(desc), options);
    const auto& key = KeyOf<ConvolutionShaderBFYX_OS_IYX_OSV16::Key>(shader);
    EXPECT_EQ(key.outputBlockWidth, c.Width) << c.Shape.Width << " " << c.StrideX;
    EXPECT_EQ(key.outputBlockHeight, c.Height);
    EXPECT_EQ(key.prefetch, c.Prefetch);
    EXPECT_EQ(key.inBlockWidth, c.InputWidth);
    // An array size of 0 in the table means that the case makes no statement about it, not that 0
    // is expected.
    if (c.ArraySize) {
      EXPECT_EQ(key.inBlockArraySize, c.ArraySize);
    }
  }
}

// The output is 5 x 5 with 20 channels and 2 batches. One block of width 5 covers a row, which
// gives 1 x 5 work items, and the depth is 32 * 2 = 64, run in 64 / 16 = 4 groups. LEFTOVERS is
// the padding added to the channels, 32 - 20 = 12, and not the 4 channels used in the last block.
TEST_F(LibraryShaders, PlanTheBlockedConvolutionsChannelsPassesAndOptions) {
  const LibraryOptions options;
  ConvolutionShaderBFYX_OS_IYX_OSV16 shader(
      DerivedRequestOf(ConvolutionOf({.Batch = 2, .OutputChannels = 20})), options);
  EXPECT_THAT(shader.globalSize, ElementsAre(1, 5, 64));  // 20 channels padded to 32, twice.
  EXPECT_THAT(shader.threadGroupCount, ElementsAre(1, 5, 4));
  std::string text = OptionsOf(shader);
  EXPECT_THAT(text, HasSubstr(" -DLEFTOVERS=12"));
  // Position 0 includes the leading space: the block sizes open the string, and every option
  // brings its own separator.
  EXPECT_EQ(text.find(" -DOUTPUT_BLOCK_WIDTH=5 -DOUTPUT_BLOCK_HEIGHT=1 -DIN_BLOCK_WIDTH=16"), 0u);
  EXPECT_THAT(text, HasSubstr(" -DBIAS_TERM=1 -DMASK_TERM=0"));
  EXPECT_THAT(text, Not(HasSubstr("ACTIVATION")));
  // Without a mask there are four buffers; the padded case in the next test shows the mask as a
  // fifth.
  EXPECT_EQ(shader.bufferCount, 4u);
  EXPECT_EQ(shader.GetInputTransformKind(0), TransformKind::None);
  EXPECT_EQ(shader.GetInputTransformKind(1), ReorderKind::BlocksOf16Outputs);
  EXPECT_EQ(shader.GetInputTransformKind(2), TransformKind::None);
  EXPECT_EQ(shader.GetInputTransformKind(3), TransformKind::NoSuchIndex);
  EXPECT_EQ(shader.GetInputTransformShader(0), nullptr);
  EXPECT_NE(shader.GetInputTransformShader(1), nullptr);
  EXPECT_THAT(shader.argumentSlots, ElementsAre(0, 2, 3, 1, 4));

  // The offsets live in the key, and so in the options.
  shader.SetOutputOffset(64);
  shader.SetInputOffset(2, 8);
  // Index 5 is outside the shader's inputs. The setter ignores it, and the getter below answers 0
  // rather than 9.
  shader.SetInputOffset(5, 9);
  EXPECT_THAT(OptionsOf(shader), HasSubstr(" -DOUTPUT_OFFSET=64 "));
  EXPECT_EQ(shader.GetInputOffset(2), 8u);
  EXPECT_EQ(shader.GetInputOffset(5), 0u);
  EXPECT_EQ(KeyOf<ConvolutionShaderBFYX_OS_IYX_OSV16::Key>(shader).outputOffset, 64u);
  // The bias bytes are its own elements.
  EXPECT_EQ(shader.GetInputByteSize(2), 20u * 4);

  // With 32 outputs no padding is needed, so the LEFTOVERS option is left out entirely instead of
  // being written as 0. Half data also switches the mask type to ushort, although this convolution
  // has no mask.
  ConvolutionDesc desc = ConvolutionOf({.OutputChannels = 32, .Type = TensorDataType::Float16});
  // IsNull of 0 marks the activation as present. Function 2 becomes the hard sigmoid, with Alpha
  // written as NL_M and Beta as NL_N.
  desc.Attributes.Activation = {.Function = 2, .Alpha = 0.25f, .Beta = 0.5f, .IsNull = 0};
  text = OptionsOf(ConvolutionShaderBFYX_OS_IYX_OSV16(DerivedRequestOf(desc), options));
  EXPECT_THAT(text, Not(HasSubstr("LEFTOVERS")));
  EXPECT_THAT(text,
              HasSubstr(" -DFP16_UNIT_USED=1 -DUNIT_TYPE=half -DMASK_TYPE=ushort -DACTIVATION_"
                        "FUNCTION_HARD_SIGMOID -DNL_M=0.25 -DNL_N=0.5 -DINPUT0_SIZE_X=7"));
  // UNIT_TYPE occurs twice in the string with the same value. The first is followed by MASK_TYPE,
  // and this one opens the run of type options.
  EXPECT_THAT(text, HasSubstr(" -DUNIT_TYPE=half -DINPUT0_TYPE=half -DOUTPUT_TYPE=half -DFILTER_"
                              "TYPE=half -DBIAS_TYPE=half"));
}

// A padded input can be handled in two ways: a mask shader as the output transform with a fifth
// buffer, or a Padding transform on input 0 with four buffers. The same request goes through both
// shaders while the options are switched step by step, so the order of the assignments to options
// matters.
TEST_F(LibraryShaders, ReadAPaddedInputThroughAMaskOrAPaddedCopy) {
  LibraryOptions options;
  // The shader constructors receive only the request and the options, so the selector must be in
  // the shared list before the first of them runs.
  MaskSelectors().push_back(std::make_unique<MaskShaderSelector>());
  const ConvolutionRequest large =
      DerivedRequestOf(ConvolutionOf({.Channels = 4, .Height = 40, .Width = 40, .Padding = 1}));
  ConvolutionShaderBFYX_OS_IYX_OSV16 blocked(large, options);
  EXPECT_NE(blocked.GetOutputTransformShader(), nullptr);
  EXPECT_EQ(blocked.GetInputTransformKind(0), TransformKind::None);
  EXPECT_EQ(blocked.bufferCount, 5u);
  EXPECT_EQ(KeyOf<ConvolutionShaderBFYX_OS_IYX_OSV16::Key>(blocked).maskTerm, 1u);
  // The gemm-like kernel pads its input unless told otherwise.
  ConvolutionGemmLikeShader gemmLike(large, options);
  EXPECT_EQ(gemmLike.GetOutputTransformShader(), nullptr);
  EXPECT_EQ(gemmLike.GetInputTransformKind(0), TransformKind::Padding);
  // Turning the padding pass off sends the gemm-like shader to the mask as well, which shows that
  // its padded copy above was a preference and not a need.
  options.gemmLikePaddingPrePass = 0;
  EXPECT_NE(ConvolutionGemmLikeShader(large, options).GetOutputTransformShader(), nullptr);
  // With masks off too, the blocked shader falls back to the padded copy. The earlier change to
  // gemmLikePaddingPrePass stays in force but concerns the other shader.
  options.useMaskPostPass = 0;
  ConvolutionShaderBFYX_OS_IYX_OSV16 padded(large, options);
  EXPECT_EQ(padded.GetInputTransformKind(0), TransformKind::Padding);
  EXPECT_EQ(padded.bufferCount, 4u);
  // Empties the whole shared list, not just the entry added here, so that later tests plan without
  // a mask selector. The checks above do not end the test when they fail, so this line is still
  // reached.
  MaskSelectors().clear();

  // The mask selector wants planes above 32 that keep their size.
  const MaskShaderSelector selector;
  EXPECT_TRUE(selector.IsSupported(
      DerivedRequestOf(ConvolutionOf({.Height = 33, .Width = 33, .Padding = 1}))));
  // One side at the limit is enough to refuse: the width of 64 passes, but the height of exactly
  // 32 does not.
  EXPECT_FALSE(selector.IsSupported(
      DerivedRequestOf(ConvolutionOf({.Height = 32, .Width = 64, .Padding = 1}))));
  // Large enough, but without padding a window of 3 shrinks 40 to 38, so the plane does not keep
  // its size.
  EXPECT_FALSE(selector.IsSupported(DerivedRequestOf(ConvolutionOf({.Height = 40, .Width = 40}))));

  // A mask of half data is of ushort.
  MaskShader mask(DerivedRequestOf(
      ConvolutionOf({.Height = 40, .Width = 40, .Padding = 1, .Type = TensorDataType::Float16})));
  EXPECT_EQ(OptionsOf(mask), "-DMASK_TYPE=ushort");
  // The mask holds one element for each padded column and one for each padded row, not one for
  // each point of the plane: 40 + 2 * 1 = 42 of each, at 2 bytes for a ushort, is 168 bytes.
  EXPECT_EQ(mask.GetOutputByteSize(), (42u + 42u) * 2);
  // 84 is the total of 42 + 42 elements. 1 and 41 bound the 40 inner positions of the first half,
  // and 43 and 83 are the same bounds moved on by 42 into the second half.
  EXPECT_THAT(std::span(mask.arguments, 6), ElementsAre(84, 1, 41, 43, 83, 0));
}

// The expected sizes follow from the output plane. Size 9 with window 3 gives 7 x 7 = 49
// positions, which is three runs of 16 and 1 left over, so four groups; size 10 gives 64
// positions, four full runs with none left over. GlobalY is those four groups times the sub-group,
// 32 for float and 64 for half.
TEST_F(LibraryShaders, TileTheGemmLikeConvolutionByDataType) {
  struct Case {
    TensorDataType Type;
    uint64_t Size, Outputs;
    uint32_t Id, GlobalX, GlobalY, SubGroup, Leftovers, ReorderKind;
  };
  const Case cases[] = {
      {TensorDataType::Float32, 9, 64, 2, 2, 32, 8, 1, ReorderKind::GemmLikeFloat},
      {TensorDataType::Float16, 9, 16, 3, 1, 64, 16, 1, ReorderKind::GemmLikeOther},
      {TensorDataType::Float16, 10, 16, 3, 1, 64, 16, 0, ReorderKind::GemmLikeOther},
  };
  const LibraryOptions options;
  for (const Case& c : cases) {
    const ConvolutionGemmLikeShader shader(
        DerivedRequestOf(ConvolutionOf(
            {.Height = c.Size, .Width = c.Size, .OutputChannels = c.Outputs, .Type = c.Type})),
        options);
    EXPECT_EQ(shader.entry->id, c.Id);
    EXPECT_EQ(shader.globalSize[0], c.GlobalX);
    EXPECT_EQ(shader.globalSize[1], c.GlobalY);
    EXPECT_EQ(shader.localSize[1], c.SubGroup);
    const auto& key = KeyOf<ConvolutionGemmLikeShader::Key>(shader);
    EXPECT_EQ(key.leftovers, c.Leftovers);
    // Outputs are padded to a multiple of 32, so 16 becomes 32 and 64 stays. GlobalX counts those
    // blocks of 32, giving 1 and 2.
    EXPECT_EQ(key.alignedOfm, RoundUp(c.Outputs, 32));
    EXPECT_EQ(shader.GetInputTransformKind(1), c.ReorderKind);
    const std::string text = OptionsOf(shader);
    // The option must be missing when nothing is left over, so the test compares its presence with
    // the case instead of looking for a value of 0.
    EXPECT_EQ(text.find(" -DLEFTOVERS=") != std::string::npos, c.Leftovers == 1);
    EXPECT_THAT(text, HasSubstr(" -DGLOBAL_SIZE_X=" + std::to_string(c.GlobalX) +
                                " -DINPUT_BUFFER_WIDTH_PADDED -DINPUT_BUFFER_HEIGHT_PADDED"));
  }
}

// The output is 58 - 2 = 56 rows high, and the 6x3 variant covers it in 56 / 6 rounded up, that is
// 10 steps along y. The 2x3 variant of the same request takes 14, so the id passed to the
// constructor decides the geometry.
TEST_F(LibraryShaders, PlanTheWinogradConvolutionAndItsParameters) {
  LibraryOptions options;
  ConvolutionDesc desc = ConvolutionOf(
      {.Channels = 64, .Height = 58, .Width = 58, .OutputChannels = 64, .Padding = 0});
  ConvolutionRequest request = DerivedRequestOf(desc);
  const ConvolutionWinogradShader large(request, Winograd6x3Id, options);
  EXPECT_THAT(large.globalSize, ElementsAre(32, 10, 32));
  EXPECT_THAT(large.threadGroupCount, ElementsAre(4, 10, 4));
  EXPECT_EQ(ConvolutionWinogradShader(request, Winograd2x3Id, options).globalSize[1], 14u);
  EXPECT_EQ(large.GetInputTransformKind(1), ReorderKind::Winograd6x3);
  EXPECT_EQ(large.GetInputTransformKind(3), TransformKind::NoSuchIndex);
  EXPECT_EQ(large.bufferCount, 5u);
  std::string text = OptionsOf(large);
  // The request is of float data, yet the weights are half by default. Only the filter type
  // follows winogradHalfWeights; the bias stays float in both settings.
  EXPECT_THAT(text, HasSubstr(" -DFILTER_TYPE=half -DBIAS_TYPE=float -DFP32_WEIGHTS=0"));
  options.winogradHalfWeights = 0;
  text = OptionsOf(ConvolutionWinogradShader(request, Winograd6x3Id, options));
  EXPECT_THAT(text, HasSubstr(" -DFILTER_TYPE=float -DBIAS_TYPE=float -DFP32_WEIGHTS=1"));

  // The input offset reaches the kernel through no define.
  ConvolutionWinogradShader shifted(request, Winograd6x3Id, options);
  // The options were taken with half weights off, and the shifted shader is built from the same
  // setting, so the strings can be compared whole. The offset shows up only in the key.
  shifted.SetInputOffset(0, 32);
  EXPECT_EQ(OptionsOf(shifted), text);
  EXPECT_EQ(KeyOf<ConvolutionWinogradShader::Key>(shifted).inputOffset, 32u);

  // A channel-last input gives its padded width in columns.
  desc.InputDesc.Stride = {64 * 58 * 58, 1, 64 * 58, 64, 0};
  // The strides now put channels innermost: 64 elements from column to column and 64 * 58 = 3712
  // from row to row. The padded width is the quotient, 3712 / 64 = 58, rather than the row stride
  // itself.
  const ConvolutionWinogradShader channelLast(DerivedRequestOf(desc), Winograd6x3Id, options);
  const auto& key = KeyOf<ConvolutionWinogradShader::Key>(channelLast);
  EXPECT_EQ(key.inputPaddedWidth, 58u);
  EXPECT_EQ(key.inputChannelLast, 1u);

  struct Activation {
    uint64_t Function;
    uint64_t IsNull;
    uint32_t Code;
    float A, B;
  };
  // A request caps the function at 18, which applies nothing.
  const Activation activations[] = {{16, 0, 7, 1.0f, 1.0f},
                                    {4, 0, 12, 0.5f, 0.25f},
                                    {9, 1, 0, 0.0f, 0.0f},
                                    {40, 0, 0, 0.5f, 0.25f}};
  // Every case passes Alpha 0.5 and Beta 0.25, so the expected parameters show what is done to
  // them. Function 16 replaces both with 1, function 4 passes them through, and an absent
  // activation clears them. Function 40 ends with code 0 but still passes its parameters through.
  for (const Activation& a : activations) {
    desc.Attributes.Activation = {
        .Function = a.Function, .Alpha = 0.5f, .Beta = 0.25f, .IsNull = a.IsNull};
    const WinogradParamShader parameters(DerivedRequestOf(desc));
    const auto& words = KeyOf<WinogradParamShader::Key>(parameters);
    EXPECT_EQ(words.activation, a.Code) << a.Function;
    EXPECT_EQ(words.parameterA, a.A);
    EXPECT_EQ(words.parameterB, a.B);
    EXPECT_EQ(parameters.GetOutputByteSize(), 52u);
    EXPECT_EQ(parameters.GetInputTransformKind(1), TransformKind::None);
  }
  desc = ConvolutionOf({.Channels = 30});
  const WinogradParamShader parameters(DerivedRequestOf(desc));
  // The 30 input channels are rounded up to 32 in the first argument.
  EXPECT_EQ(parameters.arguments[0], 32u);
  EXPECT_EQ(OptionsOf(parameters),
            " -DOUTPUT_TYPE=float -DOUTPUT_OFFSET=0 -DACTIVATION_FUNCTION=0"
            " -DACTIVATION_PARAM_A=0 -DACTIVATION_PARAM_B=0");
}

TEST_F(LibraryShaders, ReorderWeightsIntoTheLayoutOfTheirKind) {
  LibraryOptions options;
  // Runs a convolution description through BuildConvolutionRequest and keeps only the filter
  // record, so the reorders are tested on records in the form the shaders receive. The dimension
  // count is changed before the request is built, which is how the five-dimensional cases arise.
  const auto filterOf = [](uint64_t o, uint64_t i, TensorDataType type, uint64_t dimensions = 4) {
    ConvolutionDesc desc = ConvolutionOf({.Channels = i, .OutputChannels = o, .Type = type});
    desc.FilterDesc.DimensionCount = dimensions;
    ConvolutionRequest request;
    BuildConvolutionRequest(request, desc);
    return request.filter;
  };
  struct Case {
    TensorRecord Filter;
    uint32_t Kind, Bytes, Id;
  };
  // The first size is 20 outputs padded to 32, times 3 channels, 3 x 3 weights and 4 bytes: 32 *
  // 27 * 4 = 3456. The last factor of the Winograd6x3 size is 2 bytes because the float filter is
  // written as half by default. A filter of five dimensions gets a size of 0 but still a kernel.
  const Case cases[] = {
      {filterOf(20, 3, TensorDataType::Float32), ReorderKind::BlocksOf16Outputs, 3456, 24},
      {filterOf(8, 3, TensorDataType::Float16), ReorderKind::Winograd2x3, 768, 26},
      {filterOf(8, 3, TensorDataType::Float32), ReorderKind::Winograd6x3, 8 * 8 * 4 * 3 * 2, 26},
      {filterOf(20, 3, TensorDataType::Float32, 5), ReorderKind::BlocksOf16Outputs, 0, 24},
      {filterOf(20, 3, TensorDataType::Float32, 5), ReorderKind::GemmLikeFloat, 0, 24},
      // 32 outputs, rows of 4 columns, 3 rows, 3 channels, floats.
      {filterOf(20, 3, TensorDataType::Float32), ReorderKind::GemmLikeFloat, 4608, 24},
  };
  for (const Case& c : cases) {
    const WeightReorder reorder(c.Filter, c.Kind, options);
    EXPECT_EQ(reorder.GetOutputByteSize(), c.Bytes) << c.Kind;
    EXPECT_EQ(reorder.entry->id, c.Id);
    // INPUT0_DIMS is 4 even for the filters of five dimensions.
    EXPECT_THAT(OptionsOf(reorder),
                HasSubstr(" -DINPUT0_DIMS=4 -DOUTPUT_SIMPLE=0 -DOUTPUT_SIZE_Y="));
  }
  const TensorRecord filter = filterOf(8, 3, TensorDataType::Float32);
  EXPECT_THAT(OptionsOf(WeightReorder(filter, ReorderKind::Winograd6x3, options)),
              HasSubstr(" -DSEP_TYPE=8 -DINPUT0_TYPE=float -DOUTPUT_TYPE=half"));
  // Stays off for the rest of the test, so the same Winograd reorder now writes float where it
  // wrote half just above.
  options.winogradHalfWeights = 0;
  EXPECT_THAT(OptionsOf(WeightReorder(filter, ReorderKind::Winograd6x3, options)),
              HasSubstr(" -DINPUT0_TYPE=float -DOUTPUT_TYPE=float"));
  const std::string simple = OptionsOf(WeightReorder(filter, ReorderKind::Simple, options));
  EXPECT_THAT(simple, HasSubstr(" -DFP16_UNIT_USED=0 -DOUTPUT_SIMPLE=1 -DINPUT0_TYPE=float"));
  const WeightReorder winograd(filter, ReorderKind::Winograd6x3, options);
  EXPECT_THAT(winograd.threadGroupCount, ElementsAre(1, 3, 1));
  EXPECT_THAT(winograd.globalSize, ElementsAre(32, 3, 1));
}

TEST_F(LibraryShaders, WriteTheLayoutOfEachReorderKind) {
  LibraryOptions options;
  // With half weights on, the Winograd kinds would write half. Turning them off lets the loop at
  // the end expect the same float types for every kind.
  options.winogradHalfWeights = 0;
  ConvolutionRequest request;
  BuildConvolutionRequest(request, ConvolutionOf({.Channels = 3, .OutputChannels = 20}));
  // The packed strides of this filter are 27, 9, 3 and 1, and the input pitches below repeat them.
  // The record belongs to the request, which therefore has to stay alive for the whole test.
  const TensorRecord& filter = request.filter;

  // Every define in order, from the packed 20 x 3 x 3 x 3 filter into blocks of 16 outputs.
  EXPECT_EQ(OptionsOf(WeightReorder(filter, ReorderKind::BlocksOf16Outputs, options)),
            " -DINPUT0_SIMPLE=1 -DINPUT0_SIZE_X=3 -DINPUT0_SIZE_Y=3 -DINPUT0_OFFSET=0"
            " -DINPUT0_X_PITCH=1 -DINPUT0_Y_PITCH=3 -DINPUT0_FEATURE_PITCH=9"
            " -DINPUT0_FEATURE_NUM=3 -DINPUT0_IFM_PITCH=9 -DINPUT0_OFM_PITCH=27 -DINPUT0_DIMS=4"
            " -DOUTPUT_SIMPLE=0 -DOUTPUT_SIZE_Y=3 -DOUTPUT_SIZE_X=3 -DOUTPUT_OFFSET=0"
            " -DOUTPUT_X_PITCH=1 -DOUTPUT_Y_PITCH=3 -DOUTPUT_FEATURE_PITCH=9"
            " -DOUTPUT_FEATURE_NUM=20 -DOUTPUT_IFM_PITCH=9 -DOUTPUT_OFM_PITCH=27 -DOUTPUT_DIMS=4"
            " -DSUB_GROUP_SIZE=16 -DFP16_UNIT_USED=0 -DOUTPUT_SIMPLE=0"
            " -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=0 -DOUTPUT_LAYOUT_OS_IYX_OSV16"
            " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float");
  // The gemm-like layouts pad the outputs to 32 and the columns to pairs.
  WeightReorder gemmLike(filter, ReorderKind::GemmLikeFloat, options);
  gemmLike.SetOutputOffset(12);
  // The pitches build on one another from the outputs inward: 32 padded outputs, times 4 padded
  // columns is 128, times 3 rows is 384. The outputs themselves lie next to each other, so their
  // pitch is 1, while the size of 20 stays unpadded.
  EXPECT_THAT(OptionsOf(gemmLike),
              HasSubstr(" -DOUTPUT_OFFSET=12 -DOUTPUT_X_PITCH=32 -DOUTPUT_Y_PITCH=128"
                        " -DOUTPUT_FEATURE_PITCH=9 -DOUTPUT_FEATURE_NUM=20"
                        " -DOUTPUT_IFM_PITCH=384 -DOUTPUT_OFM_PITCH=1 "));

  struct Case {
    uint32_t Kind;
    const char* Layout;  // What follows the fp16 flag, before the types.
    uint32_t SubGroup;
  };
  const std::string open = " -DOUTPUT_SIMPLE=0 -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=0";
  const Case cases[] = {
      {0, " -DOUTPUT_SIMPLE=1", 1},
      {4, " -DOUTPUT_LAYOUT_OS_I_OSV16", 16},
      {5, " -DOUTPUT_LAYOUT_OS_I_OSV8__AI8", 8},
      {6, " -DOUTPUT_LAYOUT_OS_I_OSV16__AI8", 16},
      {7, " -DOUTPUT_LAYOUT_OS_IYX_OSV16_ROTATE_180", 16},
      {8, " -DOUTPUT_LAYOUT_I_YXS_OS_YXSV2_OSV16", 16},
      {9, " -DOUTPUT_LAYOUT_IY_XS_OS_XSV2_OSV8__AO32", 8},
      {10, " -DOUTPUT_LAYOUT_IY_XS_OS_XSV2_OSV16__AO32", 16},
      {11, " -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=1", 1},
      {12, " -DSEP_TYPE=4", 32},
      {13, " -DSEP_TYPE=8", 32},
      {14, "", 1},
  };
  for (const Case& c : cases) {
    const WeightReorder reorder(filter, c.Kind, options);
    // Kinds 0 and 11 spell out their whole layout text, since they set one of the two flags in the
    // common opening to 1. The others add their own define behind that opening, and kind 14 adds
    // nothing.
    const std::string layout = c.Kind == 0 || c.Kind == 11 ? c.Layout : open + c.Layout;
    EXPECT_THAT(OptionsOf(reorder), HasSubstr(" -DSUB_GROUP_SIZE=" + std::to_string(c.SubGroup) +
                                              " -DFP16_UNIT_USED=0" + layout +
                                              " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float"))
        << c.Kind;
    EXPECT_EQ(reorder.localSize[0], c.SubGroup) << c.Kind;
    EXPECT_EQ(reorder.entry->id, c.Kind == 12 || c.Kind == 13 ? 26u : 24u) << c.Kind;
    // Only the kinds that a convolution reads have a size.
    if (c.Kind != 9 && c.Kind != 10 && c.Kind < 12) {
      EXPECT_EQ(reorder.GetOutputByteSize(), 0u) << c.Kind;
    }
  }
}

TEST_F(LibraryShaders, PadAndExpandConvolutionInputs) {
  ConvolutionDesc desc = ConvolutionOf({.Channels = 8, .Padding = 1});
  // Channels innermost: 8 elements between columns, 8 * 7 = 56 between rows and 56 * 7 = 392
  // between batches. This is what makes the padding shader write LAYOUT_BYXF=1.
  desc.InputDesc.Stride = {392, 1, 56, 8, 0};
  const ConvolutionRequest request = DerivedRequestOf(desc);
  Padding padding(request, request.paddedInput);
  const std::string text = OptionsOf(padding);
  EXPECT_THAT(text, HasSubstr(" -DOUTPUT_WIDTH=9 -DOUTPUT_HEIGHT=9 "));
  EXPECT_THAT(text, HasSubstr(" -DLAYOUT_BYXF=1 -DINPUT0_TYPE=float -DOUTPUT_TYPE=float"));
  EXPECT_EQ(padding.GetOutputByteSize(), 9u * 9 * 8 * 4);
  // The padded plane is 7 + 2 = 9 on each side, so there are 9 * 9 * 8 = 648 elements. Integer
  // division by 16 gives 40 groups for 640 of them, and the added group takes the last 8.
  EXPECT_EQ(padding.threadGroupCount[0], 9u * 9 * 8 / 16 + 1);
  // Only index 0 carries an offset here; one given for index 1 must not leak into it.
  padding.SetInputOffset(1, 5);
  EXPECT_EQ(padding.GetInputOffset(0), 0u);

  // An im2col with dilation reads rows two apart; its input offset is one for every index.
  Expand2ColShader expand(
      DerivedRequestOf(ConvolutionOf({.Height = 9, .Width = 9, .Dilation = 2})));
  // A window of 3 with dilation 2 spans 5 elements, so 9 - 5 + 1 = 5 positions fit each way, the
  // last two arguments. The byte size below follows: 16 * 9 window elements for each of 25
  // positions, at 4 bytes.
  EXPECT_THAT(std::span(expand.arguments, 14),
              ElementsAre(16, 9, 9, 3, 3, 0, 0, 1, 1, 2, 2, 16, 5, 5));
  expand.SetInputOffset(0, 7);
  // Must have no effect: index 2 still reads 7, the value set through index 0.
  expand.SetInputOffset(1, 9);
  EXPECT_EQ(expand.GetInputOffset(2), 7u);
  EXPECT_EQ(expand.GetOutputByteSize(), 16u * 9 * 25 * 4);
  EXPECT_EQ(OptionsOf(expand), " -DSUB_GROUP_SIZE=16 -DUNIT_TYPE=float");
}

// The generic product runs one dispatch for each pair of batch and channel, here 2 * 3 = 6, and
// GetDispatchArgs turns the dispatch index into offsets. The packed strides give the steps: 96 and
// 32 for A and B, 192 and 64 for the output.
TEST_F(LibraryShaders, PlanProductsForEachBatchAndChannel) {
  GemmDesc desc = TORVA::test::GemmOf(8, 4, 8);
  desc.ADesc = Packed({2, 3, 8, 4});
  desc.BDesc = Packed({2, 3, 4, 8});
  desc.OutputDesc = Packed({2, 3, 8, 8});
  desc.Attributes.Alpha = 2.0f;
  desc.Attributes.Beta = 0.5f;
  GemmRequest request = DerivedRequestOf(desc);
  const GemmDispatchShape shape{8, 8, 4, 0, 8, 4, 4, 8, 0};
  GemmGenericShader shader(request, RegistryEntry(7), shape);
  EXPECT_EQ(shader.dispatchCount, 6u);
  EXPECT_EQ(shader.bufferCount, 3u);
  EXPECT_EQ(shader.arguments[4], 0u);  // No beta without C.
  EXPECT_EQ(shader.arguments[11], 0u);
  // ALPHA and BETA are flags, not the factors. An alpha of 2 gives ALPHA=0 where an alpha of 1
  // gives 1, and a beta other than 0 gives BETA=1 even though there is no C.
  EXPECT_EQ(OptionsOf(shader),
            " -DSUB_GROUP_SIZE=8 -DFP16_UNIT_USED=0 -DLWG_WIDTH=8 -DLWG_DEPTH=1"
            " -DC_TERM=0 -DALPHA=0 -DBETA=1 -DC_TERM_X_VALUE_BROADCASTED=0");
  shader.SetInputOffset(0, 100);
  shader.SetInputOffset(2, 50);
  std::array<uint32_t, 24> words{};
  std::array<uint32_t, 3> groups{};
  // Index 4 is 1 * 3 + 1. Each word is the tensor's own offset plus batch and channel steps, so A
  // starts at 100 + 96 + 32 = 228. C is absent and has no steps, but the offset set for it is
  // still passed on.
  shader.GetDispatchArgs(4, words.data(), groups.data(), 0);
  // Batch 1, channel 1.
  EXPECT_EQ(words[5], 100u + 96 + 32);
  EXPECT_EQ(words[6], 96u + 32);
  EXPECT_EQ(words[7], 50u);
  EXPECT_EQ(words[8], 192u + 64);
  EXPECT_THAT(groups, ElementsAre(1, 1, 1));
  // Cleared before each call so that a word the call leaves alone reads as 0 instead of keeping
  // its earlier value.
  words = {};
  shader.GetDispatchArgs(5, words.data(), groups.data(), 1);
  EXPECT_EQ(words[0], 0u);  // Mode 1 writes only the offsets.
  EXPECT_EQ(words[8], 192u + 128);
  words = {};
  // The indices end at 5. For 6 nothing is written, and the cleared word stays 0.
  shader.GetDispatchArgs(6, words.data(), groups.data(), 0);
  EXPECT_EQ(words[8], 0u);

  desc.Attributes.Alpha = 1.0f;
  desc.Attributes.Beta = 0.0f;
  desc.Attributes.Activation = {.Function = 9, .Alpha = 0, .Beta = 0, .IsNull = 0};
  const std::string text =
      OptionsOf(GemvGenericShader(DerivedRequestOf(desc), RegistryEntry(17), shape));
  EXPECT_EQ(text, " -DACTIVATION_FUNCTION_RELU -DNL_M=0 -DNL_N=0 -DC_TERM=0 -DALPHA=1 -DBETA=0");
}

// A record of four dimensions whose strides name their tensor and dimension: 100 t + 1 + d.
TensorRecord Tagged(uint32_t tag, uint32_t channels) {
  TensorRecord t{};
  t.dataType = Float32Bit;
  t.dimensionCount = 4;
  // Since each stride is unique, an argument tells where it came from: 203 is tensor 2, dimension
  // 2, its row stride. A pitch taken from the wrong tensor or dimension shows at once in the
  // expected lists.
  for (uint32_t d = 0; d < 4; ++d) t.stride[d] = 100 * tag + 1 + d;
  t.size[0] = 2;
  t.size[1] = channels;
  t.size[2] = 5;
  t.size[3] = 7;
  return t;
}

TEST_F(LibraryShaders, TakeEachProductsPitchesFromTheTensorThatPlaysItsPart) {
  GemmRequest request{};
  request.a = Tagged(1, 3);
  request.b = Tagged(2, 3);
  request.c = Tagged(3, 3);
  request.output = Tagged(4, 3);
  request.alpha = 0.5f;
  request.beta = 2.0f;
  // The record starts zeroed, and 0 means present in these flags. C is left at 0 and so takes
  // part, while the activation has to be marked absent.
  request.activationAbsent = 1;
  const GemmDispatchShape shape{5, 1, 7, 0, 16, 1, 16, 5, 0};
  const GemvGenericShader plain(request, RegistryEntry(17), shape);
  // After the sizes, the two factors as float bits and four offsets come the row strides of A, B,
  // C and the output. Then follow the 3 channels, the channel strides, the batch strides and the
  // depth of 7. The matrix-vector shader needs these because it covers all 2 * 3 products in one
  // dispatch, as the 6 in globalSize shows.
  EXPECT_THAT(std::span(plain.arguments, 24),
              ElementsAre(5, 1, 7, 0x3F000000, 0x40000000, 0, 0, 0, 0, 103, 203, 303, 403, 3, 102,
                          202, 302, 402, 101, 201, 301, 401, 0, 7));
  EXPECT_THAT(plain.globalSize, ElementsAre(16, 5, 6));
  EXPECT_THAT(plain.threadGroupCount, ElementsAre(1, 5, 6));
  EXPECT_EQ(plain.bufferCount, 4u);

  // Swapped, B plays the matrix and the others are read across; without C its words are 0.
  request.cAbsent = 1;
  GemmDispatchShape swapped = shape;
  swapped.swapInputs = 1;
  const GemvGenericShader turned(request, RegistryEntry(17), swapped);
  // B's row stride 203 takes the first place. A and the output give their column strides, 104 and
  // 404, where the plain order used row strides. The word for beta is 0 as well, although the
  // request still holds 2.
  EXPECT_THAT(std::span(turned.arguments, 24),
              ElementsAre(5, 1, 7, 0x3F000000, 0, 0, 0, 0, 0, 203, 104, 0, 404, 3, 202, 102, 0, 402,
                          201, 101, 0, 401, 0, 7));
  EXPECT_EQ(turned.swapInputs, 1u);
  EXPECT_EQ(turned.bufferCount, 3u);
  EXPECT_EQ(turned.GetInputByteSize(2), 0u);

  // The tiled product: K across a transposed A, and a C of one value per row.
  request.cAbsent = 0;
  // Changes the request for a tiled product with 13 rows and 11 columns. The columns go in steps
  // of 4 and the rows in steps of 8, giving 3 x 2 work items, which are then rounded up to one
  // group of 8 x 4.
  request.transposeA = 1;
  request.c.broadcastBits = BroadcastW;
  request.output.size[2] = 13;
  request.output.size[3] = 11;
  const GemmGenericShader tiled(request, RegistryEntry(10), {13, 11, 5, 0, 8, 4, 4, 8, 0});
  EXPECT_THAT(std::span(tiled.arguments, 15),
              ElementsAre(13, 11, 5, 0x3F000000, 0x40000000, 0, 0, 0, 0, 103, 203, 303, 403, 0, 5));
  EXPECT_THAT(tiled.globalSize, ElementsAre(8, 4, 1));  // 3 x 2 work items, in whole groups.
  EXPECT_EQ(tiled.dispatchCount, 6u);
  EXPECT_EQ(KeyOf<GemmGenericShader::Key>(tiled).cBroadcastAlongX, 1u);
  EXPECT_THAT(OptionsOf(tiled), HasSubstr(" -DC_TERM=1 -DALPHA=0 -DBETA=1 "
                                          "-DC_TERM_X_VALUE_BROADCASTED=1"));
}

TEST_F(LibraryShaders, CopyTheElementsThatARegionReaches) {
  TensorRecord region{};
  // A region without dimensions reaches nothing: it gives a count of 0 and no groups along x,
  // while the other two group counts stay 1.
  const CopyShader none(region);
  EXPECT_EQ(none.arguments[0], 0u);
  EXPECT_THAT(none.threadGroupCount, ElementsAre(0, 1, 1));
  EXPECT_EQ(none.globalSize[0], 0u);
  EXPECT_EQ(OptionsOf(none), "-DINPUT0_TYPE=float -DOUTPUT_TYPE=float");
  region.dataType = 4;
  // A data type without a name here leaves the type empty in the options instead of refusing the
  // region.
  EXPECT_EQ(OptionsOf(CopyShader(region)), "-DINPUT0_TYPE= -DOUTPUT_TYPE=");
  region.dataType = 2;
  region.dimensionCount = 3;
  region.size[0] = 2;
  region.size[1] = 3;
  region.size[2] = 4;
  region.stride[0] = 100;
  region.stride[1] = 10;
  region.stride[2] = 1;
  CopyShader copy(region);
  // The count runs up to the last element reached, including the gaps: 1 + (2 - 1) * 100 + (3 - 1)
  // * 10 + (4 - 1) * 1 = 124, although the region has only 24 elements. In groups of 16 that is
  // 7.75, so 8 groups.
  EXPECT_EQ(copy.arguments[0], 1u + 100 + 20 + 3);
  EXPECT_EQ(copy.threadGroupCount[0], 8u);
  EXPECT_EQ(OptionsOf(copy), "-DINPUT0_TYPE=unsigned int -DOUTPUT_TYPE=unsigned int");
  // An offset for index 1 is ignored, and the one for index 0 is returned for other indices too.
  copy.SetInputOffset(1, 4);
  copy.SetInputOffset(0, 6);
  EXPECT_EQ(copy.GetInputOffset(2), 6u);
}

}  // namespace
}  // namespace MLSS::test
