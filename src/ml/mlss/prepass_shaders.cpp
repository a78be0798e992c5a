/*
 * Prepares the dispatches that run ahead of a main shader. Each constructor turns tensor records
 * into a key, a thread geometry and the byte sizes read and written; GetBuildOptions later spells
 * the key out as compiler defines. Buffer offsets arrive after construction, and their home
 * differs: the padded copy and the expansion keep them among the argument words, while the weight
 * reorder keeps them in its key, so they have to be set before its build options are asked for.
 */
#include "ml/mlss/prepass_shaders.h"

#include <algorithm>
#include <sstream>

namespace MLSS {
namespace {

constexpr uint32_t PassGroupSize = 16;

}  // namespace

// Expects the padded record as PlanPaddedInput makes it: strides of the padded copy but sizes of
// the plain input. The padded width and height therefore have to be read back from the strides.
// The two argument words are the input and output offsets.
Padding::Padding(const ConvolutionRequest& request, const TensorRecord& p) : ShaderImpl(23, 2) {
  const TensorRecord& input = request.input;
  m_key.head = KeyHeadOf(*entry);
  m_key.inputWidth = input.size[3];
  m_key.inputHeight = input.size[2];
  m_key.inputChannels = m_key.outputChannels = input.size[1];
  m_key.inputPitchX = input.stride[3];
  m_key.inputPitchY = input.stride[2];
  m_key.inputChannelPitch = input.stride[1];
  m_key.inputBatchPitch = input.stride[0];
  m_key.startPaddingX = request.startPadding[1];
  m_key.startPaddingY = request.startPadding[0];
  m_key.channelLast = input.layoutCode == ChannelLastOrder;
  // A channel-last row holds every channel of each column.
  if (m_key.channelLast) {
    // With 3 channels and a padded 226 by 226 image, stride[2] is 678 and stride[0] is 153228, so
    // the width is 678 / 3 = 226 and the height 153228 / 678 = 226.
    m_key.paddedWidth = QuotientOrZero(p.stride[2], p.size[1]);
    m_key.paddedHeight = QuotientOrZero(p.stride[0], p.stride[2]);
  } else {
    m_key.paddedWidth = p.stride[2];
    m_key.paddedHeight = QuotientOrZero(p.stride[1], p.stride[2]);
  }
  m_key.paddedPitchX = p.stride[3];
  m_key.paddedPitchY = p.stride[2];
  m_key.paddedChannelPitch = p.stride[1];
  m_key.paddedBatchPitch = p.stride[0];
  m_key.inputBatch = input.size[0];
  m_key.subGroupSize = PassGroupSize;
  m_key.fp16 = request.precision == Float16Bit;

  // The furthest reach of a dimension, size times stride, is the element count of the copy: one
  // batch of 3 channels at 226 by 226 reaches 1 * 153228. A record without dimensions counts 0
  // elements.
  uint32_t extent = 0;
  if (p.dimensionCount != 0) {
    extent = 1;
    for (uint32_t k = 0; k < std::min(p.dimensionCount, 5u); ++k) {
      extent = std::max(extent, p.size[k] * p.stride[k]);
    }
  }
  SetLinearGeometry(extent, PassGroupSize);
  const uint32_t elementSize = ElementSizeOfBit(p.dataType);
  m_inputBytes = static_cast<uint32_t>(input.physicalSize) * elementSize;
  m_paddedBytes = extent * elementSize;
}

void Padding::GetBuildOptions(std::string& options) const {
  const Key& k = m_key;
  std::ostringstream out;
  WriteDefine(out, "INPUT0_WIDTH", k.inputWidth);
  WriteDefine(out, "INPUT0_HEIGHT", k.inputHeight);
  WriteDefine(out, "INPUT0_FEATURE", k.inputChannels);
  WriteDefine(out, "INPUT0_PITCH_X", k.inputPitchX);
  WriteDefine(out, "INPUT0_PITCH_Y", k.inputPitchY);
  WriteDefine(out, "INPUT0_FEATURE_PITCH", k.inputChannelPitch);
  WriteDefine(out, "INPUT0_BATCH_PITCH", k.inputBatchPitch);
  WriteDefine(out, "OUTPUT_BATCH", k.inputBatch);
  WriteDefine(out, "OUTPUT_FEATURE_PITCH", k.paddedChannelPitch);
  WriteDefine(out, "OUTPUT_OFFSET_Y", k.startPaddingY);
  WriteDefine(out, "OUTPUT_PITCH_X", k.paddedPitchX);
  WriteDefine(out, "OUTPUT_PITCH_Y", k.paddedPitchY);
  WriteDefine(out, "OUTPUT_OFFSET_X", k.startPaddingX);
  WriteDefine(out, "OUTPUT_WIDTH", k.paddedWidth);
  WriteDefine(out, "OUTPUT_HEIGHT", k.paddedHeight);
  WriteDefine(out, "OUTPUT_FEATURE", k.outputChannels);
  WriteDefine(out, "OUTPUT_BATCH_PITCH", k.paddedBatchPitch);
  WriteDefine(out, "SUB_GROUP_SIZE", k.subGroupSize);
  WriteDefine(out, "LAYOUT_BYXF", k.channelLast);
  // The type follows the request's precision, the same on both sides, because the pass copies and
  // does not convert.
  out << (k.fp16 ? " -DINPUT0_TYPE=half -DOUTPUT_TYPE=half"
                 : " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float");
  options = out.str();
}

// The pass has one input: another index is ignored here and reads back as 0. The offset is an
// argument word, so changing it leaves the key and the build options as they are.
void Padding::SetInputOffset(uint32_t index, uint32_t offset) {
  if (index == 0) arguments[0] = offset;
}

void Padding::SetOutputOffset(uint32_t offset) { arguments[1] = offset; }

uint32_t Padding::GetInputOffset(uint32_t index) const { return index == 0 ? arguments[0] : 0; }

uint32_t Padding::GetOutputOffset() const { return arguments[1]; }

uint32_t Padding::GetInputByteSize(uint32_t) const { return m_inputBytes; }

uint32_t Padding::GetOutputByteSize() const { return m_paddedBytes; }

// Hands out a pointer into this object, good for as long as the shader lives.
void Padding::GetConstantData(const void*& data, uint32_t& size) const {
  data = &m_key;
  size = sizeof m_key;
}

namespace {

// The define that names the layout a reorder kind writes, and its sub-group size.
struct ReorderLayout {
  const char* Define;
  uint32_t SubGroupSize;
};

// Simple and Image2d get their defines in GetBuildOptions, so their rows matter for the sub-group
// size alone. The defines start with a space because they are appended straight to the option
// text.
ReorderLayout LayoutOfKind(uint32_t kind) {
  switch (kind) {
    case 0: return {"", 1};
    case 3: return {" -DOUTPUT_LAYOUT_OS_IYX_OSV16", 16};
    case 4: return {" -DOUTPUT_LAYOUT_OS_I_OSV16", 16};
    case 5: return {" -DOUTPUT_LAYOUT_OS_I_OSV8__AI8", 8};
    case 6: return {" -DOUTPUT_LAYOUT_OS_I_OSV16__AI8", 16};
    case 7: return {" -DOUTPUT_LAYOUT_OS_IYX_OSV16_ROTATE_180", 16};
    case 8: return {" -DOUTPUT_LAYOUT_I_YXS_OS_YXSV2_OSV16", 16};
    case 9: return {" -DOUTPUT_LAYOUT_IY_XS_OS_XSV2_OSV8__AO32", 8};
    case 10: return {" -DOUTPUT_LAYOUT_IY_XS_OS_XSV2_OSV16__AO32", 16};
    case 11: return {"", 1};
    case 12: return {" -DSEP_TYPE=4", 32};
    case 13: return {" -DSEP_TYPE=8", 32};
    default: return {"", 1};
  }
}

bool IsWinogradKind(uint32_t kind) {
  return kind == ReorderKind::Winograd2x3 || kind == ReorderKind::Winograd6x3;
}

const char* TypeNameOfBit(uint32_t bit) {
  switch (bit) {
    case 1: return "float";
    case 2: return "half";
    case 4: return "uint";
    case 8: return "unsigned char";
    case 16: return "int";
    case 32: return "char";
    default: return "unknown";
  }
}

}  // namespace

// Takes no argument words, as the offsets travel in the key. The input placement repeats the
// filter's own strides, and the output placement describes what the kind writes.
WeightReorder::WeightReorder(const TensorRecord& f, uint32_t kind, const LibraryOptions& options)
    : ShaderImpl(IsWinogradKind(kind) ? 26 : 24, 0) {
  const ReorderLayout layout = LayoutOfKind(kind);
  const uint32_t g = layout.SubGroupSize;
  // A float filter's Winograd weights may be kept in half.
  uint32_t outputType = f.dataType;
  // The filter is still read as float. m_key.fp16 follows the filter and stays 0 here, so
  // GetBuildOptions takes its float branch and names half for the output alone.
  if (IsWinogradKind(kind) && f.dataType == Float32Bit && options.winogradHalfWeights != 0) {
    outputType = Float16Bit;
  }

  m_key.head = KeyHeadOf(*entry);
  m_key.input = {f.size[3],   f.size[2], 0,           f.stride[3], f.stride[2],
                 f.stride[1], f.size[1], f.stride[1], f.stride[0]};
  const uint32_t window = f.size[2] * f.size[3];
  Placement& out = m_key.output;
  // Packed without gaps unless the kind changes it below. A filter of 40 outputs, 32 inputs and a
  // 3 by 3 window gets pitches of 1 and 3, then 9 for an input channel and 288 for an output.
  out = {f.size[3], f.size[2], 0, 1, f.size[3], window, f.size[0], window, window * f.size[1]};
  // These layouts put the outputs innermost, in multiples of 32, and pad each row to an even
  // width. The same filter gives pitchX 64, pitchY 4 * 64 = 256 and ifmPitch 768, and its furthest
  // reach is 768 * 32 = 24576 elements.
  if (kind == ReorderKind::GemmLikeFloat || kind == ReorderKind::GemmLikeOther) {
    const uint32_t outputs = RoundUp(f.size[0], 32);
    out.pitchX = outputs;
    out.pitchY = RoundUp(f.size[3], 2) * outputs;
    out.ifmPitch = out.pitchY * f.size[2];
    out.ofmPitch = 1;
  }
  m_key.inputDimensions = m_key.outputDimensions = 4;
  m_key.subGroupSize = g;
  m_key.fp16 = f.dataType == Float16Bit;
  m_key.kind = kind;
  m_key.outputDataType = outputType;

  m_inputBytes = ByteSizeOf(f);
  const uint32_t s = ElementSizeOfBit(outputType);
  // A kind without a rule below reports 0 bytes, and so do the gemm-like and blocked kinds for a
  // filter that does not have four dimensions.
  uint32_t bytes = 0;
  if (kind == ReorderKind::GemmLikeFloat || kind == ReorderKind::GemmLikeOther) {
    if (f.dimensionCount == 4) {
      bytes = s * std::max({out.pitchX * out.sizeX, out.pitchY * out.sizeY,
                            out.ofmPitch * out.channelCount, out.ifmPitch * f.size[1]});
    }
  } else if (IsWinogradKind(kind)) {
    // A factor of 4 or 8 takes the place of the window width, and the inputs go up to a multiple
    // of 4. With 64 outputs, 30 inputs, three rows, the factor 8 and half weights: 64 * 8 * 32 * 3
    // * 2 = 98304 bytes.
    bytes = f.size[0] * (kind == ReorderKind::Winograd2x3 ? 4 : 8) * RoundUp(f.size[1], 4) *
            f.size[2] * s;
  } else if (kind == ReorderKind::BlocksOf16Outputs && f.dimensionCount == 4) {
    bytes = RoundUp(f.size[0], 16) * f.size[1] * f.size[2] * f.size[3] * s;
  }
  m_reorderedBytes = RoundUp(bytes, 64);

  if (IsWinogradKind(kind)) {
    // On both paths the global size is the group count times the local size. Here output and input
    // pairs share the groups: 64 * 30 = 1920 pairs at 32 make 60 groups for each window row.
    threadGroupCount = {1, f.size[2], DivideUp(f.size[0] * f.size[1], g)};
    globalSize = {g, f.size[2], threadGroupCount[2]};
  } else {
    // A group covers up to g outputs for one input and one window position, so 40 outputs at 16
    // make 3 groups and a global width of 48.
    threadGroupCount = {DivideUp(f.size[0], g), f.size[1], f.size[3] * f.size[2]};
    globalSize = {threadGroupCount[0] * g, f.size[1], f.size[3] * f.size[2]};
  }
  localSize = {g, 1, 1};
}

// Both offsets are defines of this kernel, so text taken before the setters ran would hold offsets
// of 0.
void WeightReorder::GetBuildOptions(std::string& options) const {
  const Key& k = m_key;
  std::ostringstream out;
  out << " -DINPUT0_SIMPLE=1";
  WriteDefine(out, "INPUT0_SIZE_X", k.input.sizeX);
  WriteDefine(out, "INPUT0_SIZE_Y", k.input.sizeY);
  WriteDefine(out, "INPUT0_OFFSET", k.input.offset);
  WriteDefine(out, "INPUT0_X_PITCH", k.input.pitchX);
  WriteDefine(out, "INPUT0_Y_PITCH", k.input.pitchY);
  WriteDefine(out, "INPUT0_FEATURE_PITCH", k.input.channelPitch);
  WriteDefine(out, "INPUT0_FEATURE_NUM", k.input.channelCount);
  WriteDefine(out, "INPUT0_IFM_PITCH", k.input.ifmPitch);
  WriteDefine(out, "INPUT0_OFM_PITCH", k.input.ofmPitch);
  WriteDefine(out, "INPUT0_DIMS", k.inputDimensions);
  out << " -DOUTPUT_SIMPLE=0";
  WriteDefine(out, "OUTPUT_SIZE_Y", k.output.sizeY);
  WriteDefine(out, "OUTPUT_SIZE_X", k.output.sizeX);
  WriteDefine(out, "OUTPUT_OFFSET", k.output.offset);
  WriteDefine(out, "OUTPUT_X_PITCH", k.output.pitchX);
  WriteDefine(out, "OUTPUT_Y_PITCH", k.output.pitchY);
  WriteDefine(out, "OUTPUT_FEATURE_PITCH", k.output.channelPitch);
  WriteDefine(out, "OUTPUT_FEATURE_NUM", k.output.channelCount);
  WriteDefine(out, "OUTPUT_IFM_PITCH", k.output.ifmPitch);
  WriteDefine(out, "OUTPUT_OFM_PITCH", k.output.ofmPitch);
  WriteDefine(out, "OUTPUT_DIMS", k.outputDimensions);
  WriteDefine(out, "SUB_GROUP_SIZE", k.subGroupSize);
  WriteDefine(out, "FP16_UNIT_USED", k.fp16);
  if (k.kind == ReorderKind::Simple) {
    out << " -DOUTPUT_SIMPLE=1";
  } else if (k.kind == ReorderKind::Image2d) {
    out << " -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=1";
  } else {
    out << " -DOUTPUT_SIMPLE=0 -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=0"
        << LayoutOfKind(k.kind).Define;
  }
  if (k.fp16) {
    out << " -DINPUT0_TYPE=half -DOUTPUT_TYPE=half";
  } else {
    out << " -DINPUT0_TYPE=float -DOUTPUT_TYPE=" << TypeNameOfBit(k.outputDataType);
  }
  options = out.str();
}

void WeightReorder::SetInputOffset(uint32_t index, uint32_t offset) {
  if (index == 0) m_key.input.offset = offset;
}

void WeightReorder::SetOutputOffset(uint32_t offset) { m_key.output.offset = offset; }

uint32_t WeightReorder::GetInputOffset(uint32_t index) const {
  return index == 0 ? m_key.input.offset : 0;
}

uint32_t WeightReorder::GetOutputOffset() const { return m_key.output.offset; }

uint32_t WeightReorder::GetInputByteSize(uint32_t) const { return m_inputBytes; }

uint32_t WeightReorder::GetOutputByteSize() const { return m_reorderedBytes; }

void WeightReorder::GetConstantData(const void*& data, uint32_t& size) const {
  data = &m_key;
  size = sizeof m_key;
}

// The shape goes in as argument words and not as defines, so convolutions of different shapes with
// the same precision build the same text. Words 14 and 15 are held for the two offsets.
Expand2ColShader::Expand2ColShader(const ConvolutionRequest& r) : ShaderImpl(22, 16) {
  const TensorRecord &input = r.input, &filter = r.filter, &output = r.output;
  const uint32_t words[16] = {input.size[1],
                              input.size[2],
                              input.size[3],
                              filter.size[2],
                              filter.size[3],
                              r.startPadding[0],
                              r.startPadding[1],
                              r.strides[0],
                              r.strides[1],
                              r.dilations[0],
                              r.dilations[1],
                              output.size[1],
                              output.size[2],
                              output.size[3],
                              0,
                              0};
  std::copy(std::begin(words), std::end(words), arguments);
  SetLinearGeometry(output.size[3] * output.size[2] * input.size[1], PassGroupSize);
  m_key.head = KeyHeadOf(*entry);
  m_key.subGroupSize = PassGroupSize;
  m_key.fp16 = input.dataType == Float16Bit;
  const uint32_t elementSize = ElementSizeOfBit(input.dataType);
  m_inputBytes = ByteSizeOf(input);
  // Each output position gets a full window of each input channel, with overlaps repeated. In
  // half, 3 channels, a 3 by 3 window and 224 by 224 positions take 2 * 27 * 50176 = 2709504
  // bytes. The batch is no factor, in line with IsGemmEligible, which asks for a batch of one.
  m_expandedBytes = elementSize * input.size[1] * filter.size[2] * filter.size[3] * output.size[2] *
                    output.size[3];
}

void Expand2ColShader::GetBuildOptions(std::string& options) const {
  std::ostringstream out;
  WriteDefine(out, "SUB_GROUP_SIZE", m_key.subGroupSize);
  out << (m_key.fp16 ? " -DUNIT_TYPE=half" : " -DUNIT_TYPE=float");
  options = out.str();
}

void Expand2ColShader::SetInputOffset(uint32_t index, uint32_t offset) {
  if (index == 0) arguments[14] = offset;
}

void Expand2ColShader::SetOutputOffset(uint32_t offset) { arguments[15] = offset; }

uint32_t Expand2ColShader::GetInputOffset(uint32_t) const { return arguments[14]; }

uint32_t Expand2ColShader::GetOutputOffset() const { return arguments[15]; }

uint32_t Expand2ColShader::GetInputByteSize(uint32_t) const { return m_inputBytes; }

uint32_t Expand2ColShader::GetOutputByteSize() const { return m_expandedBytes; }

void Expand2ColShader::GetConstantData(const void*& data, uint32_t& size) const {
  data = &m_key;
  size = sizeof m_key;
}

}  // namespace MLSS
