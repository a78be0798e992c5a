#include "ml/mlss/winograd_shaders.h"

#include <sstream>

#include "ml/mlss/prepass_shaders.h"

namespace MLSS {
namespace {

constexpr uint32_t ParameterRecordBytes = 52;
constexpr uint32_t HyperbolicTangent = 16;

// The kernel knows its input plane only by the padded width and height, so it reads a dense
// input. One with gaps between its columns, channels or images is copied densely first, as a
// padded one would be.
void PackSparseInput(ConvolutionRequest& r) {
  const TensorRecord& input = r.input;
  if (r.needsPaddedInput == 1 || input.dimensionCount != 4 || IsDenselyPacked(input)) return;
  r.needsPaddedInput = 1;
  r.paddedInput = input;
  uint32_t* s = r.paddedInput.stride;
  const uint32_t channels = input.size[1], height = input.size[2], width = input.size[3];
  if (input.layoutCode & ChannelLastOrder) {
    s[1] = 1;
    s[3] = channels;
    s[2] = width * channels;
    s[0] = height * s[2];
  } else {
    s[3] = 1;
    s[2] = width;
    s[1] = height * width;
    s[0] = channels * s[1];
  }
}

}  // namespace

uint32_t WinogradActivationCode(uint32_t activation) {
  constexpr uint32_t Codes[] = {11, 12, 6, 0, 12, 4, 12, 2, 12, 1, 12, 7, 5, 12, 12, 10, 7, 12, 0};
  return activation < std::size(Codes) ? Codes[activation] : 12;
}

ConvolutionWinogradShader::ConvolutionWinogradShader(const ConvolutionRequest& request,
                                                     uint32_t registryId,
                                                     const LibraryOptions& options)
    : ConvolutionShaderBase(registryId, request) {
  const ConvolutionRequest& r = m_request;
  const bool small = registryId == Winograd2x3Id;
  PackSparseInput(m_request);
  PlanInput(false);  // Never through a mask.

  const TensorRecord &input = r.input, &output = r.output;
  const TensorRecord& p = r.needsPaddedInput ? r.paddedInput : input;
  const bool channelLast = (input.layoutCode & ChannelLastOrder) != 0;
  const uint32_t inputs = PerGroup(input.size[1], r.groupCount);
  Key& k = m_key;
  UseKey(k, k.inputOffset, k.filterOffset, k.biasOffset, k.outputOffset);
  k.head = KeyHeadOf(*entry);
  k.subGroupSize = 8;
  k.biasTerm = r.biasAbsent == 0;
  k.fp16 = input.dataType == Float16Bit;
  k.inputFeatureNum = inputs;
  k.inputPaddedWidth = channelLast ? QuotientOrZero(p.stride[2], inputs) : p.stride[2];
  k.inputPaddedHeight = QuotientOrZero(channelLast ? p.stride[0] : p.stride[1], p.stride[2]);
  k.transformedColumns = small ? 4 : 8;
  k.filterRows = r.filter.size[2];
  k.filterOfmNum = PerGroup(output.size[1], r.groupCount);
  k.biasFeaturePitch = r.bias.stride[1];
  k.width = output.size[3];
  k.height = output.size[2];
  k.inputChannelLast = channelLast;
  k.outputChannelLast = channelLast && (output.layoutCode & ChannelLastOrder) != 0;
  k.outputPadding = r.outputPadding[0] != 0 || r.outputPadding[1] != 0;
  k.outputPaddingX = r.outputPadding[1];
  k.outputPaddingY = r.outputPadding[0];
  k.floatWeights = options.winogradHalfWeights == 0;

  bufferCount = r.biasAbsent == 1 ? 4 : 5;
  // The 2-wide tiles multiply 4 transformed values of each filter row, the 6-wide ones 8.
  ReorderWeights(small ? ReorderKind::Winograd2x3 : ReorderKind::Winograd6x3, options);
  m_auxiliary = MakeShader<WinogradParamShader>(r);

  const uint32_t tileRows = small ? 4 : 6;
  globalSize = {DivideUp(output.size[3], 14) * 8, DivideUp(output.size[2], tileRows),
                DivideUp(output.size[0] * output.size[1] * 8, 128) * 8};
  localSize = {8, 1, 8};
  threadGroupCount = {globalSize[0] / 8, globalSize[1], globalSize[2] / 8};
}

void ConvolutionWinogradShader::GetBuildOptions(std::string& options) const {
  const Key& k = m_key;
  std::ostringstream out;
  const std::pair<const char*, uint32_t> defines[] = {
      {"BIAS_TERM", k.biasTerm},
      {"INPUT0_FEATURE_NUM", k.inputFeatureNum},
      {"INPUT_PADDED_WIDTH", k.inputPaddedWidth},
      {"INPUT_PADDED_HEIGHT", k.inputPaddedHeight},
      {"FILTER_OFM_NUM", k.filterOfmNum},
      {"FILTER_OFFSET", k.filterOffset},
      {"BIAS_OFFSET", k.biasOffset},
      {"BIAS_FEATURE_PITCH", k.biasFeaturePitch},
      {"KROWSW", k.filterRows},
      {"KCOLSW", k.transformedColumns},
      {"INOUT_WIDTH", k.width},
      {"INOUT_HEIGHT", k.height},
      {"INPUT0_LAYOUT_BYXF", k.inputChannelLast},
      {"OUTPUT_LAYOUT_BYXF", k.outputChannelLast},
      {"OUTPUT_OFFSET", k.outputOffset},
      {"OUTPUT_PADDING_X", k.outputPaddingX},
      {"OUTPUT_PADDING_Y", k.outputPaddingY},
      {"OUTPUT_PADDING", k.outputPadding},
      {"WINO_PARAMS_OFFSET", k.parametersOffset},
  };
  for (const auto& [name, value] : defines) WriteDefine(out, name, value);
  if (k.fp16) {
    out << " -DUNIT_TYPE=half -DINPUT0_TYPE=half -DOUTPUT_TYPE=half -DFILTER_TYPE=half"
           " -DBIAS_TYPE=half";
  } else {
    out << " -DUNIT_TYPE=float -DINPUT0_TYPE=float -DOUTPUT_TYPE=float -DFILTER_TYPE="
        << (k.floatWeights ? "float" : "half") << " -DBIAS_TYPE=float";
  }
  WriteDefine(out, "FP32_WEIGHTS", k.floatWeights);
  options = out.str();
}

WinogradParamShader::WinogradParamShader(const ConvolutionRequest& r) : ShaderImpl(25, 9) {
  bufferCount = 1;
  threadGroupCount = {1, 1, 1};
  globalSize = {16, 1, 1};
  localSize = {16, 1, 1};
  m_key.dataType = r.input.dataType;
  if (r.activationAbsent == 0) {
    m_key.activation = WinogradActivationCode(r.activation);
    const bool tangent = r.activation == HyperbolicTangent;
    m_key.parameterA = tangent ? 1.0f : r.activationParam0;
    m_key.parameterB = tangent ? 1.0f : r.activationParam1;
  }
  const uint32_t inputs = r.input.size[1];
  const uint32_t words[9] = {
      r.groupCount == 1 ? RoundUp(inputs, 4) : PerGroup(inputs, r.groupCount),
      PerGroup(r.output.size[1], r.groupCount),
      r.output.size[3],
      0,
      0,
      inputs,
      0,
      0,
      r.output.size[0]};
  std::copy(std::begin(words), std::end(words), arguments);
}

void WinogradParamShader::GetBuildOptions(std::string& options) const {
  std::ostringstream out;
  out << (m_key.dataType == Float32Bit ? " -DOUTPUT_TYPE=float" : " -DOUTPUT_TYPE=half");
  WriteDefine(out, "OUTPUT_OFFSET", m_key.outputOffset);
  WriteDefine(out, "ACTIVATION_FUNCTION", m_key.activation);
  out << " -DACTIVATION_PARAM_A=";
  WriteFloat(out, m_key.parameterA);
  out << " -DACTIVATION_PARAM_B=";
  WriteFloat(out, m_key.parameterB);
  options = out.str();
}

void WinogradParamShader::SetInputOffset(uint32_t, uint32_t) {}

void WinogradParamShader::SetOutputOffset(uint32_t offset) { m_key.outputOffset = offset; }

uint32_t WinogradParamShader::GetInputOffset(uint32_t) const { return 0; }

uint32_t WinogradParamShader::GetOutputOffset() const { return m_key.outputOffset; }

uint32_t WinogradParamShader::GetInputByteSize(uint32_t) const { return 0; }

uint32_t WinogradParamShader::GetOutputByteSize() const { return ParameterRecordBytes; }

void WinogradParamShader::GetConstantData(const void*& data, uint32_t& size) const {
  data = &m_key;
  size = sizeof m_key;
}

}  // namespace MLSS
