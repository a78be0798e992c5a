/*
 * Turns a convolution request into the work sizes, key block, build options and helper passes of
 * two direct convolution kernels. Each derived constructor picks its geometry, lets PlanInput
 * choose between a mask and a padded copy, orders the reordering of the weights and then fills its
 * key, partly through FillSharedKey. The base class holds the request and the passes, and reaches
 * the derived key through the pointers that UseKey stores. The offset setters write into that same
 * key and GetBuildOptions prints from it, so the options reflect the offsets set up to that call.
 */
#include "ml/mlss/convolution_shaders.h"

#include <sstream>

#include "ml/mlss/gemm_shaders.h"
#include "ml/mlss/prepass_shaders.h"

namespace MLSS {
namespace {

// The input's type alone decides the arithmetic type of the kernel; the types of the filter and
// the bias aren't looked at.
bool IsHalf(const ConvolutionRequest& request) { return request.input.dataType == Float16Bit; }

// The parameters that an activation takes, by the activation code.
bool TakesFirstParameter(uint32_t activation) {
  switch (activation) {
    case 0:
    case 2:
    case 4:
    case 5:
    case 7:
    case 8:
    case 10:
    case 11:
    case 14:
    case 17: return true;
    default: return false;
  }
}

// These codes are a subset of those above, so an activation with a second parameter also has a
// first.
bool TakesSecondParameter(uint32_t activation) {
  switch (activation) {
    case 2:
    case 5:
    case 8:
    case 10:
    case 11: return true;
    default: return false;
  }
}

// One type serves for units, input, output, filter and bias. Both GetBuildOptions methods have
// already written UNIT_TYPE from the same fp16 field; the two places must agree, or the macro
// would be defined twice with different values.
void WriteTypes(std::ostream& out, bool half) {
  const char* type = half ? "half" : "float";
  for (const char* name : {"UNIT_TYPE", "INPUT0_TYPE", "OUTPUT_TYPE", "FILTER_TYPE", "BIAS_TYPE"}) {
    out << " -D" << name << '=' << type;
  }
}

// The output block of the blocked-output kernel and the input block that it reads.
struct OutputBlock {
  // Width and Height count output pixels, InputWidth counts input columns, and InputArraySize
  // counts sets of 16 input elements.
  uint32_t Width, Height, Prefetch, InputWidth, InputArraySize;
};

// Fixes the output block first, by stride and filter size, and then derives from it how much input
// one block has to read.
OutputBlock BlockOf(const ConvolutionRequest& r) {
  const uint32_t sx = r.strides[1], sy = r.strides[0];
  const uint32_t fx = r.filter.size[3], fy = r.filter.size[2], dx = r.dilations[1];
  const uint32_t outputWidth = r.output.size[3];
  // Stays in force for strides other than 1x1 and 2x2, such as 3x3 or 2x1.
  OutputBlock block{4, 3, 5, 0, 0};
  if (sx == 1 && sy == 1) {
    if (fx == 1 && fy == 1) {
      // A 1x1 filter reads no neighbours, so 16 output columns need exactly 16 input columns.
      block = {16, 1, 4};
    } else if ((fx - 1) * dx + outputWidth < 16) {
      // The whole output row fits one block: a filter 3 wide at dilation 1 with 7 output columns
      // reads 2 + 7 = 9 input columns, which is under 16.
      block = {outputWidth, 1, 4};
    } else if (fx <= 4 && fy <= 4) {
      // At dilation 1 such a block reads (17 - fx) + (fx - 1) = 16 columns; a filter 3 wide gives
      // 14 output columns. With fx at most 4 the width is at least 13.
      block = {17 - fx, 2, 4};
    } else {
      block = {4, 3, 4};
    }
  } else if (sx == 2 && sy == 2) {
    block = {5, 4, 4};
  }
  // Columns from the first to the last that one output block touches, both included. A filter 3
  // wide at stride 1 and dilation 2 with a block of 14 gives 13 + 4 + 1 = 18, rounded up to 24 in
  // float and to 32 in half.
  const uint32_t reach = (block.Width - 1) * sx + (fx - 1) * dx + 1;
  block.InputWidth = std::max(16u, RoundUp(reach, IsHalf(r) ? 16 : 8));
  // The same count for rows. A 3x3 filter at dilation 2 and 2 output rows need 4 + 1 + 1 = 6 rows;
  // at 24 columns these are 144 elements, so an array of 9.
  const uint32_t rows = (fy - 1) * r.dilations[0] + (block.Height - 1) * sy + 1;
  block.InputArraySize = DivideUp(rows * block.InputWidth, 16);
  return block;
}

}  // namespace

// Multiplies the sizes of at most five dimensions. A record without dimensions counts as empty,
// not as a scalar of one element.
uint32_t ElementCountOf(const TensorRecord& tensor) {
  if (tensor.dimensionCount == 0) return 0;
  uint32_t count = 1;
  for (uint32_t d = 0; d < std::min(tensor.dimensionCount, 5u); ++d) count *= tensor.size[d];
  return count;
}

// Decides by element counts alone: 64 bias values against a 1x64x7x7 output of 3136 elements give
// 1, against a 1x64x1x1 output they give 0.
uint32_t BiasPerChannel(const ConvolutionRequest& request) {
  return request.biasAbsent == 0 && ElementCountOf(request.bias) != ElementCountOf(request.output);
}

// When the activation is marked absent, the request's activation field has no influence on the
// key.
uint32_t ActivationCodeOf(const ConvolutionRequest& request) {
  return request.activationAbsent == 1 ? NoActivationCode : request.activation;
}

namespace {

// The fields that both direct kernels' keys share: the input plane as `pitches` lays it out, the
// filter, the strides, the paddings and the output.
template <class Key>
void FillSharedKey(Key& k, const ConvolutionRequest& r, const TensorRecord& pitches) {
  // Sizes come from the unpadded input even when the pitches are those of its padded copy. Sizes
  // and strides run batch, channel, y, x, while the request's strides, dilations and paddings hold
  // y at 0 and x at 1. Offsets and bias pitches are left to others.
  const TensorRecord &input = r.input, &filter = r.filter, &output = r.output;
  k.activation = ActivationCodeOf(r);
  k.inputSizeX = input.size[3];
  k.inputSizeY = input.size[2];
  k.inputXPitch = pitches.stride[3];
  k.inputYPitch = pitches.stride[2];
  k.inputFeaturePitch = pitches.stride[1];
  k.inputBatchPitch = pitches.stride[0];
  k.inputFeatureNum = PerGroup(input.size[1], r.groupCount);
  k.dilationX = r.dilations[1];
  k.dilationY = r.dilations[0];
  k.filterIfmNum = k.inputFeatureNum;
  k.filterOfmNum = PerGroup(output.size[1], r.groupCount);
  // The filter is described as tightly packed, from its sizes and not its strides: 3x3 with 64
  // input channels gives pitches 1 for x, 3 for y, 9 for input channels and 576 for output
  // channels.
  k.filterXPitch = 1;
  k.filterYPitch = filter.size[3];
  k.filterOfmPitch = filter.size[3] * filter.size[2] * input.size[1];
  k.filterIfmPitch = filter.size[3] * filter.size[2];
  k.biasPerOfm = BiasPerChannel(r);
  k.strideX = r.strides[1];
  k.strideY = r.strides[0];
  k.filterSizeX = filter.size[3];
  k.filterSizeY = filter.size[2];
  k.paddingX = r.startPadding[1];
  k.paddingY = r.startPadding[0];
  k.outputSizeX = output.size[3];
  k.outputSizeY = output.size[2];
  k.outputXPitch = output.stride[3];
  k.outputYPitch = output.stride[2];
  k.outputFeaturePitch = output.stride[1];
  k.outputBatchPitch = output.stride[0];
  k.outputFeatureNum = k.filterOfmNum;
  k.outputBatchNum = output.size[0];
  k.outputPaddingX = r.outputPadding[1];
  k.outputPaddingY = r.outputPadding[0];
}

// The defines of the input plane that both direct kernels write first among their fields.
template <class Key>
void WriteInputDefines(std::ostringstream& out, const Key& k) {
  // INPUT0_OFFSET is read at the moment of the call, so an offset set later isn't in options
  // already handed out.
  const std::pair<const char*, uint32_t> defines[] = {
      {"INPUT0_SIZE_X", k.inputSizeX},           {"INPUT0_SIZE_Y", k.inputSizeY},
      {"INPUT0_OFFSET", k.inputOffset},          {"INPUT0_X_PITCH", k.inputXPitch},
      {"INPUT0_Y_PITCH", k.inputYPitch},         {"INPUT0_FEATURE_PITCH", k.inputFeaturePitch},
      {"INPUT0_BATCH_PITCH", k.inputBatchPitch}, {"INPUT0_FEATURE_NUM", k.inputFeatureNum},
  };
  for (const auto& [name, value] : defines) WriteDefine(out, name, value);
}

// The defines of those fields that both direct kernels write last, in this order, from the bias
// pitches to the output's padding.
template <class Key>
void WriteSharedDefines(std::ostringstream& out, const Key& k) {
  // A field that the constructor leaves alone, such as inputOffsetWithPadding, goes out as the
  // zero that the key block starts with.
  const std::pair<const char*, uint32_t> defines[] = {
      {"BIAS_FEATURE_PITCH", k.biasFeaturePitch},
      {"BIAS_BATCH_PITCH", k.biasBatchPitch},
      {"BIAS_PER_OFM", k.biasPerOfm},
      {"STRIDE_SIZE_X", k.strideX},
      {"STRIDE_SIZE_Y", k.strideY},
      {"FILTER_SIZE_X", k.filterSizeX},
      {"FILTER_SIZE_Y", k.filterSizeY},
      {"PADDING_SIZE_X", k.paddingX},
      {"PADDING_SIZE_Y", k.paddingY},
      {"OUTPUT_SIZE_X", k.outputSizeX},
      {"OUTPUT_SIZE_Y", k.outputSizeY},
      {"OUTPUT_OFFSET", k.outputOffset},
      {"OUTPUT_X_PITCH", k.outputXPitch},
      {"OUTPUT_Y_PITCH", k.outputYPitch},
      {"OUTPUT_FEATURE_PITCH", k.outputFeaturePitch},
      {"OUTPUT_BATCH_PITCH", k.outputBatchPitch},
      {"OUTPUT_FEATURE_NUM", k.outputFeatureNum},
      {"OUTPUT_BATCH_NUM", k.outputBatchNum},
      {"INPUT0_OFFSET_WITH_PADDING", k.inputOffsetWithPadding},
      {"OUTPUT_PADDING_X", k.outputPaddingX},
      {"OUTPUT_PADDING_Y", k.outputPaddingY},
      {"OUTPUT_PADDING_FEATURE", k.outputPaddingFeature},
      {"OUTPUT_PADDING_BATCH", k.outputPaddingBatch},
  };
  for (const auto& [name, value] : defines) WriteDefine(out, name, value);
}

}  // namespace

// The offset pointers are still null when this returns. A derived constructor has to call UseKey
// before an offset is set or read; it can't happen here, because the derived key block isn't
// constructed yet.
ConvolutionShaderBase::ConvolutionShaderBase(uint32_t registryId, const ConvolutionRequest& request)
    : ShaderImpl(registryId, 1), m_request(request) {
  argumentSlots = ConvolutionArgumentSlots;
}

// When CreateMaskShader finds no selector, m_auxiliary stays null and control falls through to the
// padding pass. A request that needs padding thus ends with either a mask or a padding pass, and
// one that doesn't need it with neither.
bool ConvolutionShaderBase::PlanInput(bool useMask) {
  m_transformKinds[0] = TransformKind::None;
  if (m_request.needsPaddedInput != 1) return false;
  if (useMask) m_auxiliary = CreateMaskShader(m_request);
  if (m_auxiliary) return true;
  m_transformKinds[0] = TransformKind::Padding;
  m_padding = MakeShader<Padding>(m_request, m_request.paddedInput);
  return false;
}

// The kind is recorded and passed to the shader in one place, so what GetInputTransformKind(1)
// reports matches the pass that GetInputTransformShader(1) returns.
void ConvolutionShaderBase::ReorderWeights(uint32_t kind, const LibraryOptions& options) {
  m_transformKinds[1] = kind;
  m_weights = MakeShader<WeightReorder>(m_request.filter, kind, options);
}

// Indices 0, 1 and 2 are input, filter and bias, in the order in which UseKey stores them. Slot 3
// belongs to the output, so a larger index is dropped instead of reaching it.
void ConvolutionShaderBase::SetInputOffset(uint32_t index, uint32_t offset) {
  if (index < 3) *m_offsets[index] = offset;
}

void ConvolutionShaderBase::SetOutputOffset(uint32_t offset) { *m_offsets[3] = offset; }

uint32_t ConvolutionShaderBase::GetInputOffset(uint32_t index) const {
  return index < 3 ? *m_offsets[index] : 0;
}

uint32_t ConvolutionShaderBase::GetOutputOffset() const { return *m_offsets[3]; }

// Here m_key is the base's own pointer, not the derived block of the same name. The caller gets
// the live block, owned by the shader, and its bytes change when an offset is set.
void ConvolutionShaderBase::GetConstantData(const void*& data, uint32_t& size) const {
  data = m_key;
  size = m_keySize;
}

// The bias has no transform; NoSuchIndex lets a caller tell that case from an index past the
// inputs.
uint32_t ConvolutionShaderBase::GetInputTransformKind(uint32_t index) const {
  if (index < 2) return m_transformKinds[index];
  return index == 2 ? TransformKind::None : TransformKind::NoSuchIndex;
}

// Reports the tensors as requested: the input before padding and the filter before its reordering.
uint32_t ConvolutionShaderBase::GetInputByteSize(uint32_t index) const {
  switch (index) {
    case 0: return ByteSizeOf(m_request.input);
    case 1: return ByteSizeOf(m_request.filter);
    case 2: return ByteSizeOf(m_request.bias);
    default: return 0;
  }
}

uint32_t ConvolutionShaderBase::GetOutputByteSize() const { return ByteSizeOf(m_request.output); }

// For the two kernels here this is the mask pass, or null when the input is padded or needs no
// padding. The shader keeps ownership.
ShaderHolder* ConvolutionShaderBase::GetOutputTransformShader() const { return m_auxiliary.get(); }

ShaderHolder* ConvolutionShaderBase::GetInputTransformShader(uint32_t index) const {
  if (index == 0) return m_padding.get();
  return index == 1 ? m_weights.get() : nullptr;
}

// Work items run over output blocks in x and y, and in z over the output channels rounded up to
// 16, times the batch. For a 1x40x56x56 output and a 3x3 filter at stride 1 the block is 14x2, so
// the global size is 4, 28, 48, the groups are 4, 28, 3, and leftovers is 48 - 40 = 8.
ConvolutionShaderBFYX_OS_IYX_OSV16::ConvolutionShaderBFYX_OS_IYX_OSV16(
    const ConvolutionRequest& request, const LibraryOptions& options)
    : ConvolutionShaderBase(1, request) {
  const ConvolutionRequest& r = m_request;
  const OutputBlock block = BlockOf(r);
  const uint32_t outputs = r.output.size[1], alignedOutputs = RoundUp(outputs, 16);
  globalSize = {DivideUp(r.output.size[3], block.Width), DivideUp(r.output.size[2], block.Height),
                alignedOutputs * r.output.size[0]};
  localSize = {1, 1, 16};
  threadGroupCount = {globalSize[0], globalSize[1], globalSize[2] / 16};

  // The option merely allows a mask. Whether there is one is known after this call, and maskTerm
  // and bufferCount depend on the answer.
  const bool mask = PlanInput(options.useMaskPostPass == 1);
  ReorderWeights(ReorderKind::BlocksOf16Outputs, options);

  Key& k = m_key;
  // Gives the base the addresses of offset fields inside this object; they stay valid because the
  // class can't be copied.
  UseKey(k, k.inputOffset, k.filterOffset, k.biasOffset, k.outputOffset);
  k.head = KeyHeadOf(*entry);
  k.subGroupSize = 16;
  k.inBlockWidth = block.InputWidth;
  k.inBlockArraySize = block.InputArraySize;
  k.outputBlockWidth = block.Width;
  k.outputBlockHeight = block.Height;
  k.leftovers = alignedOutputs - outputs;
  k.prefetch = block.Prefetch;
  k.biasTerm = r.biasAbsent == 0;
  k.maskTerm = mask;
  k.fp16 = IsHalf(r);
  // The kernel reads the padded plane's coordinates, also through a mask.
  const TensorRecord& p = r.needsPaddedInput ? r.paddedInput : r.input;
  FillSharedKey(k, r, p);
  // A parameter that the activation doesn't take is stored as 0, so requests that differ just in
  // such a value fill these fields alike.
  k.nlM = TakesFirstParameter(k.activation) ? r.activationParam0 : 0.0f;
  k.nlN = TakesSecondParameter(k.activation) ? r.activationParam1 : 0.0f;
  // The row stride stands for the plane's width, and the channel stride divided by it for the
  // height: strides 226 and 51076 give a plane of 226 by 226.
  k.inputPaddedWidth = p.stride[2];
  k.inputPaddedHeight = QuotientOrZero(p.stride[1], p.stride[2]);
  k.originalXPitch = r.input.stride[3];
  k.originalYPitch = r.input.stride[2];
  k.originalFeaturePitch = r.input.stride[1];
  k.originalBatchPitch = r.input.stride[0];
  k.biasFeaturePitch = r.bias.stride[1];

  // Input, output and weights take three buffers; a bias and a mask add one each, for three to
  // five.
  bufferCount = 4 - (r.biasAbsent == 1) + mask;
}

// Prints from the key block alone, so equal keys give equal options. A new value that shapes the
// options therefore belongs in Key too.
void ConvolutionShaderBFYX_OS_IYX_OSV16::GetBuildOptions(std::string& options) const {
  const Key& k = m_key;
  std::ostringstream out;
  WriteDefine(out, "OUTPUT_BLOCK_WIDTH", k.outputBlockWidth);
  WriteDefine(out, "OUTPUT_BLOCK_HEIGHT", k.outputBlockHeight);
  WriteDefine(out, "IN_BLOCK_WIDTH", k.inBlockWidth);
  WriteDefine(out, "PREFETCH", k.prefetch);
  WriteDefine(out, "IN_BLOCK_ARRAY_SIZE", k.inBlockArraySize);
  WriteDefine(out, "SUB_GROUP_SIZE", k.subGroupSize);
  if (k.biasPerOutput) WriteDefine(out, "BIAS_PER_OUTPUT", k.biasPerOutput);
  WriteDefine(out, "BIAS_TERM", k.biasTerm);
  WriteDefine(out, "MASK_TERM", k.maskTerm);
  // Left out rather than written as 0 when the output channels fill their blocks of 16, so that a
  // test for the bare macro tells the two cases apart.
  if (k.leftovers) WriteDefine(out, "LEFTOVERS", k.leftovers);
  // MASK_TYPE has to agree with the type that MaskShader is built with, ushort beside half and
  // uint beside float, since this kernel reads what that pass writes.
  if (k.fp16) {
    out << " -DFP16_UNIT_USED=1 -DUNIT_TYPE=half -DMASK_TYPE=ushort";
  } else {
    out << " -DUNIT_TYPE=float -DMASK_TYPE=uint";
  }
  WriteActivation(out, k.activation, k.nlM, k.nlN);
  WriteInputDefines(out, k);
  const std::pair<const char*, uint32_t> defines[] = {
      {"INPUT_ORIG_X_PITCH", k.originalXPitch},
      {"INPUT_ORIG_Y_PITCH", k.originalYPitch},
      {"INPUT_ORIG_FEATURE_PITCH", k.originalFeaturePitch},
      {"INPUT_ORIG_BATCH_PITCH", k.originalBatchPitch},
      {"INPUT_PADDED_WIDTH", k.inputPaddedWidth},
      {"INPUT_PADDED_HEIGHT", k.inputPaddedHeight},
      {"DILATION_SIZE_X", k.dilationX},
      {"DILATION_SIZE_Y", k.dilationY},
      {"FILTER_IFM_NUM", k.filterIfmNum},
      {"FILTER_OFM_NUM", k.filterOfmNum},
      {"FILTER_OFFSET", k.filterOffset},
      {"FILTER_X_PITCH", k.filterXPitch},
      {"FILTER_Y_PITCH", k.filterYPitch},
      {"FILTER_OFM_PITCH", k.filterOfmPitch},
      {"FILTER_IFM_PITCH", k.filterIfmPitch},
      {"BIAS_OFFSET", k.biasOffset},
      {"BIAS_X_PITCH", k.biasXPitch},
      {"BIAS_Y_PITCH", k.biasYPitch},
  };
  for (const auto& [name, value] : defines) WriteDefine(out, name, value);
  WriteSharedDefines(out, k);
  WriteTypes(out, k.fp16);
  options = out.str();
}

// In y a work item takes two output pixels in float and one in half. A 7x7 output has 49 pixels:
// in float 25 items, rounded up to 32 for groups of 8, in half 49 items, rounded up to 64 for
// groups of 16, so 4 groups either way. In x an item stands for 32 output channels, in z for one
// batch entry.
ConvolutionGemmLikeShader::ConvolutionGemmLikeShader(const ConvolutionRequest& request,
                                                     const LibraryOptions& options)
    : ConvolutionShaderBase(request.input.dataType == Float32Bit ? 2 : 3, request) {
  const ConvolutionRequest& r = m_request;
  const bool half = IsHalf(r);
  const uint32_t pixelsPerItem = half ? 1 : 2, subGroup = half ? 16 : 8;
  const uint32_t pixels = r.output.size[2] * r.output.size[3];
  const uint32_t rows = DivideUp(RoundUp(pixels, pixelsPerItem), pixelsPerItem);
  const uint32_t outputs = r.output.size[1];
  globalSize = {DivideUp(outputs, 32), RoundUp(rows, subGroup), r.output.size[0]};
  localSize = {1, subGroup, 1};
  threadGroupCount = {globalSize[0], globalSize[1] / subGroup, globalSize[2]};

  // Here a mask also needs gemmLikePaddingPrePass at 0; another value makes an input that needs
  // padding take the padded copy even where masks are allowed.
  const bool mask = PlanInput(options.useMaskPostPass == 1 && options.gemmLikePaddingPrePass == 0);
  ReorderWeights(
      r.filter.dataType == Float32Bit ? ReorderKind::GemmLikeFloat : ReorderKind::GemmLikeOther,
      options);

  Key& k = m_key;
  UseKey(k, k.inputOffset, k.filterOffset, k.biasOffset, k.outputOffset);
  k.head = KeyHeadOf(*entry);
  k.subGroupSize = subGroup;
  // A flag, where the blocked kernel stores a count of channels: 1 if the last group isn't full,
  // as with 25 rows in groups of 8.
  k.leftovers = rows % subGroup != 0;
  k.alignedOfm = RoundUp(outputs, 32);
  k.filterSizeXHalf = r.filter.size[3] / 2;
  k.biasTerm = r.biasAbsent == 0;
  k.fp16 = half;
  // Through a mask the kernel reads the unpadded input.
  FillSharedKey(k, r, r.needsPaddedInput && !mask ? r.paddedInput : r.input);
  // With an activation present both parameters are taken as they come, not filtered by its code as
  // in the blocked kernel; without one they stay 0.
  if (r.activationAbsent == 0) {
    k.nlM = r.activationParam0;
    k.nlN = r.activationParam1;
  }
  k.inputBatchNum = PerGroup(r.input.size[0], r.groupCount);
  k.biasFeaturePitch = k.biasBatchPitch = 1;
  k.outputPadding = r.outputPadding[0] != 0 || r.outputPadding[1] != 0;
  k.globalSizeX = globalSize[0];

  bufferCount = 4 - (r.biasAbsent == 1) + mask;
}

void ConvolutionGemmLikeShader::GetBuildOptions(std::string& options) const {
  const Key& k = m_key;
  std::ostringstream out;
  WriteDefine(out, "FILTER_SIZE_X_DIV2", k.filterSizeXHalf);
  WriteDefine(out, "ALIGNED_OFM", k.alignedOfm);
  WriteDefine(out, "SUB_GROUP_SIZE", k.subGroupSize);
  if (k.biasPerOutput) WriteDefine(out, "BIAS_PER_OUTPUT", k.biasPerOutput);
  WriteDefine(out, "BIAS_TERM", k.biasTerm);
  if (k.leftovers) WriteDefine(out, "LEFTOVERS", k.leftovers);
  out << (k.fp16 ? " -DFP16_UNIT_USED=1 -DUNIT_TYPE=half" : " -DUNIT_TYPE=float");
  WriteActivation(out, k.activation, k.nlM, k.nlN);
  WriteInputDefines(out, k);
  const std::pair<const char*, uint32_t> defines[] = {
      {"INPUT0_BATCH_NUM", k.inputBatchNum}, {"DILATION_SIZE_X", k.dilationX},
      {"DILATION_SIZE_Y", k.dilationY},      {"FILTER_OFFSET", k.filterOffset},
      {"BIAS_OFFSET", k.biasOffset},
  };
  for (const auto& [name, value] : defines) WriteDefine(out, name, value);
  WriteSharedDefines(out, k);
  WriteDefine(out, "OUTPUT_PADDING", k.outputPadding);
  // Ties the options to the dispatch: 64 output channels give 2 here, 65 give 3.
  WriteDefine(out, "GLOBAL_SIZE_X", k.globalSizeX);
  out << " -DINPUT_BUFFER_WIDTH_PADDED -DINPUT_BUFFER_HEIGHT_PADDED";
  options = out.str();
}

}  // namespace MLSS
